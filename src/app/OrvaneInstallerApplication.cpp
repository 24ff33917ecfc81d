#include "OrvaneInstallerApplication.h"

#include "ModeSelection.h"
#include "SilentRun.h"
#include "../platform/Platform.h"
#include "../product/Product.h"

const juce::String OrvaneInstallerApplication::getApplicationName()     { return Product::installerTitle(); }
const juce::String OrvaneInstallerApplication::getApplicationVersion()  { return Product::version(); }

bool OrvaneInstallerApplication::moreThanOneInstanceAllowed()
{
    // The framework refuses a second start before initialise and exits with the return value
    // set by then: a silent run must be able to tell a deployment tool that it did nothing.
    if (isSilentCommandLine (getCommandLineParameterArray()))
        setApplicationReturnValue (SilentRun::alreadyRunning);

    return false;
}

void OrvaneInstallerApplication::initialise (const juce::String& commandLine)
{
    const auto arguments = getCommandLineParameterArray();

    initialised = true;

    if (isSilentCommandLine (arguments))
    {
        setApplicationReturnValue (SilentRun::run (parseSilentOptions (arguments)));
        quit();
        return;
    }

    repaintPump = Platform::createRepaintPump();
    // The installed uninstaller carries no payloads: it can only uninstall.
    const auto uninstallMode = isUninstallCommandLine (commandLine) || Product::isUninstallerProgram();
    mainWindow = std::make_unique<InstallerWindow> (getApplicationName(), uninstallMode);
}

void OrvaneInstallerApplication::shutdown()
{
    // Without initialise the framework has refused this start because another one runs.
    if (! initialised && isSilentCommandLine (getCommandLineParameterArray()))
        SilentRun::refuse (parseSilentOptions (getCommandLineParameterArray()));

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
