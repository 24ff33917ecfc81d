#include "InstallerWindow.h"

#include "../platform/Platform.h"

InstallerWindow::InstallerWindow (juce::String name, bool isUninstaller)
    : DocumentWindow (name, juce::Colours::transparentBlack, 0, true),
      installerComponent (isUninstaller)
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setOpaque (false);
    setDropShadowEnabled (false);
    setContentNonOwned (&installerComponent, true);
    setResizable (false, false);
    Platform::applyWindowIcon (*this);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

InstallerWindow::~InstallerWindow() = default;

void InstallerWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
