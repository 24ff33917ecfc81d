#include "EntryRemoval.h"
#include "EntryNames.h"

using Platform::EntryKind;

namespace
{
    // A path without a separator is a name in the folder itself.
    juce::String parentOf (const juce::String& path)   { return path.containsChar ('/') ? path.upToLastOccurrenceOf ("/", false, false) : juce::String(); }
    juce::String nameOf (const juce::String& path)     { return path.fromLastOccurrenceOf ("/", false, false); }
}

bool isReachedThroughLink (const Platform::Folder& folder, const juce::String& path)
{
    auto place = folder.duplicate();

    for (const auto& part : EntryNames::partsOf (path))
    {
        switch (place.kindOf (part))
        {
            case EntryKind::link:
                return true;

            case EntryKind::folder:
                // One that cannot be opened as a plain folder has just become something else.
                place = place.openFolder (part);

                if (! place.isOpen())
                    return true;

                break;

            case EntryKind::nothing:
            case EntryKind::file:
            case EntryKind::other:
                return false;
        }
    }

    return false;
}

juce::Array<juce::File> removeEntries (const InstalledEntries& entries, const Platform::Folder& folder, ProcedureProgress& progress)
{
    juce::Array<juce::File> remaining;

    for (const auto& entry : entries)
    {
        if (entry.isFolder)
            continue;

        // Each level opened without following a link: a listed file behind one is not there.
        const auto parent = folder.openPath (parentOf (entry.path));
        const auto name = nameOf (entry.path);
        const auto kind = parent.kindOf (name);

        // Only a file where the install wrote one; a link in its place goes as a link.
        if ((kind == EntryKind::file || kind == EntryKind::link) && ! parent.remove (name))
        {
            remaining.add (folder.path().getChildFile (entry.path));
            continue;
        }

        progress.advance (entry.size);
    }

    // Deepest first (a path sorts after its parent's); only an empty folder is removed.
    juce::StringArray folders;

    for (const auto& entry : entries)
        if (entry.isFolder)
            folders.add (entry.path);

    folders.sort (false);

    for (int i = folders.size(); --i >= 0;)
        folder.openPath (parentOf (folders[i])).removeIfEmpty (nameOf (folders[i]));

    return remaining;
}
