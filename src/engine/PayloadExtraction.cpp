#include "PayloadExtraction.h"
#include "CentralDirectory.h"

#include <zlib.h>

namespace
{
    bool isPlainFileName (const juce::String& name)
    {
        return name.isNotEmpty() && name != "." && name != ".."
            && ! name.containsAnyOf ("/\\:");
    }

    const CentralDirectoryEntry* findRecorded (const std::vector<CentralDirectoryEntry>& directory, const juce::String& name)
    {
        for (const auto& entry : directory)
            if (entry.name == name)
                return &entry;

        return nullptr;
    }

    /** Writes the entry to `partial`; tells a damaged archive apart from a failed write. */
    ExtractionResult writeEntry (juce::InputStream& source, const CentralDirectoryEntry& recorded, const juce::File& partial)
    {
        // A leftover of an interrupted install; JUCE's output stream would append to it.
        partial.deleteFile();

        juce::FileOutputStream out (partial);

        if (out.failedToOpen())
            return ExtractionResult::writeFailed;

        constexpr int bufferSize = 1 << 16;
        juce::HeapBlock<Bytef> buffer (bufferSize);
        auto crc = crc32 (0, nullptr, 0);
        juce::int64 written = 0;

        for (;;)
        {
            const auto numRead = source.read (buffer.get(), bufferSize);

            if (numRead <= 0)
                break;

            if (! out.write (buffer.get(), (size_t) numRead))
                return ExtractionResult::writeFailed;

            crc = crc32 (crc, buffer.get(), (uInt) numRead);
            written += numRead;
        }

        out.flush();

        // JUCE's flush does not report a short final write, as when the disk fills up.
        if (out.getStatus().failed() || partial.getSize() != written)
            return ExtractionResult::writeFailed;

        // An inflate error ends the stream early, so a short entry is a damaged one too.
        if (written != recorded.uncompressedSize || (juce::uint32) crc != recorded.crc32)
            return ExtractionResult::damaged;

        return ExtractionResult::extracted;
    }

    ExtractionResult extractEntry (juce::ZipFile& archive, int index, const CentralDirectoryEntry& recorded,
                                   const juce::File& folder)
    {
        const std::unique_ptr<juce::InputStream> source (archive.createStreamForEntry (index));

        if (source == nullptr)
            return ExtractionResult::damaged;

        const auto target = folder.getChildFile (recorded.name);
        const auto partial = folder.getChildFile (recorded.name + ".partial");
        const auto result = writeEntry (*source, recorded, partial);

        if (result != ExtractionResult::extracted)
        {
            partial.deleteFile();
            return result;
        }

        const auto unixMode = recorded.externalAttributes >> 16;

        if ((unixMode & 0111) != 0)
            partial.setExecutePermission (true);

        // An empty folder of the same name gives way, as an old file does; a full one stays.
        if ((target.isDirectory() && ! target.deleteFile()) || ! partial.replaceFileIn (target))
        {
            partial.deleteFile();
            return ExtractionResult::writeFailed;
        }

        return ExtractionResult::extracted;
    }
}

ExtractionResult extractPayload (const Payload& payload, const juce::File& folder)
{
    const auto directory = readCentralDirectory (payload);

    if (! directory.has_value() || directory->empty())
        return ExtractionResult::damaged;

    // Read in place: the stream points at the embedded bytes without copying them.
    juce::MemoryInputStream archiveStream (payload.data, payload.size, false);
    juce::ZipFile archive (archiveStream);

    if (archive.getNumEntries() != (int) directory->size())
        return ExtractionResult::damaged;

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* recorded = findRecorded (*directory, archive.getEntry (i)->filename);

        if (recorded == nullptr || ! isPlainFileName (recorded->name))
            return ExtractionResult::damaged;

        const auto result = extractEntry (archive, i, *recorded, folder);

        if (result != ExtractionResult::extracted)
            return result;
    }

    return ExtractionResult::extracted;
}
