#include "EngineFixture.h"

TEST_F (EngineFixture, FiftyInstallsAndUninstallsLeaveNothingBehind)
{
    const auto downloads = places.runningExecutable.getParentDirectory();
    int handlesAfterFirstCycle = 0;

    for (int cycle = 1; cycle <= 50; ++cycle)
    {
        // Each cycle runs a fresh downloaded copy, which an uninstall never deletes.
        places.runningExecutable = downloads.getChildFile ("installer-" + juce::String (cycle) + ".exe");
        ASSERT_TRUE (places.runningExecutable.replaceWithText ("installer " + juce::String (cycle)));

        ASSERT_TRUE (install().succeeded) << "cycle " << cycle;
        const auto outcome = uninstall();
        ASSERT_TRUE (outcome.succeeded) << "cycle " << cycle << ": " << outcome.message;

        ASSERT_EQ (places.vst3Folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "cycle " << cycle;
        ASSERT_EQ (places.standaloneFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "cycle " << cycle;
        ASSERT_FALSE (desktopShortcut().exists());
        ASSERT_FALSE (places.startMenuFolder.exists());
        ASSERT_EQ (Platform::recordedVst3Folder(), juce::File());

        if (cycle == 1)
            handlesAfterFirstCycle = TestEnvironment::openHandleCount();
    }

    EXPECT_LE (TestEnvironment::openHandleCount(), handlesAfterFirstCycle + 5) << "handles leak";
    EXPECT_EQ (downloads.getNumberOfChildFiles (juce::File::findFiles, "installer-*"), 50)
        << "a downloaded copy that ran an uninstall keeps its file";
    EXPECT_EQ (places.desktopFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (EngineFixture, InstallWhileTheApplicationRunsNeverReportsAHalfReplacedApplication)
{
    const auto application = startStandInApplication();
    juce::MemoryBlock runningProgram;
    applicationFile().loadFileAsData (runningProgram);

    const auto outcome = install();

    // Linux replaces a running program's file; Windows refuses. Either way the file is whole
    // and the status says which happened.
    juce::MemoryBlock afterwards;
    applicationFile().loadFileAsData (afterwards);

    if (outcome.succeeded)
    {
        EXPECT_EQ (afterwards, expectedContent (InstallerPayloads::embedded().standalone));
    }
    else
    {
        EXPECT_EQ (outcome.message, "Failed to write files. (Run as Administrator?)");
        EXPECT_EQ (afterwards, runningProgram) << "the running application's file is left whole";
    }

    EXPECT_TRUE (application->isRunning()) << "the running application is not disturbed";
    EXPECT_EQ (places.standaloneFolder.getChildFile (applicationFile().getFileName() + ".partial").exists(), false);
    Platform::stopRunningApplication (applicationFile());
}
