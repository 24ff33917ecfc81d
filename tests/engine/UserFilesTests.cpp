#include <gtest/gtest.h>

#include <engine/UserFiles.h>
#include <platform/Platform.h>

#include "../support/FolderTree.h"

using Platform::Folder;

class UserFilesTests  : public testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("user-files-" + juce::Uuid().toDashedString());
        oldRoot = root.getChildFile ("Orvane Pluvex.vst3");
        newRoot = root.getChildFile ("Orvane Pluvex.vst3.partial");
        victim = root.getChildFile ("root's own");

        ASSERT_TRUE (oldRoot.getChildFile ("Contents/Resources/Presets").createDirectory());
        ASSERT_TRUE (oldRoot.getChildFile ("Contents/Resources/factory.json").replaceWithText ("the product's"));
        ASSERT_TRUE (oldRoot.getChildFile ("Contents/Resources/Presets/mine.preset").replaceWithText ("the user's"));
        ASSERT_TRUE (oldRoot.getChildFile ("notes.txt").replaceWithText ("the user's too"));
        ASSERT_TRUE (newRoot.createDirectory());
        ASSERT_TRUE (victim.getChildFile ("secret.key").create() && victim.getChildFile ("secret.key").replaceWithText ("secret"));

        productFiles.add ("Orvane Pluvex.vst3/Contents/Resources/factory.json");
    }

    void TearDown() override   { root.deleteRecursively(); }

    UserFiles::Carry carry() const
    {
        return UserFiles::carry (Folder::open (oldRoot), Folder::open (newRoot), "Orvane Pluvex.vst3", productFiles);
    }

    juce::File root, oldRoot, newRoot, victim;
    PathSet productFiles;
};

TEST_F (UserFilesTests, OnlyTheUsersFilesAreCarriedWithTheirFolders)
{
    const auto carried = carry();

    EXPECT_TRUE (carried.succeeded);
    EXPECT_TRUE (carried.othersFiles.isEmpty());
    EXPECT_EQ (treeOf (newRoot), (std::map<juce::String, juce::String> { { "Contents", "/" }, { "Contents/Resources", "/" },
                                                                          { "Contents/Resources/Presets", "/" },
                                                                          { "Contents/Resources/Presets/mine.preset", "the user's" },
                                                                          { "notes.txt", "the user's too" } }));
}

TEST_F (UserFilesTests, AFolderSwappedForALinkMidCarryIsNotEntered)
{
    // Just before the carry goes down into the user's folder, someone puts a link to a folder of
    // root's own in its place: nothing of that folder may reach the new root.
    const ScopedFolderHooks hooks;
    auto linked = false;
    Folder::testHooks().beforeDescending = [&] (const Folder&, const juce::String& name)
    {
        if (name == "Presets" && ! linked)
            linked = oldRoot.getChildFile ("Contents/Resources/Presets").moveFileTo (root.getChildFile ("moved away"))
                  && victim.createSymbolicLink (oldRoot.getChildFile ("Contents/Resources/Presets"), true);
    };

    const auto carried = carry();

    if (! linked)
        GTEST_SKIP() << "this system makes no symbolic links here";

    EXPECT_TRUE (carried.succeeded);
    EXPECT_FALSE (newRoot.getChildFile ("Contents/Resources/Presets/secret.key").exists());
    EXPECT_EQ (treeOf (newRoot), (std::map<juce::String, juce::String> { { "notes.txt", "the user's too" } }));
}

TEST_F (UserFilesTests, LinksInTheOldRootStayOut)
{
    if (! victim.getChildFile ("secret.key").createSymbolicLink (oldRoot.getChildFile ("Contents/key-link"), true))
        GTEST_SKIP() << "this system makes no symbolic links here";

    EXPECT_TRUE (carry().succeeded);
    EXPECT_EQ (Platform::entryKindOf (newRoot.getChildFile ("Contents/key-link")), Platform::EntryKind::nothing);
}

TEST_F (UserFilesTests, ARootHoldsOnlyProductFilesUntilTheUserAddsOne)
{
    const auto folder = Folder::open (oldRoot);
    EXPECT_FALSE (UserFiles::holdsOnlyProductFiles (folder, "Orvane Pluvex.vst3", productFiles));

    ASSERT_TRUE (oldRoot.getChildFile ("notes.txt").deleteFile());
    ASSERT_TRUE (oldRoot.getChildFile ("Contents/Resources/Presets/mine.preset").deleteFile());
    EXPECT_TRUE (UserFiles::holdsOnlyProductFiles (folder, "Orvane Pluvex.vst3", productFiles));
}
