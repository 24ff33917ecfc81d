#include "EngineFixture.h"
#include "../support/ZipWriter.h"

#include <engine/CarriedUninstaller.h>

namespace
{
    /** A copy of an embedded archive with one change, for the damaged-installer cases. */
    struct AlteredArchive
    {
        AlteredArchive (const Payload& original, std::function<void (juce::MemoryBlock&)> change)
            : bytes (original.data, original.size)
        {
            change (bytes);
        }

        Payload get() const   { return { bytes.getData(), bytes.getSize() }; }

        juce::MemoryBlock bytes;
    };

    /** Where the central directory records the archive's largest file (its program). */
    size_t centralDirectoryOffset (const juce::MemoryBlock& archive)
    {
        const auto* bytes = static_cast<const juce::uint8*> (archive.getData());
        const auto* end = bytes + archive.getSize() - 22;
        size_t best = juce::ByteOrder::littleEndianInt (end + 16);

        for (auto offset = best; offset + 46 <= archive.getSize() && juce::ByteOrder::littleEndianInt (bytes + offset) == 0x02014b50;
             offset += 46u + juce::ByteOrder::littleEndianShort (bytes + offset + 28) + juce::ByteOrder::littleEndianShort (bytes + offset + 30)
                          + juce::ByteOrder::littleEndianShort (bytes + offset + 32))
        {
            if (juce::ByteOrder::littleEndianInt (bytes + offset + 24) > juce::ByteOrder::littleEndianInt (bytes + best + 24))
                best = offset;
        }

        return best;
    }

    void expectNothingUnderTheRealNames (const juce::File& folder)
    {
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            ADD_FAILURE() << "left behind: " << file.getFullPathName();
    }
}

//==============================================================================
TEST_F (EngineFixture, InstallPutsEveryPieceInPlace)
{
    const auto payloads = defaultProduct();
    const auto outcome = install();

    EXPECT_TRUE (outcome.succeeded);
    EXPECT_EQ (outcome.message, "Installation Successful!");

    EXPECT_EQ (contentOf (pluginBinary()), expectedContent (payloads.archiveOf (PayloadKind::vst3)));
    EXPECT_EQ (contentOf (applicationFile()), expectedContent (payloads.archiveOf (PayloadKind::standalone)));
    EXPECT_EQ (contentOf (uninstallerFile()), uninstallerProgram());
    EXPECT_TRUE (TestEnvironment::isExecutable (applicationFile()));
    EXPECT_TRUE (TestEnvironment::isExecutable (uninstallerFile()));

    EXPECT_EQ (Platform::recordedVst3Folder(), places.vst3Folder);
    EXPECT_TRUE (desktopShortcut().existsAsFile());
    EXPECT_TRUE (startMenuShortcut().existsAsFile());

    // Only the finished files and the record remain: nothing temporary is left beside them.
    EXPECT_EQ (places.vst3Folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (places.standaloneFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3 + launcherIconCount());
    EXPECT_TRUE (recordFile().existsAsFile());
}

TEST_F (EngineFixture, InstallOverAnInstallationReplacesEverything)
{
    ASSERT_TRUE (install().succeeded);

    ASSERT_TRUE (pluginBinary().replaceWithText ("old plug-in"));
    ASSERT_TRUE (applicationFile().replaceWithText ("old application"));
    ASSERT_TRUE (uninstallerFile().replaceWithText ("old uninstaller"));
    ASSERT_TRUE (desktopShortcut().deleteFile());

    const auto outcome = install();

    EXPECT_TRUE (outcome.succeeded);
    EXPECT_EQ (contentOf (pluginBinary()), expectedContent (defaultProduct().archiveOf (PayloadKind::vst3)));
    EXPECT_EQ (contentOf (applicationFile()), expectedContent (defaultProduct().archiveOf (PayloadKind::standalone)));
    EXPECT_EQ (contentOf (uninstallerFile()), uninstallerProgram());
    EXPECT_TRUE (desktopShortcut().existsAsFile());
}

TEST_F (EngineFixture, InstallRunFromWhereTheUninstallerLiesPutsTheUninstallerThere)
{
    // An earlier uninstaller was a whole copy of its installer, and could be run to install.
    ASSERT_TRUE (install().succeeded);
    ASSERT_TRUE (places.runningExecutable.copyFileTo (uninstallerFile()));
    places.runningExecutable = uninstallerFile();

    EXPECT_TRUE (install().succeeded);
    EXPECT_EQ (contentOf (uninstallerFile()), uninstallerProgram());
}

TEST_F (EngineFixture, InstallIntoAnEmptyFolderNamedLikeThePlugin)
{
    ASSERT_TRUE (pluginFile().createDirectory());

    EXPECT_TRUE (install().succeeded);
    EXPECT_TRUE (pluginBinary().existsAsFile());
}

//==============================================================================
TEST_F (EngineFixture, InstallWithoutAPayloadTouchesNothing)
{
    const auto embedded = defaultProduct();

    const auto plugin = embedded.archiveOf (PayloadKind::vst3);
    const auto application = embedded.archiveOf (PayloadKind::standalone);

    for (const auto& payloads : { productOf ({}, application, embedded.uninstaller),
                                  productOf (plugin, {}, embedded.uninstaller),
                                  productOf (plugin, application, {}),
                                  InstallerPayloads { {}, embedded.uninstaller } })
    {
        const auto outcome = InstallerEngine::install (places, payloads);

        EXPECT_FALSE (outcome.succeeded);
        EXPECT_EQ (outcome.message, "Error: Payload not found in installer!");
        EXPECT_FALSE (places.vst3Folder.exists());
        EXPECT_FALSE (places.standaloneFolder.exists());
    }
}

TEST_F (EngineFixture, ADamagedCarriedUninstallerLeavesNothing)
{
    const auto embedded = defaultProduct();
    const auto carried = CarriedUninstaller::read (embedded.uninstaller);
    ASSERT_TRUE (carried.has_value());

    // A byte of each part: the picture is checked by its CRC-32 like the deflated parts.
    for (const auto& part : carried->parts())
    {
        const auto data = entryDataOf (embedded.uninstaller, part);
        ASSERT_TRUE (data.has_value());

        juce::MemoryBlock damaged (embedded.uninstaller.data, embedded.uninstaller.size);
        const auto at = data->getStart() + data->getLength() / 2;
        damaged[at] = (char) (damaged[at] ^ 0x10);

        const auto outcome = InstallerEngine::install (places, productOf (embedded.archiveOf (PayloadKind::vst3), embedded.archiveOf (PayloadKind::standalone),
                                                                  { damaged.getData(), damaged.getSize() }));

        EXPECT_EQ (outcome.failureKind, FailureKind::damagedInstaller) << part.name;
        EXPECT_EQ (outcome.message, "Error: The installer is damaged. Please download it again.") << part.name;
        EXPECT_TRUE (snapshotOf (places.vst3Folder).empty()) << part.name;
        EXPECT_TRUE (snapshotOf (places.standaloneFolder).empty()) << part.name;
    }
}

TEST_F (EngineFixture, InstallOverAReadOnlyApplicationIsDeniedBeforeAnythingIsExtracted)
{
    ASSERT_TRUE (places.standaloneFolder.createDirectory());
    ASSERT_TRUE (applicationFile().replaceWithText ("installed earlier"));
    ASSERT_TRUE (applicationFile().setReadOnly (true));

    const auto outcome = install();
    applicationFile().setReadOnly (false);

    EXPECT_FALSE (outcome.succeeded);
    EXPECT_EQ (outcome.message, "Error: Access Denied. Please run as Administrator.");
    EXPECT_FALSE (pluginFile().exists());
    EXPECT_EQ (applicationFile().loadFileAsString(), "installed earlier");
    EXPECT_TRUE (places.vst3Folder.isDirectory()) << "folders made before the test stay";
}

TEST_F (EngineFixture, InstallOverABundleItDidNotInstallKeepsTheFilesItDoesNotKnow)
{
    // No install of the product wrote this file: it may be the user's, so it goes into the new bundle.
    const auto stray = pluginFile().getChildFile ("Contents").getChildFile ("old.txt");
    ASSERT_TRUE (stray.create());
    ASSERT_TRUE (stray.replaceWithText ("someone's"));

    const auto outcome = install();
    EXPECT_EQ (stray.loadFileAsString(), "someone's");
    EXPECT_EQ (places.vst3Folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A single-file plug-in has no room for it: then the folder stays and the install stops.
    if (pluginBinary() == pluginFile())
    {
        EXPECT_FALSE (outcome.succeeded);
        EXPECT_FALSE (applicationFile().exists());
    }
    else
    {
        EXPECT_TRUE (outcome.succeeded);
        EXPECT_TRUE (pluginBinary().existsAsFile());
    }
}

TEST_F (EngineFixture, InstallThatCannotWriteThePlugInPutsNothingInPlace)
{
    // A file where the VST3 folder should be: nothing can be written below it.
    ASSERT_TRUE (places.vst3Folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (places.vst3Folder.replaceWithText ("not a folder"));

    const auto outcome = install();

    EXPECT_FALSE (outcome.succeeded);
    EXPECT_EQ (outcome.message, "Failed to write files. (Run as Administrator?)");
    EXPECT_EQ (places.vst3Folder.loadFileAsString(), "not a folder");
    expectNothingUnderTheRealNames (places.standaloneFolder);
    EXPECT_EQ (Platform::recordedVst3Folder(), juce::File());
}

TEST_F (EngineFixture, InstallOfADamagedPayloadSaysSoAndLeavesNoFile)
{
    const auto plugin = defaultProduct().archiveOf (PayloadKind::vst3);

    const AlteredArchive damaged[] = {
        // A flipped bit in the compressed data of the program, which fills most of the archive.
        { plugin, [] (juce::MemoryBlock& b) { b[b.getSize() / 2] = (char) (b[b.getSize() / 2] ^ 0x10); } },
        // Intact data, but the recorded CRC-32 differs.
        { plugin, [] (juce::MemoryBlock& b) { b[centralDirectoryOffset (b) + 16] ^= 0x01; } },
        // Intact data, but the recorded size differs.
        { plugin, [] (juce::MemoryBlock& b) { b[centralDirectoryOffset (b) + 24] ^= 0x01; } },
        // Cut short.
        { plugin, [] (juce::MemoryBlock& b) { b.setSize (b.getSize() / 2); } },
        // Not an archive at all.
        { plugin, [] (juce::MemoryBlock& b) { b.fillWith (0x55); } },
    };

    for (const auto& archive : damaged)
    {
        const auto embedded = defaultProduct();
        const auto outcome = InstallerEngine::install (places, productOf (archive.get(), embedded.archiveOf (PayloadKind::standalone), embedded.uninstaller));

        EXPECT_FALSE (outcome.succeeded);
        EXPECT_EQ (outcome.message, "Error: The installer is damaged. Please download it again.");
        expectNothingUnderTheRealNames (places.vst3Folder);
        expectNothingUnderTheRealNames (places.standaloneFolder);
    }
}

TEST_F (EngineFixture, InstallFailsWhenTheUninstallerCannotBePutInPlace)
{
    // A folder of the user's under the uninstaller's name: it is not the product's to replace.
    const auto usersFile = uninstallerFile().getChildFile ("notes.txt");
    ASSERT_TRUE (usersFile.create());

    const auto outcome = install();

    EXPECT_FALSE (outcome.succeeded);
    EXPECT_EQ (outcome.message, "Error: Could not register the uninstaller. (Run as Administrator?)");
    EXPECT_EQ (outcome.failureKind, FailureKind::registrationFailed);
    EXPECT_TRUE (usersFile.existsAsFile());
    EXPECT_FALSE (applicationFile().exists()) << "nothing of an install that could not be removed again";
    EXPECT_FALSE (pluginFile().exists());
    EXPECT_EQ (Platform::recordedVst3Folder(), juce::File()) << "no entry for an installation without its uninstaller";
}

TEST_F (EngineFixture, InstallSucceedsWhenAShortcutCannotBeSaved)
{
    ASSERT_TRUE (places.desktopFolder.deleteRecursively());

    const auto outcome = install();

    EXPECT_TRUE (outcome.succeeded);
    EXPECT_FALSE (desktopShortcut().exists());
    EXPECT_TRUE (startMenuShortcut().existsAsFile());
}

class FullDisk  : public EngineFixture,
                 public testing::WithParamInterface<juce::int64> {};

TEST_P (FullDisk, InstallFailsAndLeavesNoHalfFile)
{
    // Every file stops growing at the limit, as on a disk that is full.
    const auto fullDisk = TestEnvironment::limitFileSize (GetParam());

    if (fullDisk == nullptr)
        GTEST_SKIP() << "no limit of " << GetParam() << " bytes on the size of the files this process writes";

    {
        // Larger than the stream's buffer, so that the write itself reports what happened.
        const juce::MemoryBlock block ((size_t) std::max (GetParam() + 1, juce::int64 { 1 << 16 }), true);
        juce::FileOutputStream probe (root.getChildFile ("probe"));
        ASSERT_TRUE (probe.openedOk());
        ASSERT_FALSE (probe.write (block.getData(), block.getSize())) << "the limit holds";
    }

    const auto outcome = install();

    EXPECT_FALSE (outcome.succeeded);
    EXPECT_EQ (outcome.message, "Failed to write files. (Run as Administrator?)");
    // The install is all or nothing: a plug-in that would fit is not left on its own either.
    expectNothingUnderTheRealNames (places.vst3Folder);
    expectNothingUnderTheRealNames (places.standaloneFolder);
}

// Below the plug-in's size, and above it but below the application's. On Windows the second
// runs as its own test, started under that limit by tests/support/wine-run.
INSTANTIATE_TEST_SUITE_P (Limits, FullDisk, testing::Values (juce::int64 { 4096 }, juce::int64 { 1 << 20 }),
                          [] (const auto& testInfo) { return "Limit" + std::to_string (testInfo.param); });

TEST_F (EngineFixture, InstallRefusesArchivesWithOtherRootsBeforeWritingAnything)
{
    const auto application = ZipWriter().add ({ Product::applicationFileName(), ZipWriter::block ("application"), 0100755 }).build();
    const auto plugin = ZipWriter().file ("Orvane Pluvex.vst3/Contents/binary", "plug-in").build();

    const struct { const char* what; juce::MemoryBlock plugin, application; } cases[] {
        { "a second root beside the plug-in",  ZipWriter().file ("Orvane Pluvex.vst3", "plug-in").file ("readme.txt", "x").build(), application },
        { "a plug-in of another name",         ZipWriter().file ("Other.vst3/Contents/binary", "x").build(), application },
        { "no application file",               plugin, ZipWriter().file ("lib/helper.so", "x").build() },
        { "the application as a folder",       plugin, ZipWriter().file (Product::applicationFileName() + "/x", "x").build() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto outcome = InstallerEngine::install (places, productOf ({ c.plugin.getData(), c.plugin.getSize() },
                                                                          { c.application.getData(), c.application.getSize() },
                                                                          defaultProduct().uninstaller));

        EXPECT_EQ (outcome.message, "Error: The installer is damaged. Please download it again.");
        expectNothingUnderTheRealNames (places.vst3Folder);
        expectNothingUnderTheRealNames (places.standaloneFolder);
    }

    // The same archives with the expected roots install.
    EXPECT_TRUE (InstallerEngine::install (places, productOf ({ plugin.getData(), plugin.getSize() },
                                                              { application.getData(), application.getSize() },
                                                              defaultProduct().uninstaller)).succeeded);
}
