#include "../Platform.h"

#include "WindowsHeaders.h"

namespace Platform
{

EntryKind entryKindOf (const juce::File& path)
{
    // Without following: a link or junction shows its own attributes.
    const auto attributes = GetFileAttributesW (path.getFullPathName().toWideCharPointer());

    if (attributes == INVALID_FILE_ATTRIBUTES)
        return EntryKind::nothing;

    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)   return EntryKind::link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)       return EntryKind::folder;

    return EntryKind::file;
}

} // namespace Platform
