#pragma once

#include "PayloadKind.h"

/** The product that this program installs: its name, its company, its version and the names
    made from them.

    They are chosen when the build is configured (cmake/ProductIdentity.cmake makes every
    derived name) and linked in beside the compiled program, so an installer for another
    version or another vendor's product costs a link, not a compile.
*/
namespace Product
{
    juce::String name();                // "Orvane Pluvex"
    juce::String company();             // "Orvane Audio Systems"
    juce::String version();             // "1.0.0"

    /** The program's name, as its window and its version block show it. */
    juce::String installerTitle();      // "Orvane Pluvex Installer"
    juce::String uninstallerTitle();    // "Orvane Pluvex Uninstaller"

    /** The plug-in's name in the VST3 folder; the application's and the uninstaller's in theirs. */
    juce::String pluginFileName();      // "Orvane Pluvex.vst3"
    juce::String applicationFileName(); // "Orvane Pluvex.exe" on Windows, "Orvane Pluvex" elsewhere
    juce::String uninstallerFileName(); // "Uninstall Orvane Pluvex.exe" on Windows, "Uninstall Orvane Pluvex" elsewhere

    /** The product's key in the system's list of installed programs. */
    juce::String uninstallKeyName();    // "OrvanePluvex"

    /** A name for files of the installer's own: lower case, words joined by hyphens. */
    juce::String fileNameStem();        // "orvane-pluvex"

    /** What the installer's own values in the uninstall entry begin with, so that they say
        whose they are.
    */
    juce::String privateValuePrefix();  // "Orvane"

    /** The name that a kind's payload has in its folder: the plug-in's bundle or file
        ("Orvane Pluvex.vst3", ".clap", ".aaxplugin", ".lv2"), or the application's.
    */
    juce::String rootNameOf (PayloadKind kind);

    /** True for the installed uninstaller: the same program without the payloads. */
    bool isUninstallerProgram();
}
