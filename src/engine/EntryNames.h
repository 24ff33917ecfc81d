#pragma once

#include <juce_core/juce_core.h>

/** The one set of rules for the names of what the installer writes and removes: the entries of
    its archives, the entries of an install record, and the packer's check before the build
    (scripts/payload_archive.py keeps the same rules).

    A safe path is relative, "/"-separated, and names the same file below a folder on every
    system: no empty, "." or ".." part, no control character, none of < > : " | ? * \, no part
    ending in a dot or a space (Windows drops those) and no device name of Windows (CON, PRN,
    AUX, NUL, COM1 to COM9, LPT1 to LPT9, also with an extension).
*/
namespace EntryNames
{
    bool isSafePath (const juce::String& path);

    /** The parts of a path ("a/b/c" gives "a", "b", "c"). */
    juce::StringArray partsOf (const juce::String& path);

    /** A name as Windows compares it, without regard to letter case: every character that has a
        one-character upper-case form becomes that form.
    */
    juce::String caseFolded (const juce::String& name);
    juce::juce_wchar caseFolded (juce::juce_wchar c);
}
