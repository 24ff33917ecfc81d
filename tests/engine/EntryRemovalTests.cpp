#include "EngineFixture.h"

#include <engine/EntryRemoval.h>

namespace
{
    /** Entries by path; a path ending in "/" is a folder. */
    InstalledEntries entriesOf (const juce::StringArray& paths)
    {
        InstalledEntries entries;

        for (const auto& path : paths)
            entries.push_back ({ path.trimCharactersAtEnd ("/"), path.endsWithChar ('/'), 9 });

        return entries;
    }
}

TEST_F (EngineFixture, RemovingEntriesTakesExactlyTheirFilesAndTheFoldersLeftEmpty)
{
    const auto entries = entriesOf ({ "Orvane Pluvex.vst3/",
                                      "Orvane Pluvex.vst3/Contents/",
                                      "Orvane Pluvex.vst3/Contents/x86_64-linux/",
                                      "Orvane Pluvex.vst3/Contents/x86_64-linux/Orvane Pluvex.so",
                                      "Orvane Pluvex.vst3/Contents/Resources/",
                                      "Orvane Pluvex.vst3/Contents/Resources/moduleinfo.json",
                                      "Orvane Pluvex.vst3/Contents/Resources/Snapshots/" });
    const auto folder = root.getChildFile ("VST3");
    const auto bundle = folder.getChildFile ("Orvane Pluvex.vst3");

    for (const auto* name : { "Contents/x86_64-linux/Orvane Pluvex.so", "Contents/Resources/moduleinfo.json" })
    {
        ASSERT_TRUE (bundle.getChildFile (name).getParentDirectory().createDirectory());
        ASSERT_TRUE (bundle.getChildFile (name).replaceWithText ("installed"));
    }

    ASSERT_TRUE (bundle.getChildFile ("Contents/Resources/Snapshots").createDirectory());
    const auto usersFile = bundle.getChildFile ("Contents/Resources/my-notes.txt");
    ASSERT_TRUE (usersFile.replaceWithText ("the user's"));
    const auto otherPlugin = folder.getChildFile ("Another.vst3");
    ASSERT_TRUE (otherPlugin.replaceWithText ("another plug-in"));

    ProcedureProgress progress;
    progress.start (18);
    EXPECT_TRUE (removeEntries (entries, Platform::Folder::open (folder), progress).isEmpty());
    EXPECT_EQ (progress.bytesDone(), 18);

    EXPECT_FALSE (bundle.getChildFile ("Contents/x86_64-linux").exists());
    EXPECT_FALSE (bundle.getChildFile ("Contents/Resources/moduleinfo.json").exists());
    EXPECT_FALSE (bundle.getChildFile ("Contents/Resources/Snapshots").exists());
    EXPECT_TRUE (usersFile.existsAsFile()) << "and with it the folders above it";
    EXPECT_TRUE (otherPlugin.existsAsFile());

    ASSERT_TRUE (usersFile.deleteFile());
    EXPECT_TRUE (removeEntries (entries, Platform::Folder::open (folder)).isEmpty());
    EXPECT_FALSE (bundle.exists()) << "emptied, the bundle goes, deepest folder first";
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (EngineFixture, RemovingEntriesNeverFollowsALinkOutOfTheFolder)
{
    const auto entries = entriesOf ({ "Orvane Pluvex.vst3/Contents/x86_64-linux/Orvane Pluvex.so", "Orvane Pluvex.vst3/Contents/" });
    const auto folder = root.getChildFile ("VST3");
    const auto elsewhere = root.getChildFile ("elsewhere");
    const auto victim = elsewhere.getChildFile ("x86_64-linux").getChildFile ("Orvane Pluvex.so");
    ASSERT_TRUE (victim.getParentDirectory().createDirectory());
    ASSERT_TRUE (victim.replaceWithText ("not in the VST3 folder"));
    ASSERT_TRUE (folder.getChildFile ("Orvane Pluvex.vst3").createDirectory());

    if (! elsewhere.createSymbolicLink (folder.getChildFile ("Orvane Pluvex.vst3").getChildFile ("Contents"), true))
        GTEST_SKIP() << "this system makes no symbolic links here";

    EXPECT_TRUE (isReachedThroughLink (Platform::Folder::open (folder), entries.front().path));
    EXPECT_TRUE (removeEntries (entries, Platform::Folder::open (folder)).isEmpty());
    EXPECT_TRUE (victim.existsAsFile());
    EXPECT_TRUE (elsewhere.isDirectory());
}
