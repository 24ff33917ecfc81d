#pragma once

#include <juce_core/juce_core.h>
#include <zlib.h>

/** Writes small ZIP archives in memory, including the damaged and hostile ones that no
    ordinary tool makes: any name, any Unix mode, sizes and CRC-32s that lie.
*/
class ZipWriter
{
public:
    struct Entry
    {
        Entry (const juce::String& entryName, const juce::MemoryBlock& entryContent = {}, juce::uint32 mode = 0100644,
               bool deflated = true, std::optional<juce::uint32> size = {}, std::optional<juce::uint32> crc = {})
            : name (entryName), content (entryContent), unixMode (mode), deflate (deflated), recordedSize (size), recordedCrc (crc)
        {
        }

        Entry (const char* entryName)   : Entry (juce::String (entryName)) {}

        juce::String name;
        juce::MemoryBlock content;
        juce::uint32 unixMode = 0100644;
        bool deflate = true;
        std::optional<juce::uint32> recordedSize;   // instead of the true uncompressed size
        std::optional<juce::uint32> recordedCrc;    // instead of the true CRC-32
    };

    ZipWriter& add (Entry entry)                                            { entries.push_back (std::move (entry)); return *this; }
    ZipWriter& file (const juce::String& name, const juce::String& text)    { return add ({ name, block (text) }); }
    ZipWriter& folder (const juce::String& name)                            { return add ({ name, {}, 040755, false }); }

    juce::MemoryBlock build() const
    {
        juce::MemoryOutputStream archive, directory;

        for (const auto& entry : entries)
        {
            const auto data = entry.deflate ? deflated (entry.content) : entry.content;
            const auto crc = entry.recordedCrc.value_or ((juce::uint32) crc32 (0, static_cast<const Bytef*> (entry.content.getData()), (uInt) entry.content.getSize()));
            const auto size = entry.recordedSize.value_or ((juce::uint32) entry.content.getSize());
            const auto name = entry.name.toUTF8();
            const auto nameLength = (juce::uint16) strlen (name);
            const auto method = (juce::uint16) (entry.deflate ? 8 : 0);
            const auto offset = (juce::uint32) archive.getPosition();

            archive.writeInt (0x04034b50);
            archive.writeShort (20);
            archive.writeShort (0);
            archive.writeShort ((short) method);
            archive.writeInt (0);
            archive.writeInt ((int) crc);
            archive.writeInt ((int) data.getSize());
            archive.writeInt ((int) size);
            archive.writeShort ((short) nameLength);
            archive.writeShort (0);
            archive.write (name, nameLength);
            archive << data;

            directory.writeInt (0x02014b50);
            directory.writeShort (0x0314);
            directory.writeShort (20);
            directory.writeShort (0);
            directory.writeShort ((short) method);
            directory.writeInt (0);
            directory.writeInt ((int) crc);
            directory.writeInt ((int) data.getSize());
            directory.writeInt ((int) size);
            directory.writeShort ((short) nameLength);
            directory.writeInt (0);     // extra and comment lengths
            directory.writeInt (0);     // disk and internal attributes
            directory.writeInt ((int) (entry.unixMode << 16));
            directory.writeInt ((int) offset);
            directory.write (name, nameLength);
        }

        const auto directoryOffset = archive.getPosition();
        archive << directory.getMemoryBlock();
        archive.writeInt (0x06054b50);
        archive.writeInt (0);
        archive.writeShort ((short) entries.size());
        archive.writeShort ((short) entries.size());
        archive.writeInt ((int) directory.getDataSize());
        archive.writeInt ((int) directoryOffset);
        archive.writeShort (0);
        return archive.getMemoryBlock();
    }

    static juce::MemoryBlock block (const juce::String& text)   { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

private:
    static juce::MemoryBlock deflated (const juce::MemoryBlock& content)
    {
        z_stream stream {};
        deflateInit2 (&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        juce::MemoryBlock out (deflateBound (&stream, (uLong) content.getSize()) + 16);
        stream.next_in = const_cast<Bytef*> (static_cast<const Bytef*> (content.getData()));
        stream.avail_in = (uInt) content.getSize();
        stream.next_out = static_cast<Bytef*> (out.getData());
        stream.avail_out = (uInt) out.getSize();
        deflate (&stream, Z_FINISH);
        out.setSize (stream.total_out);
        deflateEnd (&stream);
        return out;
    }

    std::vector<Entry> entries;
};
