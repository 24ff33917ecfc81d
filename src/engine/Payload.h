#pragma once

#include <juce_core/juce_core.h>

/** Bytes of an embedded archive or program, read in place; a null `data` means it is missing. */
struct Payload
{
    const void* data = nullptr;
    size_t size = 0;
};

/** What an install puts in place: the two archives and the uninstaller program. */
struct InstallerPayloads
{
    Payload plugin, standalone;
    Payload uninstaller;   // this program without the payloads, packed; missing in the uninstaller itself

    /** What is built into this program. */
    static InstallerPayloads embedded();

    /** The window's picture: the program's own, or an installer's, inside the uninstaller it carries. */
    static Payload background();
};
