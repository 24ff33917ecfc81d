#pragma once

#include "InstallPlaces.h"
#include "Payload.h"
#include "ProcedureProgress.h"

/** Why a procedure failed, for callers that act on the kind rather than the text. */
enum class FailureKind
{
    unspecified,
    damagedInstaller,   // a payload is missing or broken
    accessDenied,       // no right to write where the install goes
    writeFailed,        // extracting a file failed
    registrationFailed, // the uninstaller or its entry could not be put in place
    fileInUse           // the uninstall could not delete a file
};

/** How a procedure ended, and the text for the status line. */
struct ProcedureOutcome
{
    bool succeeded = false;
    juce::String message;
    FailureKind failureKind = FailureKind::unspecified;
};

/** The install, uninstall and finish procedures. They take everything they work on as
    arguments and report through their result; the panel shows it.
*/
namespace InstallerEngine
{
    /** Extracts both payloads, copies the uninstaller, registers it and creates the shortcuts.
        `progress` learns how far it is, from whatever thread runs the procedure.
    */
    ProcedureOutcome install (const InstallPlaces& places, const InstallerPayloads& payloads,
                              ProcedureProgress& progress = ProcedureProgress::ignored());

    /** Ends the running application and removes exactly what an install of `payloads` made,
        except the standalone folder, which the finish action removes when it is empty. Run as
        the installed uninstaller, that file is deleted once this process has ended; any other
        copy deletes the installed uninstaller and never its own file.
    */
    ProcedureOutcome uninstall (const InstallPlaces& places, const InstallerPayloads& payloads,
                                ProcedureProgress& progress = ProcedureProgress::ignored());

    /** After an install: starts the installed application if asked to and if it is there.
        Returns true if the application was started.
    */
    bool finishInstall (bool launchApplication, const juce::File& standaloneFolder);

    /** After an uninstall: removes the standalone folder once this process has ended and the
        folder is empty; a file the user put there keeps it.
    */
    void finishUninstall (const juce::File& standaloneFolder);
}
