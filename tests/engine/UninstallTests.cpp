#include "EngineFixture.h"

TEST_F (EngineFixture, UninstallRemovesWhatTheInstallMadeAndThenTheRunningProgram)
{
    ASSERT_TRUE (install().succeeded);

    const auto outcome = uninstall();

    EXPECT_TRUE (outcome.succeeded);
    EXPECT_EQ (outcome.message, "Uninstall Successful!");
    EXPECT_FALSE (pluginFile().exists());
    EXPECT_FALSE (applicationFile().exists());
    EXPECT_FALSE (desktopShortcut().exists());
    EXPECT_FALSE (places.startMenuFolder.exists());
    EXPECT_EQ (Platform::recordedVst3Folder(), juce::File());

    // The finish action removes the folder with the uninstaller in it.
    EXPECT_TRUE (uninstallerFile().existsAsFile());
    EXPECT_TRUE (places.vst3Folder.isDirectory());

    // The running program goes about a second later.
    EXPECT_TRUE (places.runningExecutable.existsAsFile());
    EXPECT_TRUE (waitFor ([this] { return ! places.runningExecutable.exists(); }));
    EXPECT_TRUE (places.runningExecutable.getParentDirectory().isDirectory());
}

TEST_F (EngineFixture, UninstallOfNothingSucceeds)
{
    const auto outcome = uninstall();

    EXPECT_TRUE (outcome.succeeded);
    EXPECT_EQ (outcome.message, "Uninstall Successful!");
}

TEST_F (EngineFixture, UninstallAlsoRemovesThePluginFromTheFolderChosenAtInstall)
{
    const auto defaultVst3Folder = places.vst3Folder;
    places.vst3Folder = root.getChildFile ("My Plug-ins");
    ASSERT_TRUE (install().succeeded);

    // The uninstaller's panel always shows the default folder.
    places.vst3Folder = defaultVst3Folder;
    EXPECT_TRUE (uninstall().succeeded);
    EXPECT_FALSE (root.getChildFile ("My Plug-ins").getChildFile ("Orvane Pluvex.vst3").exists());
    EXPECT_TRUE (root.getChildFile ("My Plug-ins").isDirectory());
}

TEST_F (EngineFixture, UninstallKeepsOtherShortcutsInTheVendorsMenuFolder)
{
    ASSERT_TRUE (install().succeeded);
    const auto otherShortcut = places.startMenuFolder.getChildFile ("Other Product" + startMenuShortcut().getFileExtension());
    ASSERT_TRUE (otherShortcut.replaceWithText ("another product's shortcut"));
    const auto otherDesktopFile = places.desktopFolder.getChildFile ("notes.txt");
    ASSERT_TRUE (otherDesktopFile.replaceWithText ("the user's notes"));

    EXPECT_TRUE (uninstall().succeeded);
    EXPECT_FALSE (startMenuShortcut().exists());
    EXPECT_TRUE (otherShortcut.existsAsFile());
    EXPECT_TRUE (otherDesktopFile.existsAsFile());
}

TEST_F (EngineFixture, UninstallEndsTheRunningApplicationFirst)
{
    ASSERT_TRUE (install().succeeded);
    const auto application = startStandInApplication();
    ASSERT_TRUE (application->isRunning());

    const auto started = juce::Time::getMillisecondCounter();
    const auto outcome = uninstall();

    EXPECT_TRUE (outcome.succeeded) << outcome.message;
    EXPECT_FALSE (applicationFile().exists());
    EXPECT_TRUE (waitFor ([&application] { return ! application->isRunning(); }, 2000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u);
}

TEST_F (EngineFixture, UninstallThatCannotDeleteAFileFailsAndCanBeRetried)
{
    ASSERT_TRUE (install().succeeded);

    {
        const auto blocker = TestEnvironment::preventDeletion (pluginBinary());
        const auto outcome = uninstall();

        EXPECT_FALSE (outcome.succeeded);
        EXPECT_TRUE (outcome.message.startsWith ("Error: Could not remove"));
        EXPECT_TRUE (pluginBinary().existsAsFile());

        // Everything needed to try again stays, and nothing is scheduled for deletion.
        EXPECT_TRUE (desktopShortcut().existsAsFile());
        EXPECT_TRUE (startMenuShortcut().existsAsFile());
        EXPECT_EQ (Platform::recordedVst3Folder(), places.vst3Folder);
        EXPECT_TRUE (uninstallerFile().existsAsFile());
        juce::Thread::sleep (2500);
        EXPECT_TRUE (places.runningExecutable.existsAsFile());
    }

    const auto retry = uninstall();

    EXPECT_TRUE (retry.succeeded) << retry.message;
    EXPECT_FALSE (pluginFile().exists());
    EXPECT_FALSE (desktopShortcut().exists());
    EXPECT_EQ (Platform::recordedVst3Folder(), juce::File());
}
