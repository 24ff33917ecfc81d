#include "EngineFixture.h"

TEST_F (EngineFixture, FinishAfterInstallStartsTheApplicationOnlyWhenAsked)
{
    placeStandInApplication();

    EXPECT_FALSE (InstallerEngine::finishInstall (false, places.standaloneFolder));
    juce::Thread::sleep (1000);
    EXPECT_FALSE (startedMarker().exists());

    EXPECT_TRUE (InstallerEngine::finishInstall (true, places.standaloneFolder));
    EXPECT_TRUE (waitFor ([this] { return startedMarker().existsAsFile(); }, 10000));

    Platform::stopRunningApplication (applicationFile());
}

TEST_F (EngineFixture, FinishAfterInstallWithoutTheApplicationStartsNothing)
{
    // Started anyway, a folder of the application's name would open in Windows' Explorer.
    ASSERT_TRUE (applicationFile().createDirectory());

    EXPECT_FALSE (InstallerEngine::finishInstall (true, places.standaloneFolder)) << "a folder of the application's name";
    EXPECT_FALSE (InstallerEngine::finishInstall (true, root.getChildFile ("missing"))) << "a missing standalone folder";
}

TEST_F (EngineFixture, FinishAfterUninstallRemovesTheStandaloneFolderAboutASecondLater)
{
    ASSERT_TRUE (install().succeeded);

    InstallerEngine::finishUninstall (places.standaloneFolder);

    EXPECT_TRUE (uninstallerFile().existsAsFile()) << "not at once";
    EXPECT_TRUE (waitFor ([this] { return ! places.standaloneFolder.exists(); }, 5000));
    EXPECT_TRUE (places.standaloneFolder.getParentDirectory().isDirectory());
}
