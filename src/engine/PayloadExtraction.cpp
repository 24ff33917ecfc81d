#include "PayloadExtraction.h"
#include "ArchiveLayout.h"

#include <zlib.h>

namespace
{
    constexpr juce::uint32 localHeaderSignature = 0x04034b50;
    constexpr size_t localHeaderSize = 30;
    constexpr juce::uint16 storedMethod = 0;
    constexpr size_t bufferSize = 1 << 20;

    /** The entry's compressed bytes in place, or nothing when they lie outside the archive. */
    std::optional<juce::Range<size_t>> dataOf (const Payload& payload, const CentralDirectoryEntry& entry)
    {
        const auto* bytes = static_cast<const juce::uint8*> (payload.data);
        const auto offset = (size_t) entry.localHeaderOffset;

        if (offset > payload.size || payload.size - offset < localHeaderSize
             || juce::ByteOrder::littleEndianInt (bytes + offset) != localHeaderSignature)
            return std::nullopt;

        const auto start = offset + localHeaderSize + juce::ByteOrder::littleEndianShort (bytes + offset + 26)
                                                    + juce::ByteOrder::littleEndianShort (bytes + offset + 28);

        if (start > payload.size || payload.size - start < (size_t) entry.compressedSize)
            return std::nullopt;

        return juce::Range<size_t> (start, start + (size_t) entry.compressedSize);
    }

    /** Writes one entry to `file`; it never writes more than the recorded size, so an archive
        that lies about its sizes cannot fill the disk.
    */
    ExtractionResult writeEntry (const Payload& payload, const CentralDirectoryEntry& entry, const juce::File& file,
                                 juce::HeapBlock<Bytef>& buffer, ProcedureProgress& progress)
    {
        const auto data = dataOf (payload, entry);

        if (! data.has_value())
            return ExtractionResult::damaged;

        auto* input = const_cast<Bytef*> (static_cast<const Bytef*> (payload.data)) + data->getStart();
        auto crc = crc32 (0, nullptr, 0);
        juce::int64 written = 0;

        {
            juce::FileOutputStream out (file);

            if (out.failedToOpen())
                return ExtractionResult::writeFailed;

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
                    stream.next_out = buffer.get();
                    stream.avail_out = room;
                    status = inflate (&stream, Z_NO_FLUSH);
                    const auto produced = (size_t) (room - stream.avail_out);

                    if (written + (juce::int64) produced > entry.uncompressedSize)
                        return ExtractionResult::damaged;

                    if (produced > 0 && ! write (buffer.get(), produced))
                        return ExtractionResult::writeFailed;
                }

                if (status != Z_STREAM_END)
                    return ExtractionResult::damaged;
            }

            out.flush();

            if (out.getStatus().failed())
                return ExtractionResult::writeFailed;
        }

        // JUCE's flush does not report a short final write, as when the disk fills up.
        if (file.getSize() != written)
            return ExtractionResult::writeFailed;

        if (written != entry.uncompressedSize || (juce::uint32) crc != entry.crc32)
            return ExtractionResult::damaged;

        if ((entry.unixMode() & 0111) != 0)
            file.setExecutePermission (true);

        return ExtractionResult::extracted;
    }

    /** Writes the whole root to `partial`, which does not exist yet. */
    ExtractionResult stage (const Payload& payload, const ArchiveRoot& root, const juce::File& partial,
                            juce::HeapBlock<Bytef>& buffer, ProcedureProgress& progress)
    {
        if (! root.isFolder)
            return writeEntry (payload, *root.entries.front(), partial, buffer, progress);

        if (! partial.createDirectory())
            return ExtractionResult::writeFailed;

        for (const auto* entry : root.entries)
        {
            auto parts = pathParts (*entry);
            parts.remove (0);
            auto file = partial;

            for (const auto& part : parts)
                file = file.getChildFile (part);

            if (entry->isFolder())
            {
                if (! file.createDirectory())
                    return ExtractionResult::writeFailed;

                continue;
            }

            if (! file.getParentDirectory().createDirectory())
                return ExtractionResult::writeFailed;

            const auto result = writeEntry (payload, *entry, file, buffer, progress);

            if (result != ExtractionResult::extracted)
                return result;
        }

        return ExtractionResult::extracted;
    }

    /** The three places of one root: where it goes, where it is written, where the old one waits. */
    struct RootPlaces
    {
        RootPlaces (const juce::File& folder, const juce::String& name)
            : target (folder.getChildFile (name)),
              partial (folder.getChildFile (partialName (name))),
              replaced (folder.getChildFile (replacedName (name)))
        {
        }

        /** Undoes what an interrupted extraction left. */
        bool clearLeftovers() const
        {
            // A partial root is whatever an interrupted run had written: never trusted.
            if (partial.exists() && ! partial.deleteRecursively())
                return false;

            if (! replaced.exists())
                return true;

            // Stopped between moving the old root aside and the new one in: the old one returns.
            if (! target.exists())
                return replaced.moveFileTo (target);

            return replaced.deleteRecursively();
        }

        bool moveIn() const
        {
            // A file over a file is one atomic rename.
            if (partial.existsAsFile() && ! target.isDirectory())
                return partial.replaceFileIn (target);

            if (target.exists() && ! target.moveFileTo (replaced))
                return false;

            if (! partial.moveFileTo (target))
            {
                replaced.moveFileTo (target);
                return false;
            }

            // Left over if it cannot go now (a file in use); the next install removes it.
            replaced.deleteRecursively();
            return true;
        }

        juce::File target, partial, replaced;
    };
}

std::optional<std::vector<PayloadRoot>> payloadRoots (const Payload& payload)
{
    const auto directory = readCentralDirectory (payload);

    if (! directory.has_value() || directory->empty())
        return std::nullopt;

    const auto layout = layoutOf (*directory);

    if (! layout.has_value())
        return std::nullopt;

    std::vector<PayloadRoot> roots;

    for (const auto& root : *layout)
        roots.push_back ({ root.name, root.isFolder });

    return roots;
}

ExtractionResult extractPayload (const Payload& payload, const juce::File& folder, ProcedureProgress& progress)
{
    const auto directory = readCentralDirectory (payload);

    if (! directory.has_value() || directory->empty())
        return ExtractionResult::damaged;

    const auto layout = layoutOf (*directory);

    if (! layout.has_value())
        return ExtractionResult::damaged;

    std::vector<RootPlaces> places;

    for (const auto& root : *layout)
        places.emplace_back (folder, root.name);

    for (const auto& place : places)
        if (! place.clearLeftovers())
            return ExtractionResult::writeFailed;

    // Every root is complete and verified before the first one replaces anything.
    juce::HeapBlock<Bytef> buffer (bufferSize);

    for (size_t i = 0; i < places.size(); ++i)
    {
        const auto result = stage (payload, (*layout)[i], places[i].partial, buffer, progress);

        if (result != ExtractionResult::extracted)
        {
            for (const auto& place : places)
                place.partial.deleteRecursively();

            return result;
        }
    }

    for (const auto& place : places)
    {
        if (! place.moveIn())
        {
            for (const auto& leftover : places)
                leftover.partial.deleteRecursively();

            return ExtractionResult::writeFailed;
        }
    }

    return ExtractionResult::extracted;
}
