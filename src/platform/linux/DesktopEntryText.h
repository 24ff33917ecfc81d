#pragma once

#include <juce_core/juce_core.h>

/** Writing and reading values of freedesktop desktop entries (.desktop files). */
namespace DesktopEntryText
{
    /** A string value: backslash, newline, tab and carriage return written as escapes. */
    juce::String escapeValue (const juce::String& text);

    /** The reverse of escapeValue. */
    juce::String unescapeValue (const juce::String& value);

    /** One argument of an Exec line, before escapeValue: always in double quotes, with the
        characters that stay special inside them escaped, and % doubled so that no field code
        can form. Any path survives as one argument.
    */
    juce::String quoteExecArgument (const juce::String& argument);

    /** The value of `key` in the [Desktop Entry] group of `entryText`, unescaped; empty if absent. */
    juce::String readValue (const juce::String& entryText, const juce::String& key);
}
