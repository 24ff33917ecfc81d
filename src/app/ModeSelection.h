#pragma once

#include <juce_core/juce_core.h>

/** True when the command line asks for the uninstaller.

    The registered uninstall command passes "--uninstall"; any spelling of it in any letter
    case, anywhere in the parameters, counts. The framework never includes the program's own
    path in the text it passes, so a folder name cannot switch the mode.
*/
inline bool isUninstallCommandLine (const juce::String& commandLineParameters)
{
    return commandLineParameters.containsIgnoreCase ("--uninstall");
}
