#include "ArchiveLayout.h"

#include <algorithm>
#include <map>
#include <set>

namespace
{
    constexpr juce::uint32 fileTypeMask = 0170000;
    constexpr juce::uint32 regularFileType = 0100000;
    constexpr juce::uint32 folderType = 0040000;

    constexpr juce::uint16 encryptedFlag = 0x0001;
    constexpr juce::uint16 storedMethod = 0;
    constexpr juce::uint16 deflatedMethod = 8;

    bool isSafePart (const juce::String& part)
    {
        if (part.isEmpty() || part == "." || part == ".." || part.endsWithChar ('.') || part.endsWithChar (' '))
            return false;

        for (auto p = part.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < 0x20 || *p == 0x7f)
                return false;

        return true;
    }

    bool hasSafeName (const CentralDirectoryEntry& entry)
    {
        const auto& name = entry.name;

        if (name.isEmpty() || name.startsWithChar ('/') || name.containsAnyOf ("\\:"))
            return false;

        const auto parts = pathParts (entry);
        return ! parts.isEmpty() && std::all_of (parts.begin(), parts.end(), isSafePart);
    }

    /** A plain file or folder; links, devices and pipes are refused whatever their name. */
    bool hasSafeKind (const CentralDirectoryEntry& entry)
    {
        const auto type = entry.unixMode() & fileTypeMask;
        const auto typeFits = type == 0 || type == (entry.isFolder() ? folderType : regularFileType);

        return typeFits
            && (entry.flags & encryptedFlag) == 0
            && (entry.method == storedMethod || entry.method == deflatedMethod);
    }

    juce::String caseFolded (const juce::String& path)   { return path.toLowerCase(); }
}

juce::StringArray pathParts (const CentralDirectoryEntry& entry)
{
    const auto path = entry.isFolder() ? entry.name.dropLastCharacters (1) : entry.name;
    return juce::StringArray::fromTokens (path, "/", {});
}

juce::String partialName (const juce::String& rootName)    { return rootName + ".partial"; }
juce::String replacedName (const juce::String& rootName)   { return rootName + ".replaced"; }

std::optional<std::vector<ArchiveRoot>> layoutOf (const std::vector<CentralDirectoryEntry>& directory)
{
    std::set<juce::String> files, named;
    std::map<juce::String, juce::String> folders;   // spelling by case-folded path
    std::map<juce::String, ArchiveRoot> roots;

    for (const auto& entry : directory)
    {
        if (! hasSafeName (entry) || ! hasSafeKind (entry))
            return std::nullopt;

        const auto parts = pathParts (entry);
        juce::String path;

        // Every part but the last is a folder, whether the archive lists it or not; one
        // folder spelt two ways would be two folders on Linux and one on Windows.
        const auto addFolder = [&folders] (const juce::String& folder)
        {
            return folders.emplace (caseFolded (folder), folder).first->second == folder;
        };

        for (int i = 0; i < parts.size() - 1; ++i)
        {
            path += (i == 0 ? "" : "/") + parts[i];

            if (! addFolder (path))
                return std::nullopt;
        }

        path += (parts.size() == 1 ? "" : "/") + parts[parts.size() - 1];
        const auto key = caseFolded (path);

        if (! named.insert (key).second)
            return std::nullopt;

        if (entry.isFolder() ? ! addFolder (path) : ! files.insert (key).second)
            return std::nullopt;

        auto& root = roots[caseFolded (parts[0])];
        root.name = parts[0];
        root.isFolder = root.isFolder || parts.size() > 1 || entry.isFolder();
        root.entries.push_back (&entry);
    }

    for (const auto& file : files)
        if (folders.count (file) != 0)
            return std::nullopt;

    std::vector<ArchiveRoot> result;

    for (auto& [key, root] : roots)
    {
        if (roots.count (caseFolded (partialName (root.name))) != 0 || roots.count (caseFolded (replacedName (root.name))) != 0)
            return std::nullopt;

        result.push_back (std::move (root));
    }

    return result;
}
