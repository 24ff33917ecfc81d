#pragma once

#include "CentralDirectory.h"

/** One top-level file or folder of an archive: what an extraction puts in place as a unit. */
struct ArchiveRoot
{
    juce::String name;
    bool isFolder = false;
    std::vector<const CentralDirectoryEntry*> entries;   // the root's own entry (if any) and all below it
};

/** The archive's entries grouped under their top-level names, or nothing when any entry could
    write outside its folder or collide with another.

    Refused: absolute names, drive letters and other colons, backslashes, "." and ".." parts,
    empty parts, control characters, parts ending in a dot or space (Windows drops those),
    links and other special files, encryption, methods other than stored and deflated, names
    that are equal ignoring case (one file on Windows), a file that another entry uses as a
    folder, and a top-level name that is another one's staging name. All of it is decided from
    the central directory alone, before anything is written.
*/
std::optional<std::vector<ArchiveRoot>> layoutOf (const std::vector<CentralDirectoryEntry>& directory);

/** Where an extraction writes a root before it is complete, and where an older root waits
    while the new one moves in. Both lie beside the root.
*/
juce::String partialName (const juce::String& rootName);
juce::String replacedName (const juce::String& rootName);

/** The parts of a checked entry name ("a/b/" gives "a", "b"). */
juce::StringArray pathParts (const CentralDirectoryEntry& entry);
