#include "OrvaneInstallerApplication.h"

#include "ModeSelection.h"
#include "SilentRun.h"
#include "../platform/Platform.h"
#include "../product/Product.h"

const juce::String OrvaneInstallerApplication::getApplicationName()     { return Product::installerTitle(); }
const juce::String OrvaneInstallerApplication::getApplicationVersion()  { return Product::version(); }

bool OrvaneInstallerApplication::moreThanOneInstanceAllowed()
{
    // The framework's own check is one lock for every user of the machine, which any of them
    // can hold or break: initialise takes a lock of this user's instead.
    return true;
}

void OrvaneInstallerApplication::initialise (const juce::String& commandLine)
{
    const auto arguments = getCommandLineParameterArray();

    // One lock for the installer and its uninstaller, named after the product so that
    // another product's installer never waits for this one.
    instanceLock = Platform::takeUserLock (Product::fileNameStem() + "-installer");

    if (isSilentCommandLine (arguments))
    {
        const auto options = parseSilentOptions (arguments);
        setApplicationReturnValue (instanceLock != nullptr ? SilentRun::run (options) : SilentRun::refuse (options));
        quit();
        return;
    }

    // Another installer or uninstaller of this user's is open: it is left as it is, and this
    // start ends without a window.
    if (instanceLock == nullptr)
    {
        quit();
        return;
    }

    eventPump = Platform::createEventPump();
    // The installed uninstaller carries no payloads: it can only uninstall.
    const auto uninstallMode = isUninstallCommandLine (commandLine) || Product::isUninstallerProgram();
    mainWindow = std::make_unique<InstallerWindow> (getApplicationName(), uninstallMode);
}

void OrvaneInstallerApplication::shutdown()
{
    // A quit that bypassed systemRequestedQuit (a keyboard break) still lets the procedure finish.
    if (mainWindow != nullptr)
        mainWindow->getInstallerComponent().waitForRunningProcedure();

    mainWindow = nullptr;
    eventPump = nullptr;
    instanceLock = nullptr;
}

void OrvaneInstallerApplication::anotherInstanceStarted (const juce::String&)
{
}

void OrvaneInstallerApplication::systemRequestedQuit()
{
    // Closing the window, the close button, the system's quit and a log-off all come here: an
    // install or uninstall that has started is never left half done, so they wait for it.
    if (mainWindow != nullptr)
        mainWindow->getInstallerComponent().whenIdle ([] { quit(); });
    else
        quit();
}
