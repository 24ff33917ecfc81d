#include "OrvaneInstallerApplication.h"

#include "ApplicationInfo.h"
#include "ModeSelection.h"
#include "../platform/Platform.h"

const juce::String OrvaneInstallerApplication::getApplicationName()     { return ApplicationInfo::name; }
const juce::String OrvaneInstallerApplication::getApplicationVersion()  { return ApplicationInfo::version; }
bool OrvaneInstallerApplication::moreThanOneInstanceAllowed()           { return false; }

void OrvaneInstallerApplication::initialise (const juce::String& commandLine)
{
    repaintPump = Platform::createRepaintPump();
    mainWindow = std::make_unique<InstallerWindow> (getApplicationName(), isUninstallCommandLine (commandLine));
}

void OrvaneInstallerApplication::shutdown()
{
    mainWindow = nullptr;
    repaintPump = nullptr;
}

void OrvaneInstallerApplication::anotherInstanceStarted (const juce::String&)
{
}

void OrvaneInstallerApplication::systemRequestedQuit()
{
    quit();
}
