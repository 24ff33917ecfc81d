#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Everything that differs between the Windows and the Linux build.

    The rest of the installer is the same code on both; only the two implementations of this
    header know which system they run on.
*/
namespace Platform
{
    /** The folder texts that the panel shows before the user picks anything. */
    juce::String defaultVst3Folder();
    juce::String defaultStandaloneFolder();

    /** Gives the window the installer's icon where the executable does not already carry it. */
    void applyWindowIcon (juce::DocumentWindow&);

    /** Something that keeps windows repainting where the native paint path cannot, or null. */
    std::unique_ptr<juce::Timer> createRepaintPump();
}
