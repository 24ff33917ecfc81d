#pragma once

#include "SilentOptions.h"
#include "../engine/InstallerEngine.h"

/** An install or uninstall without a window, for deployment tools that read the exit code. */
namespace SilentRun
{
    /** The process's exit codes of a silent run. The window's runs always exit with 0. */
    enum ExitCode
    {
        succeeded           = 0,
        failed              = 1,    // a failure of no kind listed here
        badCommandLine      = 2,    // nothing was installed or removed
        damagedInstaller    = 3,
        accessDenied        = 4,
        writeFailed         = 5,
        registrationFailed  = 6,
        fileInUse           = 7,    // a program holds a file that had to go
        alreadyRunning      = 8,    // another installer or uninstaller is open
        newerInstalled      = 9     // a newer version is installed; nothing was changed
    };

    ExitCode exitCodeFor (const ProcedureOutcome& outcome);

    /** Runs what the options ask for, as the panel would with its default folders, prints
        the status line's text to stdout and appends it to the log file if one is given.
    */
    ExitCode run (const SilentOptions& options);

    /** Reports that the run was refused because another installer is open. */
    ExitCode refuse (const SilentOptions& options);
}
