#include <gtest/gtest.h>

#include <engine/InstallerEngine.h>
#include <panel/InstallerComponent.h>
#include <platform/Platform.h>
#include <product/Product.h>

#include "../support/PanelControls.h"

namespace
{
    /** Runs the real install into the default folders, which the test environment keeps in
        a scratch home (Linux) or a fresh Wine prefix (Windows), and clears them afterwards.
    */
    class PanelActions  : public testing::Test
    {
    protected:
        void TearDown() override
        {
            juce::File (Platform::defaultVst3Folder()).getChildFile (Product::pluginFileName()).deleteRecursively();
            juce::File (Platform::defaultStandaloneFolder()).deleteRecursively();
            Platform::desktopFolder().getChildFile (Platform::shortcutFileName()).deleteFile();
            Platform::startMenuFolder().deleteRecursively();
            Platform::removeUninstallEntry();
        }

        void clickMainButton()   { controls.actionButton().onClick(); }

        juce::uint32 statusColour()   { return controls.statusLabel().findColour (juce::Label::textColourId).getARGB(); }

        InstallerComponent panel { false };
        PanelControls controls { panel };
    };
}

TEST_F (PanelActions, FailedInstallShowsRedAndTheButtonInstallsAgain)
{
    // A file where the VST3 folder should be: nothing can be written below it.
    const juce::File vst3Folder (Platform::defaultVst3Folder());
    const auto plugin = vst3Folder.getChildFile (Product::pluginFileName());
    vst3Folder.deleteRecursively();
    ASSERT_TRUE (vst3Folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (vst3Folder.replaceWithText ("not a folder"));

    clickMainButton();

    EXPECT_EQ (controls.statusLabel().getText(), "Failed to write files. (Run as Administrator?)");
    EXPECT_EQ (statusColour(), 0xffff0000u);
    EXPECT_EQ (controls.actionButton().getButtonText(), "Install Orvane Pluvex");
    EXPECT_TRUE (controls.vst3PathEditor().isVisible());
    EXPECT_FALSE (controls.launchToggle().isVisible());

    ASSERT_TRUE (vst3Folder.deleteFile());
    clickMainButton();

    EXPECT_EQ (controls.statusLabel().getText(), "Installation Successful!");
    EXPECT_EQ (statusColour(), 0xff008000u);
    EXPECT_TRUE (plugin.exists());
}

TEST_F (PanelActions, SuccessfulInstallLeavesTheFinishedLayout)
{
    clickMainButton();

    EXPECT_EQ (controls.statusLabel().getText(), "Installation Successful!");
    EXPECT_EQ (statusColour(), 0xff008000u);
    EXPECT_EQ (controls.actionButton().getButtonText(), "Finish");
    EXPECT_EQ (controls.visibleControlNames(), juce::StringArray ({ "closeButton", "actionButton", "statusLabel", "launchToggle" }));

    // The toggle, now shown, switches with a click.
    controls.launchToggle().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_FALSE (controls.launchToggle().getToggleState());
}
