#pragma once

#include "Payload.h"

#include <optional>

/** What a ZIP archive's central directory records about one entry.

    The central directory is the archive's one trusted account of its entries: the local
    headers of the installer's own archives hold zero sizes, and the extraction takes every
    name, size, CRC-32 and offset from here.
*/
struct CentralDirectoryEntry
{
    juce::String name;
    juce::uint32 crc32 = 0;
    juce::int64 uncompressedSize = 0;
    juce::int64 compressedSize = 0;
    juce::int64 localHeaderOffset = 0;
    juce::uint32 externalAttributes = 0;
    juce::uint16 flags = 0;
    juce::uint16 method = 0;

    /** The Unix mode that the entry records (0 when the archive came from elsewhere). */
    juce::uint32 unixMode() const   { return externalAttributes >> 16; }

    /** A folder entry: its name ends with a slash. */
    bool isFolder() const           { return name.endsWithChar ('/'); }
};

/** The entries of the archive in `payload`, or nothing if its directory cannot be read. */
std::optional<std::vector<CentralDirectoryEntry>> readCentralDirectory (const Payload& payload);

/** Where an entry's compressed bytes lie in `payload`, after its local header; nothing when they
    lie outside the archive.
*/
std::optional<juce::Range<size_t>> entryDataOf (const Payload& payload, const CentralDirectoryEntry& entry);
