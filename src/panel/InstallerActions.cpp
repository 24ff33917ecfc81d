#include "InstallerComponent.h"

void InstallerComponent::performInstall()
{
}

void InstallerComponent::performUninstall()
{
}

void InstallerComponent::performFinish()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

void InstallerComponent::chooseVst3Folder()
{
    auto chooser = std::make_shared<juce::FileChooser> ("Select VST3 Install Folder",
                                                        juce::File (vst3PathEditor.getText()),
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

void InstallerComponent::showFinishedLayout()
{
    for (auto* c : pathRowComponents())
        c->setVisible (false);

    launchToggle.setVisible (true);
}
