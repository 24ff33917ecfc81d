#pragma once

#include "Payload.h"

/** How extracting one payload archive ended. */
enum class ExtractionResult
{
    extracted,      // every entry is in place and matches the archive's CRC-32 and size
    writeFailed,    // the destination could not be written (rights, a file in use, a full disk)
    damaged         // the archive itself is broken: the installer is damaged
};

/** Extracts the archive's files into `folder`, replacing files of the same names.

    Each file is written beside its target under a temporary name, checked against the CRC-32
    and size that the archive's central directory records, and only then moved into place, so
    an interrupted or failed extraction never leaves a half-written file under the real name.
*/
ExtractionResult extractPayload (const Payload& payload, const juce::File& folder);
