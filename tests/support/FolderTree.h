#pragma once

#include <platform/Folder.h>

#include <map>

/** Every file and folder below `folder` with its content ("/" for a folder), links not followed. */
inline std::map<juce::String, juce::String> treeOf (const juce::File& folder)
{
    std::map<juce::String, juce::String> tree;

    for (const auto& item : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                           juce::File::FollowSymlinks::no))
        tree[item.getFile().getRelativePathFrom (folder).replaceCharacter ('\\', '/')]
            = item.isDirectory() ? juce::String ("/") : item.getFile().loadFileAsString();

    return tree;
}

/** Clears the file layer's test hooks that a test set, whatever way it ends. */
struct ScopedFolderHooks
{
    ~ScopedFolderHooks()   { Platform::Folder::testHooks() = {}; }
};
