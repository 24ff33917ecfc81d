#include "EngineFixture.h"

#include <engine/PayloadContents.h>

namespace
{
    juce::StringArray pathsOf (const InstalledEntries& entries)
    {
        juce::StringArray paths;

        for (const auto& entry : entries)
            paths.add (entry.path + (entry.isFolder ? "/" : ":" + juce::String (entry.size)));

        return paths;
    }

    const juce::String damagedRecord { "Error: The record of what is installed is damaged. Nothing was removed." };
}

//==============================================================================
TEST_F (EngineFixture, InstallRecordsWhatItPutWhere)
{
    ASSERT_TRUE (install().succeeded);

    const auto reading = recordOnDisk();
    ASSERT_EQ (reading.status, InstallRecord::Status::read);
    const auto& record = reading.record;
    const auto contents = ProductPayloads::read (defaultProduct());
    ASSERT_TRUE (contents.has_value());

    EXPECT_EQ (record.version, Product::version());
    ASSERT_NE (record.find (PayloadKind::vst3), nullptr);
    EXPECT_EQ (record.find (PayloadKind::vst3)->folder, places.vst3Folder);
    EXPECT_EQ (record.applicationFolder, places.standaloneFolder);
    EXPECT_EQ (pathsOf (record.entriesOf (PayloadKind::vst3)), pathsOf (contents->find (PayloadKind::vst3)->entries()));
    auto applicationPaths = pathsOf (contents->find (PayloadKind::standalone)->entries());

    if (const auto icon = Platform::launcherIcon())
        applicationPaths.add (icon->fileName + ":" + juce::String ((juce::int64) icon->size));

    auto recordedPaths = pathsOf (record.entriesOf (PayloadKind::standalone));
    recordedPaths.sort (false);
    applicationPaths.sort (false);
    EXPECT_EQ (recordedPaths, applicationPaths);
    EXPECT_EQ (record.uninstallerSize, uninstallerFile().getSize());

    // Every file it lists is there with the recorded size, and the total is what is on disk.
    for (const auto& format : record.formats)
        for (const auto& entry : format.entries)
            EXPECT_TRUE (entry.isFolder ? format.folder.getChildFile (entry.path).isDirectory()
                                        : format.folder.getChildFile (entry.path).getSize() == entry.size) << entry.path;

    EXPECT_EQ (record.totalBytes(), installedBytes());
    EXPECT_FALSE (InstallRecord::pendingFileIn (places.standaloneFolder).exists()) << "the run committed";
}

TEST_F (EngineFixture, TheUninstallerWithoutPayloadsRemovesWhatTheRecordListsAndNothingElse)
{
    places.vst3Folder = root.getChildFile ("Chosen VST3");
    ASSERT_TRUE (install().succeeded);

    const auto preset = pluginFile().isDirectory() ? pluginFile().getChildFile ("Contents/Resources/my.preset")
                                                   : places.vst3Folder.getChildFile ("my.preset");
    const auto usersFile = places.standaloneFolder.getChildFile ("notes.txt");
    ASSERT_TRUE (preset.create() && preset.replaceWithText ("mine"));
    // The preset of a bundle leaves it, so that no broken plug-in stays.
    const auto keptPreset = pluginFile().isDirectory() ? places.vst3Folder.getChildFile ("Orvane Pluvex - your files/Contents/Resources/my.preset")
                                                       : preset;
    ASSERT_TRUE (usersFile.replaceWithText ("mine too"));

    // The installed uninstaller carries no archives: the record is all it has.
    places.vst3Folder = root.getChildFile ("Default VST3");
    const auto outcome = InstallerEngine::uninstall (places, {});

    EXPECT_TRUE (outcome.succeeded) << outcome.message;
    EXPECT_FALSE (pluginBinary().exists());
    EXPECT_FALSE (root.getChildFile ("Chosen VST3").getChildFile (Product::pluginFileName()).getChildFile ("Contents/x86_64-linux").exists());
    EXPECT_FALSE (applicationFile().exists());
    EXPECT_FALSE (uninstallerFile().exists());
    EXPECT_FALSE (recordFile().exists());
    EXPECT_EQ (usersFile.loadFileAsString(), "mine too");
    EXPECT_EQ (keptPreset.loadFileAsString(), "mine");
}

TEST_F (EngineFixture, AFileThatTheUserAlreadyDeletedDoesNotStopTheUninstall)
{
    ASSERT_TRUE (install().succeeded);
    ASSERT_TRUE (applicationFile().deleteFile());

    EXPECT_TRUE (InstallerEngine::uninstall (places, {}).succeeded);
    EXPECT_FALSE (pluginFile().exists());
}

TEST_F (EngineFixture, WithoutRecordOrArchivesTheUninstallRemovesNothing)
{
    ASSERT_TRUE (install().succeeded);
    ASSERT_TRUE (recordFile().deleteFile());

    const auto outcome = InstallerEngine::uninstall (places, {});

    EXPECT_FALSE (outcome.succeeded);
    EXPECT_EQ (outcome.failureKind, FailureKind::damagedInstaller);
    EXPECT_TRUE (pluginFile().exists());
    EXPECT_TRUE (applicationFile().exists());
}

//==============================================================================
TEST_F (EngineFixture, ADamagedRecordRemovesNothingAndSaysSo)
{
    ASSERT_TRUE (install().succeeded);
    const auto goodRecord = recordFile().loadFileAsString();

    // What an edited record could point at: a file beside the product's folders.
    const auto victim = places.standaloneFolder.getParentDirectory().getChildFile ("victim.txt");
    const auto otherPlugin = places.vst3Folder.getChildFile ("Another.vst3");
    ASSERT_TRUE (victim.replaceWithText ("not the product's"));
    ASSERT_TRUE (otherPlugin.replaceWithText ("another plug-in"));

    const auto edited = [&goodRecord] (const char* list, const juce::String& path)
    {
        auto parsed = juce::JSON::parse (goodRecord);
        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("path", path);
        entry->setProperty ("size", 17);
        parsed[list].getArray()->add (juce::var (entry.release()));
        return juce::JSON::toString (parsed);
    };

    const auto withMenuFile = [&goodRecord] (const juce::String& path)
    {
        auto parsed = juce::JSON::parse (goodRecord);
        parsed["menuFiles"].getArray()->add (path);
        return juce::JSON::toString (parsed);
    };

    const auto without = [&goodRecord] (const char* key)
    {
        auto parsed = juce::JSON::parse (goodRecord);
        parsed.getDynamicObject()->removeProperty (key);
        return juce::JSON::toString (parsed);
    };

    const auto withFolder = [&goodRecord] (const char* key, const juce::String& folder)
    {
        auto parsed = juce::JSON::parse (goodRecord);
        parsed.getDynamicObject()->setProperty (key, folder);
        return juce::JSON::toString (parsed);
    };

    const auto withDeclined = [&goodRecord] (int format, const char* kind)
    {
        auto parsed = juce::JSON::parse (goodRecord);
        parsed.getDynamicObject()->setProperty ("format", format);
        parsed.getDynamicObject()->setProperty ("declined", juce::Array<juce::var> { kind });
        return juce::JSON::toString (parsed);
    };

    // Another VST3 folder with a plug-in of this name, the user's own file in the application's
    // folder, and a folder of another user's (root's, as the tests are not root) for a launcher.
    const auto otherVst3Folder = root.getChildFile ("Other VST3");
    ASSERT_TRUE (otherVst3Folder.createDirectory());
    ASSERT_TRUE (pluginFile().isDirectory() ? pluginFile().copyDirectoryTo (otherVst3Folder.getChildFile (Product::pluginFileName()))
                                            : pluginFile().copyFileTo (otherVst3Folder.getChildFile (Product::pluginFileName())));
    const auto notes = places.standaloneFolder.getChildFile ("my-notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("the user's"));
    const auto othersFolder = TestEnvironment::anotherUsersFolder();

    std::vector<std::pair<const char*, juce::String>> cases {
        { "a parent folder",              edited ("application", "../victim.txt") },
        { "an absolute name",             edited ("application", victim.getFullPathName()) },
        { "a drive or a backslash",       edited ("application", "C:\\victim.txt") },
        { "a file beside the plug-in",    edited ("plugin", "Another.vst3") },
        { "the record's own name",        edited ("application", "install-record.json") },
        { "a file of the user's",         edited ("application", "my-notes.txt") },
        { "a menu file of another name",  withMenuFile (victim.getFullPathName()) },
        { "another VST3 folder",          withFolder ("vst3Folder", otherVst3Folder.getFullPathName()) },
        { "another application folder",   withFolder ("applicationFolder", places.standaloneFolder.getParentDirectory().getFullPathName()) },
        { "a relative folder",            withFolder ("vst3Folder", "VST3") },
        { "a missing list",               without ("application") },
        { "a missing folder",             without ("vst3Folder") },
        { "a format left out, in the first format", withDeclined (1, "clap") },
        { "an unknown format left out",   withDeclined (2, "midi") },
        { "a format both left out and installed", withDeclined (2, "vst3") },
        { "cut short",                    goodRecord.substring (0, goodRecord.length() / 2) },
        { "not a record",                 "PK\x03\x04 something else" },
    };

    if (othersFolder != juce::File())
        cases.push_back ({ "another user's launcher", withMenuFile (othersFolder.getChildFile (Platform::shortcutFileName()).getFullPathName()) });

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        ASSERT_TRUE (recordFile().replaceWithText (text));

        const auto outcome = InstallerEngine::uninstall (places, {});

        EXPECT_FALSE (outcome.succeeded);
        EXPECT_EQ (outcome.message, damagedRecord);
        EXPECT_EQ (outcome.failureKind, FailureKind::damagedInstaller);
        EXPECT_TRUE (pluginFile().exists());
        EXPECT_TRUE (applicationFile().existsAsFile());
        EXPECT_TRUE (uninstallerFile().existsAsFile());
        EXPECT_EQ (victim.loadFileAsString(), "not the product's");
        EXPECT_EQ (otherPlugin.loadFileAsString(), "another plug-in");
        EXPECT_TRUE (otherVst3Folder.getChildFile (Product::pluginFileName()).exists());
        EXPECT_EQ (notes.loadFileAsString(), "the user's");
        EXPECT_EQ (Platform::recordedVst3Folder(), places.vst3Folder) << "the entry stays for another try";
    }
}

TEST_F (EngineFixture, ARecordThatLeadsThroughALinkRemovesNothing)
{
    ASSERT_TRUE (install().succeeded);

    // Somewhere the record's paths lead once a folder of the install is swapped for a link.
    const auto elsewhere = root.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto innerFolder = pluginBinary().getParentDirectory();

    if (innerFolder == places.vst3Folder)
        GTEST_SKIP() << "a single-file plug-in has no folder inside it";

    ASSERT_TRUE (innerFolder.copyDirectoryTo (elsewhere));
    ASSERT_TRUE (innerFolder.deleteRecursively());

    if (! elsewhere.createSymbolicLink (innerFolder, true))
        GTEST_SKIP() << "this system makes no symbolic links here";

    const auto outcome = InstallerEngine::uninstall (places, {});

    EXPECT_EQ (outcome.message, damagedRecord);
    EXPECT_TRUE (elsewhere.getChildFile (pluginBinary().getFileName()).existsAsFile());
    EXPECT_TRUE (applicationFile().existsAsFile());

    // The record itself behind a link is no record.
    ASSERT_TRUE (innerFolder.deleteFile());
    ASSERT_TRUE (elsewhere.copyDirectoryTo (innerFolder));
    const auto recordElsewhere = root.getChildFile ("record.json");
    ASSERT_TRUE (recordFile().moveFileTo (recordElsewhere));
    ASSERT_TRUE (recordElsewhere.createSymbolicLink (recordFile(), true));

    EXPECT_EQ (InstallerEngine::uninstall (places, {}).message, damagedRecord);
    EXPECT_TRUE (applicationFile().existsAsFile());
}

TEST_F (EngineFixture, APlugInThatIsALinkIsRemovedAsTheLink)
{
    ASSERT_TRUE (install().succeeded);

    // The user put the plug-in elsewhere and left a link in its place.
    const auto elsewhere = root.getChildFile ("Moved").getChildFile (Product::pluginFileName());
    ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory());
    ASSERT_TRUE (pluginFile().moveFileTo (elsewhere));

    if (! elsewhere.createSymbolicLink (pluginFile(), true))
        GTEST_SKIP() << "this system makes no symbolic links here";

    const auto outcome = InstallerEngine::uninstall (places, {});

    EXPECT_TRUE (outcome.succeeded) << outcome.message;
    EXPECT_EQ (outcome.message, "Uninstall Successful! The plug-in was a link: only the link was removed.");
    EXPECT_EQ (Platform::entryKindOf (pluginFile()), Platform::EntryKind::nothing);
    EXPECT_TRUE (elsewhere.exists());
    EXPECT_FALSE (applicationFile().exists());
}

//==============================================================================
TEST_F (EngineFixture, LinksPlantedAtTheStagingNamesAreNeverWrittenThrough)
{
    const auto victim = root.getChildFile ("not-to-be-written");
    ASSERT_TRUE (victim.createDirectory());
    ASSERT_TRUE (victim.getChildFile ("kept.txt").replaceWithText ("kept"));
    ASSERT_TRUE (places.vst3Folder.createDirectory() && places.standaloneFolder.createDirectory());

    const auto staging = [this] (const juce::String& suffix)
    {
        juce::Array<juce::File> names { places.vst3Folder.getChildFile (Product::pluginFileName() + suffix),
                                        places.standaloneFolder.getChildFile (Product::applicationFileName() + suffix),
                                        places.standaloneFolder.getChildFile (Product::uninstallerFileName() + suffix) };

        // The record is written under a temporary name too, as the pending one.
        if (suffix == ".partial")
            names.add (places.standaloneFolder.getChildFile ("install-record.pending.json.partial"));

        return names;
    };

    // Dangling links into a folder the run must not write, and live links to it.
    for (const auto& link : staging (".partial"))
        if (! victim.getChildFile ("new-" + link.getFileName()).createSymbolicLink (link, true))
            GTEST_SKIP() << "this system makes no symbolic links here";

    for (const auto& link : staging (".replaced"))
        ASSERT_TRUE (victim.createSymbolicLink (link, true));

    const auto before = snapshotOf (victim);

    EXPECT_TRUE (install().succeeded);
    EXPECT_EQ (snapshotOf (victim), before) << "nothing was written where a link pointed";
    EXPECT_TRUE (pluginBinary().existsAsFile());
    EXPECT_EQ (Platform::entryKindOf (applicationFile()), Platform::EntryKind::file);

    for (const auto& file : staging (".partial"))
        EXPECT_EQ (Platform::entryKindOf (file), Platform::EntryKind::nothing) << file.getFullPathName();
}

TEST_F (EngineFixture, TheRecordListsOnlyTheShortcutsThatWereMade)
{
    // A user without a Desktop folder gets no Desktop shortcut, and the record says so.
    ASSERT_TRUE (places.desktopFolder.deleteRecursively());
    ASSERT_TRUE (install().succeeded);

    juce::Array<juce::File> made { startMenuShortcut() };

    if (Platform::uninstallEntryFile() != juce::File())
        made.add (Platform::uninstallEntryFile());

    EXPECT_FALSE (desktopShortcut().exists());
    EXPECT_EQ (recordOnDisk().record.menuFiles, made);
}
