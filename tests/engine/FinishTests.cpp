#include "EngineFixture.h"

TEST_F (EngineFixture, FinishAfterInstallStartsTheApplicationOnlyWhenAsked)
{
    placeStandInApplication();

    InstallerEngine::finishInstall (false, places.standaloneFolder);
    juce::Thread::sleep (1000);
    EXPECT_FALSE (startedMarker().exists());

    InstallerEngine::finishInstall (true, places.standaloneFolder);
    EXPECT_TRUE (waitFor ([this] { return startedMarker().existsAsFile(); }, 10000));

    Platform::stopRunningApplication (applicationFile());
}

TEST_F (EngineFixture, FinishAfterInstallWithoutTheApplicationStartsNothing)
{
    ASSERT_TRUE (places.standaloneFolder.createDirectory());
    ASSERT_TRUE (applicationFile().createDirectory()) << "a folder of that name is no application either";

    InstallerEngine::finishInstall (true, places.standaloneFolder);
    InstallerEngine::finishInstall (true, root.getChildFile ("missing"));
    juce::Thread::sleep (500);
    EXPECT_TRUE (applicationFile().isDirectory());
}

// The finish after an uninstall runs in a program of its own: see CleanUpTests.cpp.
