/*
 * Checks what the uninstaller removes of itself once it has ended: its own file, its folder and
 * the company's folder, but nothing that belongs to someone else. Most tests install through a
 * downloaded copy of the runner and then run the uninstaller that this leaves behind. The
 * deletions come after that process ends, so the tests poll with waitFor for what must disappear
 * and sleep a fixed time before checking what must stay.
 */
#include "EngineFixture.h"

/*  These run the engine in a program of its own (the runner), because the clean-up waits for
    the program that scheduled it to end.
*/
class CleanUp  : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first, because the paths in places are read on the next line.
        EngineFixture::SetUp();
        downloadedInstaller = places.runningExecutable.getSiblingFile ("Setup Orvane Pluvex" + executableSuffix());
        placeRunner (downloadedInstaller);
    }

    /** Installs through the downloaded copy, which leaves a copy of itself as the uninstaller. */
    void installThroughTheRunner (const juce::File& workingFolder = {})
    {
        ASSERT_EQ (runRunner (downloadedInstaller, "install", {}, workingFolder), 0);
        ASSERT_TRUE (uninstallerFile().existsAsFile());
    }

    juce::File downloadedInstaller;
};

TEST_F (CleanUp, ADownloadedCopyRunWithUninstallDeletesNothingOfItsOwn)
{
    const auto downloads = downloadedInstaller.getParentDirectory();
    // The listing is compared as a whole afterwards, so a stray file left by the clean-up would
    // show as well as a missing one.
    const auto before = downloads.findChildFiles (juce::File::findFilesAndDirectories, false);

    EXPECT_EQ (runRunner (downloadedInstaller, "uninstall finish-uninstall"), 0);
    // Gives a wrongly scheduled deletion time to happen; checked at once, the file would be there
    // either way.
    juce::Thread::sleep (2500);

    EXPECT_TRUE (downloadedInstaller.existsAsFile());
    EXPECT_EQ (downloads.findChildFiles (juce::File::findFilesAndDirectories, false), before);
}

TEST_F (CleanUp, TheInstalledUninstallerAndItsFolderGoSoonAfterItEndsEvenStartedFromThatFolder)
{
    installThroughTheRunner();

    // Started from inside its own folder, as a double-click does, and kept running well past
    // the moment the first attempt used to come.
    const auto uninstaller = startRunner (uninstallerFile(), "uninstall finish-uninstall", 4000, {}, places.standaloneFolder);
    // The application goes during the uninstall itself, while the uninstaller's own file has to
    // wait for its process. The pause below must end while that process still runs, or the check
    // after it would prove nothing.
    EXPECT_TRUE (waitFor ([this] { return ! applicationFile().exists(); }, 10000));
    juce::Thread::sleep (2500);
    EXPECT_TRUE (uninstallerFile().existsAsFile()) << "not while it runs";

    ASSERT_TRUE (uninstaller->waitForProcessToFinish (30000));
    EXPECT_EQ (uninstaller->getExitCode(), 0u);

    // The clock starts only after the process has ended, so the five seconds measure the clean-up
    // alone.
    EXPECT_TRUE (waitFor ([this] { return ! places.standaloneFolder.exists(); }, 5000)) << "gone within a few seconds";
    EXPECT_TRUE (places.standaloneFolder.getParentDirectory().isDirectory());
    EXPECT_TRUE (downloadedInstaller.existsAsFile());
}

TEST_F (CleanUp, TheCompanysFolderGoesWithTheLastOfItsProducts)
{
    // The default place, in the company's folder that the install makes around it.
    places.standaloneFolder = InstallPlaces::defaultStandaloneFolder();
    const auto company = places.standaloneFolder.getParentDirectory();
    const auto otherProduct = company.getChildFile ("Another Product").getChildFile ("Another Product" + executableSuffix());
    // Creates the folders above the file too, so the company's folder is in use before the
    // install.
    ASSERT_TRUE (otherProduct.create());

    installThroughTheRunner();
    EXPECT_EQ (runRunner (uninstallerFile(), "uninstall finish-uninstall"), 0);
    EXPECT_TRUE (waitFor ([this] { return ! places.standaloneFolder.exists(); }, 5000));
    // The product's folder is gone by now; this leaves time for an attempt on the company's
    // folder, which must fail.
    juce::Thread::sleep (1500);
    EXPECT_TRUE (otherProduct.existsAsFile()) << "the company's other product keeps its folder";

    // The same steps again, now without the neighbour, so that only its absence can explain the
    // different outcome.
    ASSERT_TRUE (otherProduct.getParentDirectory().deleteRecursively());
    installThroughTheRunner();
    EXPECT_EQ (runRunner (uninstallerFile(), "uninstall finish-uninstall"), 0);
    EXPECT_TRUE (waitFor ([&company] { return ! company.exists(); }, 5000)) << "nothing else keeps it";
}

TEST_F (CleanUp, APresetInTheInstallationFolderSurvivesUninstallAndFinish)
{
    installThroughTheRunner();
    const auto preset = places.standaloneFolder.getChildFile ("My Preset.xml");
    ASSERT_TRUE (preset.replaceWithText ("<preset/>"));

    EXPECT_EQ (runRunner (uninstallerFile(), "uninstall finish-uninstall"), 0);

    EXPECT_TRUE (waitFor ([this] { return ! uninstallerFile().exists(); }, 5000));
    // The uninstaller's file has just gone; the attempt to remove its folder may still follow, so
    // the listing waits for it.
    juce::Thread::sleep (2000);
    EXPECT_EQ (places.standaloneFolder.findChildFiles (juce::File::findFilesAndDirectories, false),
               juce::Array<juce::File> { preset }) << "the folder stays with just the preset";
}

TEST_F (CleanUp, SystemToolsAreNeverTakenFromTheProgramsFolderOrTheWorkingFolder)
{
    const auto workingFolder = root.getChildFile ("Work");
    // A helper program beside the test executable, copied under the names of the system tools. It
    // runs under any of those names, and its marker then gives away that it was started.
    const auto sleeper = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (sleeperFileName());
    ASSERT_TRUE (workingFolder.createDirectory());

    // Planted programs that leave a marker beside themselves when started.
    const auto plant = [&sleeper] (const juce::File& folder)
    {
        for (const auto& tool : TestEnvironment::systemToolNames())
        {
            ASSERT_TRUE (sleeper.copyFileTo (folder.getChildFile (tool)));
            folder.getChildFile (tool).setExecutePermission (true);
        }
    };

    // A working folder first in the search path, too, where that is how tools are found.
    const auto searchPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // Child processes inherit this environment, so the runner searches the working folder first.
    // The executable suffix tells the systems apart: it is empty where the separator is a colon.
    TestEnvironment::setVariable ("PATH", workingFolder.getFullPathName() + (executableSuffix().isEmpty() ? ":" : ";") + searchPath);

    plant (downloadedInstaller.getParentDirectory());
    plant (workingFolder);
    installThroughTheRunner (workingFolder);
    // Planted after the install, beside the uninstaller that will run from this folder.
    plant (places.standaloneFolder);
    placeStandInApplication();

    juce::ChildProcess application;
    // The uninstall then meets an application that is still running. Waiting for its marker makes
    // sure that it has really started.
    ASSERT_TRUE (application.start (juce::StringArray { applicationFile().getFullPathName(), "60" }, 0));
    ASSERT_TRUE (waitFor ([this] { return startedMarker().existsAsFile(); }));

    EXPECT_EQ (runRunner (uninstallerFile(), "uninstall finish-uninstall", {}, workingFolder), 0);
    EXPECT_TRUE (waitFor ([this] { return ! uninstallerFile().exists(); }, 10000)) << "the real tools did the work";
    TestEnvironment::setVariable ("PATH", searchPath);
    juce::Thread::sleep (1000);

    for (const auto& marker : root.findChildFiles (juce::File::findFiles, true, "*.started"))
        if (marker != startedMarker())
            ADD_FAILURE() << "a planted program ran: " << marker.getFullPathName();
}
