#include "InstallerComponent.h"

#include "../engine/InstallerEngine.h"
#include "../platform/Platform.h"

namespace
{
    // Both folders exist only as the editors' texts; a text that is not an absolute path
    // (which the read-only editors never hold) is not treated as a folder at all.
    juce::File folderFrom (const juce::TextEditor& editor)
    {
        const auto text = editor.getText();
        return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
    }
}

InstallPlaces InstallerComponent::installPlaces() const
{
    return { folderFrom (vst3PathEditor),
             folderFrom (standalonePathEditor),
             Platform::desktopFolder(),
             Platform::startMenuFolder(),
             juce::File::getSpecialLocation (juce::File::currentExecutableFile) };
}

void InstallerComponent::performInstall()
{
    const auto outcome = InstallerEngine::install (installPlaces(), InstallerPayloads::embedded());

    if (! outcome.succeeded)
    {
        showStatus (outcome.message, juce::Colours::red);
        return;
    }

    showStatus (outcome.message, juce::Colours::green);
    isFinished = true;
    actionButton.setButtonText ("Finish");
    showFinishedLayout (true);
}

void InstallerComponent::performUninstall()
{
    const auto outcome = InstallerEngine::uninstall (installPlaces());

    if (! outcome.succeeded)
    {
        // Nothing is finished: the button stays and runs the uninstall again.
        showStatus (outcome.message, juce::Colours::red);
        return;
    }

    showStatus (outcome.message, juce::Colours::green);
    isFinished = true;
    actionButton.setButtonText ("Finish");
    showFinishedLayout (false);
}

void InstallerComponent::performFinish()
{
    if (isUninstaller)
        InstallerEngine::finishUninstall (folderFrom (standalonePathEditor));
    else
        InstallerEngine::finishInstall (launchToggle.getToggleState(), folderFrom (standalonePathEditor));

    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

void InstallerComponent::chooseVst3Folder()
{
    auto chooser = std::make_shared<juce::FileChooser> ("Select VST3 Install Folder",
                                                        folderFrom (vst3PathEditor),
                                                        juce::String(), true, false, nullptr);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [panel = SafePointer<InstallerComponent> (this), chooser] (const juce::FileChooser& fc)
                          {
                              // The dialog can outlive the panel when the application quits meanwhile.
                              if (panel != nullptr && fc.getResult().exists())
                                  panel->vst3PathEditor.setText (fc.getResult().getFullPathName(), false);
                          });
}

void InstallerComponent::showStatus (const juce::String& message, juce::Colour colour)
{
    statusLabel.setText (message, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, colour);
}

void InstallerComponent::showFinishedLayout (bool showLaunchToggle)
{
    for (auto* c : pathRowComponents())
        c->setVisible (false);

    launchToggle.setVisible (showLaunchToggle);
}
