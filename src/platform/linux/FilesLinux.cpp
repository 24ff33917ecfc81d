#include "../Platform.h"

#include <sys/stat.h>

namespace Platform
{

EntryKind entryKindOf (const juce::File& path)
{
    struct stat status {};

    if (lstat (path.getFullPathName().toRawUTF8(), &status) != 0)
        return EntryKind::nothing;

    if (S_ISLNK (status.st_mode))   return EntryKind::link;
    if (S_ISDIR (status.st_mode))   return EntryKind::folder;
    if (S_ISREG (status.st_mode))   return EntryKind::file;

    return EntryKind::other;
}

} // namespace Platform
