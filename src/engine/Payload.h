#pragma once

#include <juce_core/juce_core.h>

/** Bytes of an embedded archive, read in place; a null `data` means the payload is missing. */
struct Payload
{
    const void* data = nullptr;
    size_t size = 0;
};

/** The two archives that an install extracts. */
struct InstallerPayloads
{
    Payload plugin, standalone;

    /** The archives built into this installer. */
    static InstallerPayloads embedded();
};
