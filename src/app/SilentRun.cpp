#include "SilentRun.h"

#include "../product/Product.h"

#include <iostream>

namespace SilentRun
{

namespace
{
    void report (const juce::String& text, const juce::File& log)
    {
        std::cout << text << std::endl;

        if (log != juce::File())
            log.appendText (text + "\n", false, false, "\n");
    }

    juce::File logFileOf (const SilentOptions& options)
    {
        return options.logFile.isNotEmpty() ? juce::File (options.logFile) : juce::File();
    }
}

ExitCode exitCodeFor (const ProcedureOutcome& outcome)
{
    if (outcome.succeeded)
        return succeeded;

    switch (outcome.failureKind)
    {
        case FailureKind::damagedInstaller:     return damagedInstaller;
        case FailureKind::accessDenied:         return accessDenied;
        case FailureKind::writeFailed:          return writeFailed;
        case FailureKind::registrationFailed:   return registrationFailed;
        case FailureKind::fileInUse:            return fileInUse;
        case FailureKind::newerInstalled:       return newerInstalled;
        case FailureKind::unspecified:          break;
    }

    return failed;
}

ExitCode refuse (const SilentOptions& options)
{
    report ("Error: Another " + Product::name() + " installer or uninstaller is running. Nothing was changed.", logFileOf (options));
    return alreadyRunning;
}

ExitCode run (const SilentOptions& options)
{
    const auto log = logFileOf (options);

    // A log that cannot be written would leave the administrator without the outcome, so
    // nothing is done at all; the reason still reaches stdout.
    if (log != juce::File() && ! log.appendText ({}))
    {
        report ("Error: Cannot write the log file \"" + options.logFile + "\". Nothing was changed.", {});
        return badCommandLine;
    }

    if (options.error.isNotEmpty())
    {
        report ("Error: " + options.error + " Nothing was changed.", log);
        return badCommandLine;
    }

    const auto places = InstallPlaces::ofThisProgram (options.vst3Folder.isNotEmpty() ? juce::File (options.vst3Folder)
                                                                                      : InstallerEngine::initialVst3Folder());

    if (! options.uninstall)
    {
        InstallOptions installOptions;
        installOptions.allowDowngrade = options.allowDowngrade;
        const auto outcome = InstallerEngine::install (places, InstallerPayloads::embedded(), ProcedureProgress::ignored(), installOptions);
        report (outcome.message, log);
        return exitCodeFor (outcome);
    }

    const auto outcome = InstallerEngine::uninstall (places, InstallerPayloads::embedded());

    if (outcome.succeeded)
        InstallerEngine::finishUninstall (outcome.applicationFolder);

    report (outcome.message, log);
    return exitCodeFor (outcome);
}

} // namespace SilentRun
