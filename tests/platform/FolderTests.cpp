#include <gtest/gtest.h>

#include <platform/Folder.h>

#include "../support/FolderTree.h"
#include "../support/TestEnvironment.h"

using Platform::CarryResult;
using Platform::EntryKind;
using Platform::Folder;

class FileLayer  : public testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("folder-" + juce::Uuid().toDashedString());
        victim = root.getChildFile ("victim");
        ASSERT_TRUE (victim.getChildFile ("inner").createDirectory());
        ASSERT_TRUE (victim.getChildFile ("kept.txt").replaceWithText ("not ours"));
        ASSERT_TRUE (victim.getChildFile ("inner/deep.txt").replaceWithText ("not ours either"));
        ASSERT_TRUE (root.getChildFile ("work").createDirectory());
        work = Folder::open (root.getChildFile ("work"));
        ASSERT_TRUE (work.isOpen());
    }

    void TearDown() override   { root.deleteRecursively(); }

    /** A symbolic link `name` in the work folder to `target`; false where none can be made. */
    bool plantLink (const juce::String& name, const juce::File& target) const
    {
        return target.createSymbolicLink (work.path().getChildFile (name), true);
    }

    juce::File root, victim;
    Folder work;
};

//==============================================================================
TEST_F (FileLayer, NamesThatAreNotOneNameAreRefusedByEveryOperation)
{
    juce::StringArray refused { "", ".", "..", "../victim", "victim/../work", "a/b" };

    if (juce::File::getSeparatorChar() == '\\')
        refused.addArray ({ "a\\b", "..\\victim", "kept:stream" });

    ASSERT_TRUE (work.path().getChildFile ("a").createDirectory());
    const auto before = treeOf (root);

    for (const auto& name : refused)
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (Folder::isSingleName (name));
        EXPECT_EQ (work.createFile (name), nullptr);
        EXPECT_FALSE (work.createFolder (name).isOpen());
        EXPECT_FALSE (work.openFolder (name).isOpen());
        EXPECT_FALSE (work.readFile (name, 1000).has_value());
        EXPECT_FALSE (work.remove (name));
        EXPECT_FALSE (work.removeIfEmpty (name));
        EXPECT_FALSE (work.move (name, work, "moved"));
        EXPECT_FALSE (work.move ("a", work, name));
        EXPECT_EQ (work.carryFile (name, work, "carried"), CarryResult::failed);
        EXPECT_EQ (treeOf (root), before);
    }
}

TEST_F (FileLayer, NothingIsEverReachedThroughALink)
{
    const struct { const char* what; juce::File target; } links[] {
        { "a link to a folder",  victim },
        { "a link to a file",    victim.getChildFile ("kept.txt") },
        { "a dangling link",     victim.getChildFile ("created-through-the-link") },
    };

    const auto before = treeOf (victim);

    for (const auto& link : links)
    {
        SCOPED_TRACE (link.what);

        if (! plantLink ("x", link.target))
            GTEST_SKIP() << "this system makes no symbolic links here";

        EXPECT_EQ (work.kindOf ("x"), EntryKind::link);
        EXPECT_EQ (work.createFile ("x"), nullptr);
        EXPECT_FALSE (work.createFolder ("x").isOpen());
        EXPECT_FALSE (work.openFolder ("x").isOpen());
        EXPECT_FALSE (work.openOrCreateFolder ("x").isOpen());
        EXPECT_FALSE (work.openPath ("x/inner").isOpen());
        EXPECT_FALSE (work.readFile ("x", 1000).has_value());
        EXPECT_EQ (work.carryFile ("x", work, "carried"), CarryResult::notAFile);
        EXPECT_EQ (treeOf (victim), before);

        // Removed as the link it is.
        EXPECT_TRUE (work.remove ("x"));
        EXPECT_EQ (work.kindOf ("x"), EntryKind::nothing);
        EXPECT_EQ (treeOf (victim), before);
    }
}

TEST_F (FileLayer, AFileWhereAFolderIsExpectedIsNoFolder)
{
    ASSERT_TRUE (work.path().getChildFile ("file").replaceWithText ("a file"));

    EXPECT_EQ (work.kindOf ("file"), EntryKind::file);
    EXPECT_FALSE (work.openFolder ("file").isOpen());
    EXPECT_FALSE (work.openOrCreateFolder ("file").isOpen());
    EXPECT_FALSE (work.openPath ("file/inner").isOpen());
    EXPECT_FALSE (work.createFolder ("file").isOpen());
    EXPECT_FALSE (work.removeIfEmpty ("file"));
    EXPECT_FALSE (Folder::open (work.path().getChildFile ("file")).isOpen());
    EXPECT_EQ (work.path().getChildFile ("file").loadFileAsString(), "a file");
}

TEST_F (FileLayer, ANewFileOrFolderNeverTakesTheNameOfSomethingThere)
{
    ASSERT_TRUE (work.path().getChildFile ("file").replaceWithText ("there first"));
    ASSERT_TRUE (work.createFolder ("folder").isOpen());

    for (const auto& [name, other] : { std::pair { "file", "folder" }, std::pair { "folder", "file" } })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (work.createFile (name), nullptr);
        EXPECT_FALSE (work.createFolder (name).isOpen());
        EXPECT_FALSE (work.move (other, work, name));
    }

    EXPECT_EQ (work.path().getChildFile ("file").loadFileAsString(), "there first");
}

TEST_F (FileLayer, AFolderSwappedForALinkWhileItIsRemovedIsNotEntered)
{
    // A tree of ours; just before the walk goes down into "d", someone puts a link there.
    const auto tree = work.path().getChildFile ("tree.partial");
    ASSERT_TRUE (tree.getChildFile ("d/e").createDirectory());
    ASSERT_TRUE (tree.getChildFile ("d/e/file").replaceWithText ("ours"));
    ASSERT_TRUE (tree.getChildFile ("top").replaceWithText ("ours"));
    const auto before = treeOf (victim);

    const ScopedFolderHooks hooks;
    auto linked = false;
    Folder::testHooks().beforeDescending = [&] (const Folder&, const juce::String& name)
    {
        if (name == "d" && ! linked)
            linked = tree.getChildFile ("d").moveFileTo (root.getChildFile ("moved-away"))
                  && victim.createSymbolicLink (tree.getChildFile ("d"), true);
    };

    EXPECT_TRUE (work.remove ("tree.partial"));

    if (! linked)
        GTEST_SKIP() << "this system makes no symbolic links here";

    EXPECT_EQ (treeOf (victim), before) << "nothing behind the link was removed";
    EXPECT_EQ (work.kindOf ("tree.partial"), EntryKind::nothing);
}

TEST_F (FileLayer, CarriedFilesAreTheSameBytesWithOrWithoutHardLinks)
{
    juce::MemoryBlock content (200000);
    juce::Random (42).fillBitsRandomly (content.getData(), content.getSize());

    const auto original = work.path().getChildFile ("preset.bin");
    ASSERT_TRUE (original.replaceWithData (content.getData(), content.getSize()));

    for (const auto withoutHardLinks : { false, true })
    {
        SCOPED_TRACE (withoutHardLinks ? "copied" : "linked");
        const ScopedFolderHooks hooks;
        Folder::testHooks().withoutHardLinks = withoutHardLinks;
        const auto target = juce::String (withoutHardLinks ? "copy.bin" : "link.bin");

        EXPECT_EQ (work.carryFile ("preset.bin", work, target), CarryResult::carried);

        juce::MemoryBlock carried;
        ASSERT_TRUE (work.path().getChildFile (target).loadFileAsData (carried));
        EXPECT_EQ (carried, content);
        EXPECT_EQ (TestEnvironment::isExecutable (work.path().getChildFile (target)), TestEnvironment::isExecutable (original));
        EXPECT_EQ (work.carryFile ("preset.bin", work, target), CarryResult::failed) << "never over something there";
    }
}

TEST_F (FileLayer, FoldersAreComparedByWhatTheyAreNotByHowTheyAreSpelt)
{
    const auto folder = work.path().getChildFile ("folder");
    ASSERT_TRUE (folder.createDirectory());

    EXPECT_TRUE (Folder::areSame (folder, work.path().getChildFile ("folder")));
    EXPECT_TRUE (Folder::areSame (folder, work.path().getChildFile ("folder").getChildFile ("..").getChildFile ("folder")));
    EXPECT_FALSE (Folder::areSame (folder, work.path()));
    EXPECT_FALSE (Folder::areSame (folder, root.getChildFile ("missing")));
    EXPECT_TRUE (Folder::areSame (root.getChildFile ("missing"), root.getChildFile ("missing")));
    EXPECT_FALSE (Folder::areSame (root.getChildFile ("missing"), root.getChildFile ("gone")));

    if (! plantLink ("link", folder))
        GTEST_SKIP() << "this system makes no symbolic links here";

    EXPECT_TRUE (Folder::areSame (folder, work.path().getChildFile ("link")));
    EXPECT_EQ (Folder::open (work.path().getChildFile ("link")).identity(), Folder::open (folder).identity());
}

TEST_F (FileLayer, ARecordWrittenThroughTheLayerIsReadBackWhole)
{
    const juce::String text ("{ \"a\": 1 }");
    {
        auto out = work.createFile ("record");
        ASSERT_NE (out, nullptr);
        ASSERT_TRUE (out->write (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        out->flush();
    }

    EXPECT_TRUE (work.replace ("record", "record.json"));
    EXPECT_TRUE (work.sync());

    const auto bytes = work.readFile ("record.json", 1000);
    ASSERT_TRUE (bytes.has_value());
    EXPECT_EQ (bytes->toString(), text);
    EXPECT_FALSE (work.readFile ("record.json", 5).has_value()) << "larger than asked for";
    EXPECT_EQ (work.kindOf ("record"), EntryKind::nothing);
}
