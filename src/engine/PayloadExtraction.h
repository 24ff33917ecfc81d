#pragma once

#include "Payload.h"
#include "ProcedureProgress.h"

#include <optional>

/** How extracting one payload archive ended. */
enum class ExtractionResult
{
    extracted,      // every entry is in place and matches the archive's CRC-32 and size
    writeFailed,    // the destination could not be written (rights, a file in use, a full disk)
    damaged         // the archive itself is broken or unsafe: the installer is damaged
};

/** A top-level file or folder of a payload archive. */
struct PayloadRoot
{
    juce::String name;
    bool isFolder = false;
};

/** The top-level files and folders of an archive whose every entry passes the layout checks,
    or nothing when the archive is damaged. Reads only the central directory.
*/
std::optional<std::vector<PayloadRoot>> payloadRoots (const Payload& payload);

/** Extracts the archive into `folder`, replacing files and folders of the same names.

    Each top-level file or folder (a plug-in bundle, say) is first written completely beside
    its target under a temporary name and every file checked against the CRC-32 and size that
    the central directory records; no entry ever writes more than that size. Only then does it
    replace the older one: the old one moves aside, the new one moves in and the old one is
    deleted. An extraction that is killed or fails leaves the old version or the new one under
    the real name, never a mix; the next extraction cleans up what an interrupted one left and,
    if it was stopped between the two moves, puts the old version back first.
*/
ExtractionResult extractPayload (const Payload& payload, const juce::File& folder,
                                 ProcedureProgress& progress = ProcedureProgress::ignored());
