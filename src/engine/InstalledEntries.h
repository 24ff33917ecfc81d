#pragma once

#include <juce_core/juce_core.h>

/** One file or folder that an install puts below a folder, by its path from that folder. */
struct InstalledEntry
{
    juce::String path;      // "/"-separated, without a trailing slash; safe by EntryNames' rules
    bool isFolder = false;
    juce::int64 size = 0;   // a file's bytes

    bool operator== (const InstalledEntry& other) const
    {
        return path == other.path && isFolder == other.isFolder && size == other.size;
    }
};

using InstalledEntries = std::vector<InstalledEntry>;

/** The first part of a path: the root it is installed with. */
inline juce::String rootOf (const juce::String& path)
{
    return path.upToFirstOccurrenceOf ("/", false, false);
}

/** What the files among `entries` take on disk. */
inline juce::int64 totalBytesOf (const InstalledEntries& entries)
{
    juce::int64 total = 0;

    for (const auto& entry : entries)
        total += entry.isFolder ? 0 : entry.size;

    return total;
}
