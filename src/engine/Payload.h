#pragma once

#include "../product/PayloadKind.h"

/** Bytes of an embedded archive or program, read in place; a null `data` means it is missing. */
struct Payload
{
    const void* data = nullptr;
    size_t size = 0;
};

/** What an install puts in place: an archive for each kind that the product carries, and the
    uninstaller program.
*/
struct InstallerPayloads
{
    struct Archive
    {
        PayloadKind kind;
        Payload bytes;
    };

    std::vector<Archive> archives;   // in the order of PayloadKinds::all
    Payload uninstaller;             // this program without the payloads, packed; missing in the uninstaller itself

    /** The archive of a kind; a missing one where the product has none of that kind. */
    Payload archiveOf (PayloadKind kind) const;

    /** The kinds that the product carries. */
    std::vector<PayloadKind> kinds() const;

    /** These payloads with only the archives of `chosen`. */
    InstallerPayloads only (const std::vector<PayloadKind>& chosen) const;

    /** What is built into this program. */
    static InstallerPayloads embedded();

    /** The window's picture: the program's own, or an installer's, inside the uninstaller it carries. */
    static Payload background();
};
