#include "UserFiles.h"
#include "EntryNames.h"

using Platform::EntryKind;
using Platform::Folder;

void PathSet::add (const juce::String& path)
{
    folded.insert (EntryNames::caseFolded (path));
}

void PathSet::add (const InstalledEntries& entries, const juce::String& prefix)
{
    for (const auto& entry : entries)
        add (prefix + entry.path);
}

bool PathSet::contains (const juce::String& path) const
{
    return folded.count (EntryNames::caseFolded (path)) != 0;
}

namespace UserFiles
{

namespace
{
    /** A folder of the new tree, made only when something is carried into it. */
    class FolderToBe
    {
    public:
        explicit FolderToBe (const Folder& existing) : made (existing.duplicate()) {}
        FolderToBe (FolderToBe& parentFolder, const juce::String& folderName) : parent (&parentFolder), name (folderName) {}

        const Folder& get()
        {
            if (! made.isOpen() && parent != nullptr && parent->get().isOpen())
                made = parent->get().openOrCreateFolder (name);

            return made;
        }

    private:
        FolderToBe* parent = nullptr;
        juce::String name;
        Folder made;
    };

    bool openChildFolder (const Folder& folder, const juce::String& name, Folder& child)
    {
        if (Folder::testHooks().beforeDescending != nullptr)
            Folder::testHooks().beforeDescending (folder, name);

        // Swapped for a link meanwhile: not entered.
        child = folder.openFolder (name);
        return child.isOpen();
    }

    void carryFolder (const Folder& oldFolder, FolderToBe& newFolder, const juce::String& path,
                      const PathSet& productFiles, Carry& carry)
    {
        for (const auto& name : oldFolder.names())
        {
            const auto childPath = path + "/" + name;

            switch (oldFolder.kindOf (name))
            {
                case EntryKind::folder:
                {
                    Folder oldChild;

                    if (openChildFolder (oldFolder, name, oldChild))
                    {
                        FolderToBe newChild (newFolder, name);
                        carryFolder (oldChild, newChild, childPath, productFiles, carry);
                    }

                    break;
                }

                case EntryKind::file:
                {
                    if (productFiles.contains (childPath))
                        break;

                    const auto& target = newFolder.get();
                    const auto result = target.isOpen() ? oldFolder.carryFile (name, target, name) : Platform::CarryResult::failed;

                    if (result == Platform::CarryResult::notUsers)
                        carry.othersFiles.add (childPath);
                    else if (result == Platform::CarryResult::failed)
                        carry.succeeded = false;

                    break;
                }

                case EntryKind::nothing:
                case EntryKind::link:
                case EntryKind::other:
                    break;
            }
        }
    }
}

Carry carry (const Folder& oldRoot, const Folder& newRoot, const juce::String& rootPath, const PathSet& productFiles)
{
    Carry result;
    FolderToBe target (newRoot);
    carryFolder (oldRoot, target, rootPath, productFiles, result);
    return result;
}

bool holdsOnlyProductFiles (const Folder& folder, const juce::String& path, const PathSet& productFiles)
{
    for (const auto& name : folder.names())
    {
        const auto childPath = path.isEmpty() ? name : path + "/" + name;
        Folder child;

        if (folder.kindOf (name) == EntryKind::folder ? ! (openChildFolder (folder, name, child)
                                                           && holdsOnlyProductFiles (child, childPath, productFiles))
                                                      : ! productFiles.contains (childPath))
            return false;
    }

    return true;
}

juce::String keptFilesName (const juce::String& bundleName, int number)
{
    const auto stem = bundleName.containsChar ('.') ? bundleName.upToLastOccurrenceOf (".", false, false) : bundleName;
    return stem + " - your files" + (number > 1 ? " (" + juce::String (number) + ")" : juce::String());
}

std::optional<juce::File> moveOutOfBundle (const Folder& folder, const juce::String& name)
{
    // Never onto anything: a name in use, the user's own folder from an earlier time included, is skipped.
    for (int number = 1; number <= 100; ++number)
    {
        const auto kept = keptFilesName (name, number);

        if (folder.kindOf (kept) == EntryKind::nothing && folder.move (name, folder, kept))
            return folder.path().getChildFile (kept);
    }

    return std::nullopt;
}

} // namespace UserFiles
