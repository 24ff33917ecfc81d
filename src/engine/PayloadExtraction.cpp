#include "PayloadExtraction.h"
#include "EntryNames.h"
#include "../platform/Platform.h"

#include <zlib.h>

namespace
{
    constexpr juce::uint32 localHeaderSignature = 0x04034b50;
    constexpr size_t localHeaderSize = 30;
    constexpr juce::uint16 storedMethod = 0;
    constexpr size_t bufferSize = 1 << 20;

    using Platform::EntryKind;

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

    /** Writes one entry as the new file `file`; it never writes more than the recorded size, so
        an archive that lies about its sizes cannot fill the disk.
    */
    ExtractionResult writeEntry (const Payload& payload, const CentralDirectoryEntry& entry, const juce::File& file,
                                 juce::uint8* buffer, ProcedureProgress& progress)
    {
        const auto data = dataOf (payload, entry);

        if (! data.has_value())
            return ExtractionResult::damaged;

        auto* input = const_cast<Bytef*> (static_cast<const Bytef*> (payload.data)) + data->getStart();
        auto crc = crc32 (0, nullptr, 0);
        juce::int64 written = 0;

        {
            const auto out = Platform::createNewFile (file);

            if (out == nullptr)
                return ExtractionResult::writeFailed;

            const auto write = [&] (const Bytef* bytes, size_t length)
            {
                crc = crc32 (crc, bytes, (uInt) length);
                written += (juce::int64) length;
                progress.advance ((juce::int64) length);
                return out->write (bytes, length);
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
        }

        if (written != entry.uncompressedSize || (juce::uint32) crc != entry.crc32)
            return ExtractionResult::damaged;

        if ((entry.unixMode() & 0111) != 0)
            file.setExecutePermission (true);

        return ExtractionResult::extracted;
    }

    /** The folder `folder` below `base` (which exists), each missing level created as a new
        folder; one that is there must be a plain folder, never a link.
    */
    bool makeFolders (const juce::File& base, const juce::File& folder)
    {
        if (folder == base)
            return true;

        if (! makeFolders (base, folder.getParentDirectory()))
            return false;

        return Platform::entryKindOf (folder) == EntryKind::folder || Platform::createNewFolder (folder);
    }

    /** Whether a folder holds only what the product installed (nothing of the user's to lose). */
    bool holdsOnlyProductFiles (const juce::File& folder, const juce::String& path, const PathSet& productFiles)
    {
        for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        {
            const auto childPath = path + "/" + child.getFileName();
            const auto kind = Platform::entryKindOf (child);

            if (kind == EntryKind::folder ? ! holdsOnlyProductFiles (child, childPath, productFiles)
                                          : ! productFiles.contains (childPath))
                return false;
        }

        return true;
    }

    /** Gives every file below `oldFolder` that the product did not install (the user's) a name
        at the same place below `newFolder`; links in the old tree are not followed.
    */
    bool carryUserFiles (const juce::File& oldFolder, const juce::File& newFolder, const juce::File& newRoot,
                         const juce::String& path, const PathSet& productFiles)
    {
        for (const auto& child : oldFolder.findChildFiles (juce::File::findFilesAndDirectories, false))
        {
            const auto childPath = path + "/" + child.getFileName();
            const auto newChild = newFolder.getChildFile (child.getFileName());

            switch (Platform::entryKindOf (child))
            {
                case EntryKind::folder:
                    if (! carryUserFiles (child, newChild, newRoot, childPath, productFiles))
                        return false;
                    break;

                case EntryKind::file:
                    if (! productFiles.contains (childPath)
                         && ! (makeFolders (newRoot, newFolder) && Platform::linkOrCopyFile (child, newChild)))
                        return false;
                    break;

                case EntryKind::nothing:
                case EntryKind::link:
                case EntryKind::other:
                    break;
            }
        }

        return true;
    }
}

//==============================================================================
void PathSet::add (const juce::String& path)
{
    folded.insert (EntryNames::caseFolded (path));
}

void PathSet::add (const InstalledEntries& entries, const juce::String& prefix)
{
    for (const auto& entry : entries)
        add (prefix + entry.path);
}

bool PathSet::contains (const juce::String& path) const
{
    return folded.count (EntryNames::caseFolded (path)) != 0;
}

//==============================================================================
RootSwap::RootSwap (ProcedureProgress& procedureProgress)
    : progress (procedureProgress),
      buffer (bufferSize)
{
}

RootSwap::~RootSwap()
{
    if (committed)
        return;

    undo();

    for (const auto& root : roots)
        Platform::deleteWithoutFollowing (root.partial);
}

RootSwap::Root& RootSwap::addRoot (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    const auto name = target.getFileName();
    roots.push_back ({ target, folder.getChildFile (partialName (name)), folder.getChildFile (replacedName (name)) });
    return roots.back();
}

ExtractionResult RootSwap::writeRoot (const PayloadContents& contents, const PayloadRoot& root, const Root& places)
{
    const auto& directory = contents.directory();

    if (! root.isFolder)
        return writeEntry (contents.archive(), directory[root.entries.front()], places.partial, buffer.get(), progress);

    if (! Platform::createNewFolder (places.partial))
        return ExtractionResult::writeFailed;

    for (const auto index : root.entries)
    {
        const auto& entry = directory[index];
        auto parts = EntryNames::partsOf (PayloadContents::pathOf (entry));
        parts.remove (0);
        const auto file = places.partial.getChildFile (parts.joinIntoString ("/"));

        if (! makeFolders (places.partial, entry.isFolder() ? file : file.getParentDirectory()))
            return ExtractionResult::writeFailed;

        if (entry.isFolder())
            continue;

        const auto result = writeEntry (contents.archive(), entry, file, buffer.get(), progress);

        if (result != ExtractionResult::extracted)
            return result;
    }

    return ExtractionResult::extracted;
}

ExtractionResult RootSwap::stage (const PayloadContents& contents, const juce::File& folder, const PathSet& productFiles)
{
    for (const auto& root : contents.roots())
    {
        const auto& places = addRoot (folder.getChildFile (root.name));

        // Whatever lies under a staging name is not ours to trust: a link goes as a link.
        if (! Platform::deleteWithoutFollowing (places.partial))
            return ExtractionResult::writeFailed;

        const auto result = writeRoot (contents, root, places);

        if (result != ExtractionResult::extracted)
            return result;

        // A folder in the way keeps what the user put in it: carried into a new folder; a new
        // file cannot hold it, so the folder then stays.
        if (Platform::entryKindOf (places.target) == EntryKind::folder
             && ! (root.isFolder ? carryUserFiles (places.target, places.partial, places.partial, root.name, productFiles)
                                 : holdsOnlyProductFiles (places.target, root.name, productFiles)))
            return ExtractionResult::writeFailed;
    }

    return ExtractionResult::extracted;
}

ExtractionResult RootSwap::stageFile (const Payload& bytes, const juce::File& target)
{
    const auto& places = addRoot (target);

    if (! Platform::deleteWithoutFollowing (places.partial)
         || (Platform::entryKindOf (target) == EntryKind::folder && ! holdsOnlyProductFiles (target, {}, {})))
        return ExtractionResult::writeFailed;

    auto out = Platform::createNewFile (places.partial);

    if (out == nullptr || ! out->write (bytes.data, bytes.size))
        return ExtractionResult::writeFailed;

    out.reset();
    progress.advance ((juce::int64) bytes.size);
    places.partial.setExecutePermission (true);
    return ExtractionResult::extracted;
}

bool RootSwap::swapIn()
{
    for (auto& root : roots)
    {
        if (! Platform::deleteWithoutFollowing (root.replaced))
            break;

        const auto hadOld = Platform::entryKindOf (root.target) != EntryKind::nothing;

        if (hadOld && ! Platform::moveWithoutReplacing (root.target, root.replaced))
            break;

        if (! Platform::moveWithoutReplacing (root.partial, root.target))
        {
            if (hadOld)
                Platform::moveWithoutReplacing (root.replaced, root.target);

            break;
        }

        root.swapped = true;
    }

    if (std::all_of (roots.begin(), roots.end(), [] (const Root& r) { return r.swapped; }))
        return true;

    undo();
    return false;
}

void RootSwap::undo()
{
    for (auto root = roots.rbegin(); root != roots.rend(); ++root)
    {
        if (! root->swapped)
            continue;

        // The new root goes back to its staging name; the old one, if there was one, returns.
        Platform::moveWithoutReplacing (root->target, root->partial);

        if (Platform::entryKindOf (root->replaced) != EntryKind::nothing)
            Platform::moveWithoutReplacing (root->replaced, root->target);

        root->swapped = false;
    }
}

void RootSwap::commit()
{
    committed = true;

    for (const auto& root : roots)
        if (! Platform::deleteWithoutFollowing (root.replaced))
            Platform::removeLater (root.replaced);
}

bool RootSwap::recover (const juce::Array<juce::File>& targets, bool undoSwaps)
{
    auto recovered = true;

    for (const auto& target : targets)
    {
        const auto folder = target.getParentDirectory();
        const auto partial = folder.getChildFile (partialName (target.getFileName()));
        const auto replaced = folder.getChildFile (replacedName (target.getFileName()));

        recovered = Platform::deleteWithoutFollowing (partial) && recovered;

        if (Platform::entryKindOf (replaced) == EntryKind::nothing)
            continue;

        // Stopped between the two moves, or before the run committed: the old root returns.
        if (undoSwaps || Platform::entryKindOf (target) == EntryKind::nothing)
            recovered = Platform::deleteWithoutFollowing (target) && Platform::moveWithoutReplacing (replaced, target) && recovered;
        else if (! Platform::deleteWithoutFollowing (replaced))
            Platform::removeLater (replaced);
    }

    return recovered;
}
