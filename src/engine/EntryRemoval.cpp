#include "EntryRemoval.h"
#include "EntryNames.h"
#include "../platform/Platform.h"

using Platform::EntryKind;

bool isReachedThroughLink (const juce::File& folder, const juce::String& path)
{
    if (path.isEmpty())
        return false;

    auto place = folder;

    for (const auto& part : EntryNames::partsOf (path))
    {
        place = place.getChildFile (part);

        if (Platform::entryKindOf (place) == EntryKind::link)
            return true;
    }

    return false;
}

juce::Array<juce::File> removeEntries (const InstalledEntries& entries, const juce::File& folder, ProcedureProgress& progress)
{
    juce::Array<juce::File> remaining;

    for (const auto& entry : entries)
    {
        if (entry.isFolder)
            continue;

        const auto file = folder.getChildFile (entry.path);
        const auto kind = Platform::entryKindOf (file);

        // Only a file where the install wrote one, reached without passing through a link; a
        // link in its place goes as a link.
        if ((kind == EntryKind::file || kind == EntryKind::link)
             && ! isReachedThroughLink (folder, entry.path.upToLastOccurrenceOf ("/", false, false)))
        {
            if (! Platform::deleteWithoutFollowing (file))
            {
                remaining.add (file);
                continue;
            }
        }

        progress.advance (entry.size);
    }

    // Deepest first (a path sorts after its parent's); removing a folder only removes an empty one.
    juce::StringArray folders;

    for (const auto& entry : entries)
        if (entry.isFolder)
            folders.add (entry.path);

    folders.sort (false);

    for (int i = folders.size(); --i >= 0;)
    {
        const auto subfolder = folder.getChildFile (folders[i]);

        if (Platform::entryKindOf (subfolder) == EntryKind::folder && ! isReachedThroughLink (folder, folders[i]))
            subfolder.deleteFile();
    }

    return remaining;
}
