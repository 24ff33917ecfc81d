#pragma once

#include "InstallerWindow.h"
#include "../platform/Platform.h"

/** The application object: picks the mode from the command line and owns the window. */
class OrvaneInstallerApplication  : public juce::JUCEApplication
{
public:
    OrvaneInstallerApplication() = default;
    ~OrvaneInstallerApplication() override = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

private:
    std::unique_ptr<InstallerWindow> mainWindow;
    std::unique_ptr<juce::Timer> eventPump;
    std::unique_ptr<Platform::InstanceLock> instanceLock;
};
