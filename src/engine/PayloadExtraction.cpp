#include "PayloadExtraction.h"
#include "EntryNames.h"

#include <zlib.h>

namespace
{
    constexpr juce::uint16 storedMethod = 0;
    constexpr size_t bufferSize = 1 << 20;

    /** The folder of a "/"-separated path below `base`, each missing level created as a new
        folder; one that is there must be a plain folder, never a link.
    */
    Platform::Folder makeFolders (const Platform::Folder& base, const juce::StringArray& parts)
    {
        auto folder = base.duplicate();

        for (const auto& part : parts)
            folder = folder.openOrCreateFolder (part);

        return folder;
    }
}

//==============================================================================
PayloadExtractor::PayloadExtractor (ProcedureProgress& procedureProgress)
    : progress (procedureProgress),
      buffer (bufferSize)
{
}

ExtractionResult PayloadExtractor::writeEntry (const Payload& payload, const CentralDirectoryEntry& entry,
                                               const Platform::Folder& folder, const juce::String& name)
{
    const auto out = folder.createFile (name, (entry.unixMode() & 0111) != 0);

    if (out == nullptr)
        return ExtractionResult::writeFailed;

    return writeEntry (payload, entry, *out);
}

ExtractionResult PayloadExtractor::writeEntry (const Payload& payload, const CentralDirectoryEntry& entry, juce::OutputStream& out)
{
    const auto data = entryDataOf (payload, entry);

    if (! data.has_value())
        return ExtractionResult::damaged;

    auto* input = const_cast<Bytef*> (static_cast<const Bytef*> (payload.data)) + data->getStart();
    auto crc = crc32 (0, nullptr, 0);
    juce::int64 written = 0;

    const auto write = [&] (const Bytef* bytes, size_t length)
    {
        crc = crc32 (crc, bytes, (uInt) length);
        written += (juce::int64) length;
        progress.advance ((juce::int64) length);
        return out.write (bytes, length);
    };

    if (entry.method == storedMethod)
    {
        if (entry.compressedSize != entry.uncompressedSize)
            return ExtractionResult::damaged;

        for (size_t done = 0; done < data->getLength(); done += bufferSize)
            if (! write (input + done, juce::jmin (bufferSize, data->getLength() - done)))
                return ExtractionResult::writeFailed;
    }
    else
    {
        z_stream stream {};

        if (inflateInit2 (&stream, -MAX_WBITS) != Z_OK)
            return ExtractionResult::writeFailed;

        const std::unique_ptr<z_stream, int (*) (z_stream*)> inflater (&stream, inflateEnd);
        stream.next_in = input;
        stream.avail_in = (uInt) data->getLength();
        auto status = Z_OK;

        while (status == Z_OK)
        {
            // Room for one byte more than recorded: if it fills, the size was a lie.
            const auto room = (uInt) juce::jmin ((juce::int64) bufferSize, entry.uncompressedSize + 1 - written);
            stream.next_out = buffer;
            stream.avail_out = room;
            status = inflate (&stream, Z_NO_FLUSH);
            const auto produced = (size_t) (room - stream.avail_out);

            if (written + (juce::int64) produced > entry.uncompressedSize)
                return ExtractionResult::damaged;

            if (produced > 0 && ! write (buffer, produced))
                return ExtractionResult::writeFailed;
        }

        if (status != Z_STREAM_END)
            return ExtractionResult::damaged;
    }

    if (written != entry.uncompressedSize || (juce::uint32) crc != entry.crc32)
        return ExtractionResult::damaged;

    return ExtractionResult::extracted;
}

ExtractionResult PayloadExtractor::extractRoot (const PayloadContents& contents, const PayloadRoot& root,
                                                const Platform::Folder& folder, const juce::String& name)
{
    const auto& directory = contents.directory();

    if (! root.isFolder)
        return writeEntry (contents.archive(), directory[root.entries.front()], folder, name);

    const auto rootFolder = folder.createFolder (name);

    if (! rootFolder.isOpen())
        return ExtractionResult::writeFailed;

    for (const auto index : root.entries)
    {
        const auto& entry = directory[index];
        auto parts = EntryNames::partsOf (PayloadContents::pathOf (entry));
        parts.remove (0);

        if (entry.isFolder())
        {
            if (! makeFolders (rootFolder, parts).isOpen())
                return ExtractionResult::writeFailed;

            continue;
        }

        const auto fileName = parts[parts.size() - 1];
        parts.remove (parts.size() - 1);
        const auto parent = makeFolders (rootFolder, parts);

        if (! parent.isOpen())
            return ExtractionResult::writeFailed;

        const auto result = writeEntry (contents.archive(), entry, parent, fileName);

        if (result != ExtractionResult::extracted)
            return result;
    }

    return ExtractionResult::extracted;
}

ExtractionResult PayloadExtractor::writeFile (const Payload& bytes, const Platform::Folder& folder, const juce::String& name, bool executable)
{
    auto out = folder.createFile (name, executable);

    if (out == nullptr || ! out->write (bytes.data, bytes.size))
        return ExtractionResult::writeFailed;

    progress.advance ((juce::int64) bytes.size);
    return ExtractionResult::extracted;
}

ExtractionResult PayloadExtractor::writeParts (const Payload& archive, const std::vector<CentralDirectoryEntry>& parts,
                                               const Platform::Folder& folder, const juce::String& name, bool executable)
{
    const auto out = folder.createFile (name, executable);

    if (out == nullptr)
        return ExtractionResult::writeFailed;

    for (const auto& part : parts)
    {
        const auto result = writeEntry (archive, part, *out);

        if (result != ExtractionResult::extracted)
            return result;
    }

    return ExtractionResult::extracted;
}
