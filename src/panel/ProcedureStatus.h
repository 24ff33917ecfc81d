#pragma once

#include <juce_core/juce_core.h>

/** The two procedures that take long enough to show how far they are. */
enum class ProcedureKind
{
    install,
    uninstall
};

/** What the status line says while a procedure runs, for example "Installing… 42 %"; a silent
    run writes the same text to its log.
*/
inline juce::String progressStatusText (ProcedureKind kind, double fraction)
{
    const auto percent = (int) (juce::jlimit (0.0, 1.0, fraction) * 100.0);
    const auto doing = kind == ProcedureKind::install ? "Installing" : "Uninstalling";

    return juce::String (doing) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6 ")) + juce::String (percent) + " %";
}
