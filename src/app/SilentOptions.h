#pragma once

#include <juce_core/juce_core.h>

/** What an unattended run, started with --silent, is asked to do. */
struct SilentOptions
{
    bool uninstall = false;
    bool allowDowngrade = false;    // an older version may replace a newer installed one
    juce::String vst3Folder;    // empty: the default folder
    juce::String logFile;       // empty: no log file
    juce::String error;         // why the command line was refused; empty when it is usable
};

/** True when one of the arguments is --silent, in any letter case. Without it the command
    line means what it always meant to the window.
*/
bool isSilentCommandLine (const juce::StringArray& arguments);

/** Reads the arguments of a silent run, as the system split them. Option names are
    compared without regard to case; the values of --vst3-folder= and --log= must be
    absolute paths. Anything else, a repeated option, or a VST3 folder or --allow-downgrade
    given to an uninstall, fills `error`: nothing should then be installed or removed.
*/
SilentOptions parseSilentOptions (const juce::StringArray& arguments);
