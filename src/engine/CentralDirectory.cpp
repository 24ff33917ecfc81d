#include "CentralDirectory.h"

namespace
{
    constexpr juce::uint32 endOfDirectorySignature = 0x06054b50;
    constexpr juce::uint32 directoryEntrySignature = 0x02014b50;
    constexpr size_t endOfDirectorySize = 22;
    constexpr size_t directoryEntrySize = 46;
    constexpr juce::uint32 localHeaderSignature = 0x04034b50;
    constexpr size_t localHeaderSize = 30;

    juce::uint16 read16 (const juce::uint8* p)   { return juce::ByteOrder::littleEndianShort (p); }
    juce::uint32 read32 (const juce::uint8* p)   { return juce::ByteOrder::littleEndianInt (p); }
}

std::optional<std::vector<CentralDirectoryEntry>> readCentralDirectory (const Payload& payload)
{
    if (payload.data == nullptr || payload.size < endOfDirectorySize)
        return std::nullopt;

    const auto* bytes = static_cast<const juce::uint8*> (payload.data);

    // The end record sits at the very end unless an archive comment follows it.
    const auto furthestBack = payload.size - juce::jmin (payload.size, endOfDirectorySize + 0xffff);
    auto end = payload.size - endOfDirectorySize;

    while (read32 (bytes + end) != endOfDirectorySignature)
    {
        if (end == furthestBack)
            return std::nullopt;

        --end;
    }

    const auto count = read16 (bytes + end + 10);
    const auto directorySize = (size_t) read32 (bytes + end + 12);
    auto position = (size_t) read32 (bytes + end + 16);

    if (position > end || directorySize > end - position)
        return std::nullopt;

    std::vector<CentralDirectoryEntry> entries;

    for (int i = 0; i < count; ++i)
    {
        if (end - position < directoryEntrySize || read32 (bytes + position) != directoryEntrySignature)
            return std::nullopt;

        const auto* header = bytes + position;
        const auto nameLength = (size_t) read16 (header + 28);
        const auto variableLength = nameLength + read16 (header + 30) + read16 (header + 32);

        if (end - position - directoryEntrySize < variableLength)
            return std::nullopt;

        CentralDirectoryEntry entry;
        entry.name = juce::String::fromUTF8 (reinterpret_cast<const char*> (header + directoryEntrySize), (int) nameLength);
        entry.flags = read16 (header + 8);
        entry.method = read16 (header + 10);
        entry.crc32 = read32 (header + 16);
        entry.compressedSize = read32 (header + 20);
        entry.uncompressedSize = read32 (header + 24);
        entry.externalAttributes = read32 (header + 38);
        entry.localHeaderOffset = read32 (header + 42);
        entries.push_back (entry);

        position += directoryEntrySize + variableLength;
    }

    return entries;
}

std::optional<juce::Range<size_t>> entryDataOf (const Payload& payload, const CentralDirectoryEntry& entry)
{
    const auto* bytes = static_cast<const juce::uint8*> (payload.data);
    const auto offset = (size_t) entry.localHeaderOffset;

    if (bytes == nullptr || offset > payload.size || payload.size - offset < localHeaderSize
         || read32 (bytes + offset) != localHeaderSignature)
        return std::nullopt;

    const auto start = offset + localHeaderSize + read16 (bytes + offset + 26) + read16 (bytes + offset + 28);

    if (start > payload.size || payload.size - start < (size_t) entry.compressedSize)
        return std::nullopt;

    return juce::Range<size_t> (start, start + (size_t) entry.compressedSize);
}
