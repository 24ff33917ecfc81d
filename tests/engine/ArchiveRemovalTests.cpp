/*
 * Checks that an archive's own table of names can drive the removal of what was unpacked from it,
 * and nothing more. The helpers build small archives in memory, the tests lay out matching files
 * under the fixture's root, and removeArchiveEntries is then judged by what is left on disk. Its
 * result has two levels: no value when the archive can't be read, otherwise a list of what
 * remains.
 */
#include "EngineFixture.h"

#include <engine/ArchiveRemoval.h>

namespace
{
    /** An archive with the given entry names; names ending in "/" are folder entries. */
    juce::MemoryBlock archiveOf (const juce::StringArray& names)
    {
        juce::ZipFile::Builder builder;

        for (const auto& name : names)
        {
            // A file's content is its own name; a folder entry has none.
            const auto content = name.endsWithChar ('/') ? juce::String() : name;
            // The builder takes ownership of the stream, hence the release. The final true makes
            // the stream copy the text, which ends with this round of the loop, while the builder
            // reads it later in writeToStream.
            builder.addEntry (std::make_unique<juce::MemoryInputStream> (content.toRawUTF8(), content.getNumBytesAsUTF8(), true).release(),
                              0, name, juce::Time());
        }

        juce::MemoryBlock bytes;
        juce::MemoryOutputStream stream (bytes, false);
        builder.writeToStream (stream, nullptr);
        // The stream enlarges the block ahead of need; flushing trims it to the bytes written, so
        // that its size is the archive's size.
        stream.flush();
        return bytes;
    }

    Payload payloadOf (const juce::MemoryBlock& bytes)   { return { bytes.getData(), bytes.getSize() }; }
}

TEST (ArchiveEntryNames, OnlyPlainRelativeNamesAreUsedAsPaths)
{
    // A closing slash is allowed, since folder entries have one, but "/" alone is not. Backslashes
    // and drive letters are refused on every system, not just on Windows, and "a/./b" is refused
    // although it would stay inside the folder.
    const struct { const char* name; bool safe; } cases[] = {
        { "Orvane Pluvex.vst3", true },
        { "Orvane Pluvex.vst3/Contents/x86_64-linux/Orvane Pluvex.so", true },
        { "Orvane Pluvex.vst3/Contents/", true },
        { "", false }, { "/", false }, { "/etc/passwd", false }, { "../outside", false },
        { "a/../../outside", false }, { "a/./b", false }, { "a//b", false }, { "C:/Windows/x", false },
        { "C:x", false }, { "a\\..\\..\\b", false }, { "..", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isSafeEntryName (c.name), c.safe) << c.name;
}

TEST_F (EngineFixture, RemovingAnArchivesEntriesTakesExactlyItsFilesAndTheFoldersLeftEmpty)
{
    // The archive has no entries for x86_64-linux or Resources, so those folders must be worked
    // out from the paths of the files in them. From the folder VST3, both of the last two names
    // lead to outside.txt in the root, which is created below.
    const auto archive = archiveOf ({ "Orvane Pluvex.vst3/",
                                      "Orvane Pluvex.vst3/Contents/",
                                      "Orvane Pluvex.vst3/Contents/x86_64-linux/Orvane Pluvex.so",
                                      "Orvane Pluvex.vst3/Contents/Resources/moduleinfo.json",
                                      "Orvane Pluvex.vst3/Contents/Resources/Snapshots/",
                                      "../outside.txt", "Other/../../outside.txt" });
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
    const auto outside = root.getChildFile ("outside.txt");
    ASSERT_TRUE (outside.replaceWithText ("not the archive's"));
    const auto otherPlugin = folder.getChildFile ("Another.vst3");
    ASSERT_TRUE (otherPlugin.replaceWithText ("another plug-in"));

    const auto remaining = removeArchiveEntries (payloadOf (archive), folder);

    ASSERT_TRUE (remaining.has_value());
    // The user's notes keep Resources, Contents and the bundle in place, yet the list is empty: a
    // folder kept by someone else's file is not reported as left over.
    EXPECT_TRUE (remaining->isEmpty());
    EXPECT_FALSE (bundle.getChildFile ("Contents/x86_64-linux").exists());
    EXPECT_FALSE (bundle.getChildFile ("Contents/Resources/moduleinfo.json").exists());
    EXPECT_FALSE (bundle.getChildFile ("Contents/Resources/Snapshots").exists());
    EXPECT_TRUE (usersFile.existsAsFile()) << "and with it the folders above it";
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (otherPlugin.existsAsFile());

    // With the notes gone, a second run finds the archive's files already missing, which must not
    // count as a failure, and takes the folders that are now empty.
    ASSERT_TRUE (usersFile.deleteFile());
    EXPECT_TRUE (removeArchiveEntries (payloadOf (archive), folder).has_value());
    EXPECT_FALSE (bundle.exists()) << "emptied, the bundle goes, deepest folder first";
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (EngineFixture, RemovingAnArchivesEntriesNeverFollowsALinkOutOfTheFolder)
{
    const auto archive = archiveOf ({ "Orvane Pluvex.vst3/Contents/x86_64-linux/Orvane Pluvex.so" });
    const auto folder = root.getChildFile ("VST3");
    const auto elsewhere = root.getChildFile ("elsewhere");
    // The bundle's Contents becomes a link to "elsewhere", so the archive's only entry, followed
    // through that link, would lead exactly to this file.
    const auto victim = elsewhere.getChildFile ("x86_64-linux").getChildFile ("Orvane Pluvex.so");
    ASSERT_TRUE (victim.getParentDirectory().createDirectory());
    ASSERT_TRUE (victim.replaceWithText ("not in the VST3 folder"));
    ASSERT_TRUE (folder.getChildFile ("Orvane Pluvex.vst3").createDirectory());

    if (! elsewhere.createSymbolicLink (folder.getChildFile ("Orvane Pluvex.vst3").getChildFile ("Contents"), true))
        GTEST_SKIP() << "this system makes no symbolic links here";

    // The archive itself is readable, so there is a result even though the linked path is left
    // alone.
    EXPECT_TRUE (removeArchiveEntries (payloadOf (archive), folder).has_value());
    EXPECT_TRUE (victim.existsAsFile());
}

TEST_F (EngineFixture, AnUnreadableArchiveRemovesNothing)
{
    // 64 zero bytes hold no zip directory, so no entry names can be read from them.
    const juce::MemoryBlock garbage (64, true);
    // A real installation gives a mistaken removal something to delete.
    ASSERT_TRUE (install().succeeded);

    EXPECT_FALSE (removeArchiveEntries (payloadOf (garbage), places.vst3Folder).has_value());
    EXPECT_TRUE (pluginBinary().existsAsFile());
}
