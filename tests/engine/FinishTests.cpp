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

// The finish after an uninstall runs in a program of its own: see CleanUpTests.cpp.
