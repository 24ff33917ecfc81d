#include "../Platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{

namespace
{
    const char* pathOf (const juce::File& file)   { return file.getFullPathName().toRawUTF8(); }

    /** Writes straight to a descriptor that it owns: a short or failed write fails at once. */
    class DescriptorOutputStream final  : public juce::OutputStream
    {
    public:
        explicit DescriptorOutputStream (int fileDescriptor) : descriptor (fileDescriptor) {}

        ~DescriptorOutputStream() override   { close (descriptor); }

        void flush() override {}

        bool setPosition (juce::int64) override   { return false; }
        juce::int64 getPosition() override         { return position; }

        bool write (const void* data, size_t numBytes) override
        {
            for (auto* bytes = static_cast<const char*> (data); numBytes > 0;)
            {
                const auto written = ::write (descriptor, bytes, numBytes);

                if (written < 0 && errno == EINTR)
                    continue;

                if (written <= 0)
                    return false;

                bytes += written;
                numBytes -= (size_t) written;
                position += written;
            }

            return true;
        }

    private:
        const int descriptor;
        juce::int64 position = 0;

        JUCE_DECLARE_NON_COPYABLE (DescriptorOutputStream)
    };

    /** The path itself if something is there, else its nearest existing folder. */
    juce::File nearestExisting (juce::File path)
    {
        while (entryKindOf (path) == EntryKind::nothing && path.getParentDirectory() != path)
            path = path.getParentDirectory();

        return path;
    }
}

EntryKind entryKindOf (const juce::File& path)
{
    struct stat status {};

    if (lstat (pathOf (path), &status) != 0)
        return EntryKind::nothing;

    if (S_ISLNK (status.st_mode))   return EntryKind::link;
    if (S_ISDIR (status.st_mode))   return EntryKind::folder;
    if (S_ISREG (status.st_mode))   return EntryKind::file;

    return EntryKind::other;
}

std::unique_ptr<juce::OutputStream> createNewFile (const juce::File& file)
{
    const auto descriptor = open (pathOf (file), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

    if (descriptor < 0)
        return nullptr;

    return std::make_unique<DescriptorOutputStream> (descriptor);
}

bool deleteWithoutFollowing (const juce::File& path)
{
    switch (entryKindOf (path))
    {
        case EntryKind::nothing:
            return true;

        case EntryKind::folder:
            for (const auto& child : path.findChildFiles (juce::File::findFilesAndDirectories, false))
                deleteWithoutFollowing (child);

            return rmdir (pathOf (path)) == 0 || entryKindOf (path) == EntryKind::nothing;

        case EntryKind::file:
        case EntryKind::link:
        case EntryKind::other:
            break;
    }

    return unlink (pathOf (path)) == 0 || entryKindOf (path) == EntryKind::nothing;
}

bool createNewFolder (const juce::File& folder)
{
    // mkdir never follows a link at its path: a link there makes it fail.
    return mkdir (pathOf (folder), 0755) == 0;
}

bool moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
    if (renameat2 (AT_FDCWD, pathOf (source), AT_FDCWD, pathOf (target), RENAME_NOREPLACE) == 0)
        return true;

    // File systems without that flag: the check and the rename are two steps there.
    return (errno == EINVAL || errno == ENOSYS) && entryKindOf (target) == EntryKind::nothing
        && rename (pathOf (source), pathOf (target)) == 0;
}

bool replaceFile (const juce::File& source, const juce::File& target)
{
    return rename (pathOf (source), pathOf (target)) == 0;
}

bool linkOrCopyFile (const juce::File& existing, const juce::File& newFile)
{
    if (entryKindOf (existing) != EntryKind::file)
        return false;

    if (link (pathOf (existing), pathOf (newFile)) == 0)
        return true;

    const auto source = open (pathOf (existing), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);

    if (source < 0)
        return false;

    struct stat status {};
    auto out = createNewFile (newFile);
    auto copied = out != nullptr && fstat (source, &status) == 0;
    char buffer[65536];

    for (ssize_t n = 0; copied && (n = read (source, buffer, sizeof (buffer))) != 0;)
        copied = n > 0 ? out->write (buffer, (size_t) n) : errno == EINTR;

    close (source);
    return copied && chmod (pathOf (newFile), status.st_mode & 0777) == 0;
}

std::optional<juce::MemoryBlock> readFileWithoutFollowing (const juce::File& file, juce::int64 maximumSize)
{
    const auto descriptor = open (pathOf (file), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);

    if (descriptor < 0)
        return std::nullopt;

    struct stat status {};
    std::optional<juce::MemoryBlock> content;

    if (fstat (descriptor, &status) == 0 && S_ISREG (status.st_mode) && status.st_size <= maximumSize)
    {
        juce::MemoryBlock bytes ((size_t) status.st_size);
        auto done = (size_t) 0;

        while (done < bytes.getSize())
        {
            const auto n = read (descriptor, static_cast<char*> (bytes.getData()) + done, bytes.getSize() - done);

            if (n <= 0 && ! (n < 0 && errno == EINTR))
                break;

            done += (size_t) juce::jmax<ssize_t> (0, n);
        }

        if (done == bytes.getSize())
            content = std::move (bytes);
    }

    close (descriptor);
    return content;
}

juce::int64 freeBytesOnVolume (const juce::File& path)
{
    const auto existing = nearestExisting (path);
    return existing.exists() ? existing.getBytesFreeOnVolume() : -1;
}

bool areOnOneVolume (const juce::File& first, const juce::File& second)
{
    struct stat a {}, b {};
    return lstat (pathOf (nearestExisting (first)), &a) == 0
        && lstat (pathOf (nearestExisting (second)), &b) == 0
        && a.st_dev == b.st_dev;
}

} // namespace Platform
