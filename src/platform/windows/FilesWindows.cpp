#include "../Platform.h"

#include "WindowsHeaders.h"

namespace Platform
{

namespace
{
    const wchar_t* pathOf (const juce::File& file)   { return file.getFullPathName().toWideCharPointer(); }

    /** Writes straight to a handle that it owns: a short or failed write fails at once. */
    class HandleOutputStream final  : public juce::OutputStream
    {
    public:
        explicit HandleOutputStream (HANDLE fileHandle) : handle (fileHandle) {}

        ~HandleOutputStream() override   { CloseHandle (handle); }

        void flush() override {}

        bool setPosition (juce::int64) override   { return false; }
        juce::int64 getPosition() override         { return position; }

        bool write (const void* data, size_t numBytes) override
        {
            for (auto* bytes = static_cast<const char*> (data); numBytes > 0;)
            {
                const auto chunk = (DWORD) juce::jmin<size_t> (numBytes, 1 << 24);
                DWORD written = 0;

                if (! WriteFile (handle, bytes, chunk, &written, nullptr) || written == 0)
                    return false;

                bytes += written;
                numBytes -= written;
                position += written;
            }

            return true;
        }

    private:
        const HANDLE handle;
        juce::int64 position = 0;

        JUCE_DECLARE_NON_COPYABLE (HandleOutputStream)
    };

    juce::File nearestExisting (juce::File path)
    {
        while (entryKindOf (path) == EntryKind::nothing && path.getParentDirectory() != path)
            path = path.getParentDirectory();

        return path;
    }
}

EntryKind entryKindOf (const juce::File& path)
{
    // Without following: a link or junction shows its own attributes.
    const auto attributes = GetFileAttributesW (pathOf (path));

    if (attributes == INVALID_FILE_ATTRIBUTES)
        return EntryKind::nothing;

    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)   return EntryKind::link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)       return EntryKind::folder;

    return EntryKind::file;
}

std::unique_ptr<juce::OutputStream> createNewFile (const juce::File& file)
{
    const auto handle = CreateFileW (pathOf (file), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;

    return std::make_unique<HandleOutputStream> (handle);
}

bool deleteWithoutFollowing (const juce::File& path)
{
    const auto attributes = GetFileAttributesW (pathOf (path));

    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;

    // A junction or a link to a folder is removed as a folder, without looking inside.
    const auto isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;

    if (isFolder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        for (const auto& child : path.findChildFiles (juce::File::findFilesAndDirectories, false))
            deleteWithoutFollowing (child);

    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW (pathOf (path), attributes & ~(DWORD) FILE_ATTRIBUTE_READONLY);

    const auto deleted = isFolder ? RemoveDirectoryW (pathOf (path)) : DeleteFileW (pathOf (path));
    return deleted != 0 || entryKindOf (path) == EntryKind::nothing;
}

bool createNewFolder (const juce::File& folder)
{
    // Fails when anything, a junction included, already has that name.
    return CreateDirectoryW (pathOf (folder), nullptr) != 0;
}

bool moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
    return MoveFileExW (pathOf (source), pathOf (target), 0) != 0;
}

bool replaceFile (const juce::File& source, const juce::File& target)
{
    return MoveFileExW (pathOf (source), pathOf (target), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool linkOrCopyFile (const juce::File& existing, const juce::File& newFile)
{
    if (entryKindOf (existing) != EntryKind::file)
        return false;

    if (CreateHardLinkW (pathOf (newFile), pathOf (existing), nullptr))
        return true;

    // COPY_FILE_FAIL_IF_EXISTS: nothing at the new name is ever written through.
    return CopyFileExW (pathOf (existing), pathOf (newFile), nullptr, nullptr, nullptr,
                        COPY_FILE_FAIL_IF_EXISTS | COPY_FILE_COPY_SYMLINK) != 0;
}

std::optional<juce::MemoryBlock> readFileWithoutFollowing (const juce::File& file, juce::int64 maximumSize)
{
    const auto handle = CreateFileW (pathOf (file), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;

    std::optional<juce::MemoryBlock> content;
    BY_HANDLE_FILE_INFORMATION information {};

    if (GetFileInformationByHandle (handle, &information)
         && (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0
         && information.nFileSizeHigh == 0 && (juce::int64) information.nFileSizeLow <= maximumSize)
    {
        juce::MemoryBlock bytes ((size_t) information.nFileSizeLow);
        DWORD read = 0;

        if (bytes.getSize() == 0
             || (ReadFile (handle, bytes.getData(), (DWORD) bytes.getSize(), &read, nullptr) && read == bytes.getSize()))
            content = std::move (bytes);
    }

    CloseHandle (handle);
    return content;
}

juce::int64 freeBytesOnVolume (const juce::File& path)
{
    const auto existing = nearestExisting (path);
    ULARGE_INTEGER available {};

    if (! GetDiskFreeSpaceExW (pathOf (existing), &available, nullptr, nullptr))
        return -1;

    return (juce::int64) available.QuadPart;
}

bool areOnOneVolume (const juce::File& first, const juce::File& second)
{
    const auto volumeOf = [] (const juce::File& path)
    {
        wchar_t volume[MAX_PATH + 1] = {};
        GetVolumePathNameW (pathOf (nearestExisting (path)), volume, MAX_PATH);
        return juce::String (volume).toLowerCase();
    };

    const auto a = volumeOf (first);
    return a.isNotEmpty() && a == volumeOf (second);
}

} // namespace Platform
