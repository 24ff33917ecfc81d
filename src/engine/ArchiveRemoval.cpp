#include "ArchiveRemoval.h"
#include "CentralDirectory.h"

namespace
{
    juce::StringArray partsOf (const juce::String& name)
    {
        return juce::StringArray::fromTokens (name.trimCharactersAtEnd ("/"), "/", {});
    }

    /** False if the path from `folder` down to `file` passes through a link: what lies behind it
        is not what the install made.
    */
    bool isReachedWithoutLinks (const juce::File& folder, const juce::File& file)
    {
        for (auto f = file; f != folder && f.isAChildOf (folder); f = f.getParentDirectory())
            if (f.isSymbolicLink())
                return false;

        return true;
    }
}

bool isSafeEntryName (const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar ('/') || name.containsAnyOf ("\\:") || name.containsChar (0))
        return false;

    const auto parts = partsOf (name);

    if (parts.isEmpty())
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return false;

    return true;
}

std::optional<juce::Array<juce::File>> removeArchiveEntries (const Payload& payload, const juce::File& folder,
                                                             ProcedureProgress& progress)
{
    const auto entries = readCentralDirectory (payload);

    if (! entries.has_value())
        return std::nullopt;

    juce::Array<juce::File> files;
    juce::StringArray folderNames;

    for (const auto& entry : *entries)
    {
        if (! isSafeEntryName (entry.name))
            continue;

        auto parts = partsOf (entry.name);

        if (! entry.name.endsWithChar ('/'))
        {
            files.add (folder.getChildFile (parts.joinIntoString ("/")));
            parts.remove (parts.size() - 1);
        }

        for (; ! parts.isEmpty(); parts.remove (parts.size() - 1))
            folderNames.addIfNotAlreadyThere (parts.joinIntoString ("/"));
    }

    juce::Array<juce::File> remaining;

    // Only files: a folder where the archive has a file is not the install's.
    for (const auto& file : files)
    {
        if (! file.existsAsFile() || ! isReachedWithoutLinks (folder, file))
            continue;

        const auto size = file.getSize();

        if (! file.deleteFile() || file.existsAsFile())
            remaining.add (file);
        else
            progress.advance (size);
    }

    std::sort (folderNames.begin(), folderNames.end(), [] (const juce::String& a, const juce::String& b)
    {
        return partsOf (a).size() > partsOf (b).size();
    });

    // Deleting a folder removes only an empty one.
    for (const auto& name : folderNames)
    {
        const auto subfolder = folder.getChildFile (name);

        if (subfolder.isDirectory() && isReachedWithoutLinks (folder, subfolder))
            subfolder.deleteFile();
    }

    return remaining;
}
