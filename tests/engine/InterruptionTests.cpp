#include "EngineFixture.h"
#include "../support/ZipWriter.h"

namespace
{
    juce::File stagingFile (const juce::File& root, const char* suffix)
    {
        return root.getSiblingFile (root.getFileName() + suffix);
    }

    /** The names in `folder` that are staging copies of ours. */
    juce::StringArray stagingLeftIn (const juce::File& folder)
    {
        juce::StringArray found;

        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            if (file.getFileName().endsWith (".partial") || file.getFileName().endsWith (".replaced") || file.getFileName().contains (".pending."))
                found.add (file.getFileName());

        return found;
    }
}

//==============================================================================
TEST_F (EngineFixture, KilledBetweenTheTwoMovesThenUninstalledLeavesNothingOfOurs)
{
    ASSERT_TRUE (install().succeeded);

    // The old plug-in moved aside, the new one still under its staging name: none under the real name.
    ASSERT_TRUE (pluginFile().moveFileTo (stagingFile (pluginFile(), ".replaced")));
    ASSERT_TRUE (stagingFile (pluginFile(), ".partial").replaceWithText ("half of a new plug-in"));

    const auto outcome = uninstall();

    EXPECT_TRUE (outcome.succeeded) << outcome.message;
    EXPECT_EQ (places.vst3Folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (stagingLeftIn (places.standaloneFolder).isEmpty());
}

TEST_F (EngineFixture, KilledBetweenTheTwoMovesThenInstalledFinishesWhole)
{
    ASSERT_TRUE (install().succeeded);
    ASSERT_TRUE (pluginFile().moveFileTo (stagingFile (pluginFile(), ".replaced")));
    ASSERT_TRUE (stagingFile (pluginFile(), ".partial").replaceWithText ("half of a new plug-in"));

    EXPECT_TRUE (install().succeeded);
    EXPECT_EQ (contentOf (pluginBinary()), expectedContent (InstallerPayloads::embedded().plugin));
    EXPECT_TRUE (stagingLeftIn (places.vst3Folder).isEmpty());
}

TEST_F (EngineFixture, ARunKilledBeforeItCommittedIsUndoneByTheNext)
{
    ASSERT_TRUE (install().succeeded);
    const auto installed = snapshotOf (places.vst3Folder);

    // The killed run had swapped the plug-in in, but had not committed: its pending record says so.
    ASSERT_TRUE (pluginFile().moveFileTo (stagingFile (pluginFile(), ".replaced")));
    ASSERT_TRUE (pluginFile().replaceWithText ("the killed run's plug-in"));
    ASSERT_TRUE (recordFile().copyFileTo (InstallRecord::pendingFileIn (places.standaloneFolder)));

    // This run fails after the undo (its plug-in's data is damaged): the earlier install is left, whole.
    const auto embedded = InstallerPayloads::embedded();
    juce::MemoryBlock damaged (embedded.plugin.data, embedded.plugin.size);
    damaged[damaged.getSize() / 2] = (char) (damaged[damaged.getSize() / 2] ^ 0x10);

    const auto outcome = InstallerEngine::install (places, { { damaged.getData(), damaged.getSize() }, embedded.standalone, embedded.uninstaller });

    EXPECT_EQ (outcome.failureKind, FailureKind::damagedInstaller);
    EXPECT_EQ (snapshotOf (places.vst3Folder), installed);
    EXPECT_FALSE (InstallRecord::pendingFileIn (places.standaloneFolder).exists());
}

//==============================================================================
TEST_F (EngineFixture, AnUnwritableVst3FolderIsDeniedBeforeAnythingIsWritten)
{
    ASSERT_TRUE (places.vst3Folder.createDirectory());
    const auto locked = TestEnvironment::preventWriting (places.vst3Folder);

    if (locked == nullptr)
        GTEST_SKIP() << "this system cannot keep a folder from being written";

    const auto outcome = install();

    EXPECT_EQ (outcome.message, "Error: Access Denied. Please run as Administrator.");
    EXPECT_EQ (outcome.failureKind, FailureKind::accessDenied);
    EXPECT_FALSE (applicationFile().exists());
    EXPECT_FALSE (uninstallerFile().exists());
    EXPECT_EQ (Platform::recordedVst3Folder(), juce::File());
}

TEST_F (EngineFixture, AFailureOnALaterRootPutsEveryRootBack)
{
    // An application with files beside it, installed once; the next install cannot move its
    // second root aside (a copy of ours that cannot be deleted sits where the old one would go).
    ZipWriter application;
    application.add ({ Product::applicationFileName(), ZipWriter::block ("application 1"), 0100755 })
               .file ("zz-helper.bin", "helper 1");
    const auto first = application.build();
    const auto embedded = InstallerPayloads::embedded();
    ASSERT_TRUE (InstallerEngine::install (places, { embedded.plugin, { first.getData(), first.getSize() }, embedded.uninstaller }).succeeded);
    const auto before = snapshotOf (places.standaloneFolder);

    const auto blocked = stagingFile (places.standaloneFolder.getChildFile ("zz-helper.bin"), ".replaced").getChildFile ("held");
    ASSERT_TRUE (blocked.getChildFile ("file").create());
    const auto holder = TestEnvironment::preventDeletion (blocked.getChildFile ("file"));

    ZipWriter next;
    next.add ({ Product::applicationFileName(), ZipWriter::block ("application 2"), 0100755 })
        .file ("zz-helper.bin", "helper 2");
    const auto second = next.build();
    const auto outcome = InstallerEngine::install (places, { embedded.plugin, { second.getData(), second.getSize() }, embedded.uninstaller });

    EXPECT_FALSE (outcome.succeeded);
    EXPECT_EQ (applicationFile().loadFileAsString(), "application 1") << "not a mix of the two versions";
    EXPECT_EQ (places.standaloneFolder.getChildFile ("zz-helper.bin").loadFileAsString(), "helper 1");
    EXPECT_EQ (recordOnDisk().record.application.size(), 2u + (size_t) launcherIconCount());
}

TEST_F (EngineFixture, AReinstallKeepsTheUsersFilesInsideTheInstalledFolders)
{
    ZipWriter application;
    application.add ({ Product::applicationFileName(), ZipWriter::block ("application"), 0100755 })
               .file ("Presets/Factory/one.preset", "factory");
    const auto archive = application.build();
    const auto embedded = InstallerPayloads::embedded();
    const InstallerPayloads payloads { embedded.plugin, { archive.getData(), archive.getSize() }, embedded.uninstaller };
    ASSERT_TRUE (InstallerEngine::install (places, payloads).succeeded);

    const auto usersPreset = places.standaloneFolder.getChildFile ("Presets/Factory/mine.preset");
    const auto usersFolder = places.standaloneFolder.getChildFile ("Presets/User/a.preset");
    ASSERT_TRUE (usersPreset.replaceWithText ("mine"));
    ASSERT_TRUE (usersFolder.create() && usersFolder.replaceWithText ("also mine"));

    EXPECT_TRUE (InstallerEngine::install (places, payloads).succeeded);
    EXPECT_EQ (usersPreset.loadFileAsString(), "mine");
    EXPECT_EQ (usersFolder.loadFileAsString(), "also mine");
    EXPECT_EQ (places.standaloneFolder.getChildFile ("Presets/Factory/one.preset").loadFileAsString(), "factory");

    // The uninstall removes only what the record lists: run by an installer of this
    // application, whose roots the record may name.
    EXPECT_TRUE (InstallerEngine::uninstall (places, payloads).succeeded);
    EXPECT_EQ (usersPreset.loadFileAsString(), "mine");
    EXPECT_FALSE (places.standaloneFolder.getChildFile ("Presets/Factory/one.preset").exists());
}
