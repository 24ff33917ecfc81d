#pragma once

#include "../product/PayloadKind.h"

/** What an unattended run, started with --silent, is asked to do. */
struct SilentOptions
{
    bool uninstall = false;
    bool allowDowngrade = false;    // an older version may replace a newer installed one
    juce::String vst3Folder;        // empty: where the format is installed now, else its default folder
    juce::String clapFolder, aaxFolder, lv2Folder;  // the same for the other formats
    std::optional<std::vector<PayloadKind>> formats;    // the kinds to install; none: the earlier install's
    juce::String logFile;           // empty: no log file
    juce::String error;             // why the command line was refused; empty when it is usable

    /** The folders given for the plug-in formats, as absolute paths. */
    KindFolders pluginFolders() const;
};

/** True when one of the arguments is --silent, in any letter case. Without it the command
    line means what it always meant to the window.
*/
bool isSilentCommandLine (const juce::StringArray& arguments);

/** Reads the arguments of a silent run, as the system split them. Option names are
    compared without regard to case; the values of the folder options and --log= must be
    absolute paths, and --formats= takes a list of vst3, clap, aax, lv2 and standalone.
    Anything else, a repeated option, or a folder, a format list or --allow-downgrade given to
    an uninstall, fills `error`: nothing should then be installed or removed.
*/
SilentOptions parseSilentOptions (const juce::StringArray& arguments);
