#pragma once

#include "Payload.h"

#include <optional>

/** What a ZIP archive's central directory records about one entry.

    JUCE's ZipFile takes sizes from the central directory but never checks an entry's
    CRC-32, so the extraction reads the recorded values from here to verify what it wrote.
*/
struct CentralDirectoryEntry
{
    juce::String name;
    juce::uint32 crc32 = 0;
    juce::int64 uncompressedSize = 0;
    juce::uint32 externalAttributes = 0;
};

/** The entries of the archive in `payload`, or nothing if its directory cannot be read. */
std::optional<std::vector<CentralDirectoryEntry>> readCentralDirectory (const Payload& payload);
