#include "DesktopEntryText.h"

namespace DesktopEntryText
{

juce::String escapeValue (const juce::String& text)
{
    return text.replace ("\\", "\\\\")
               .replace ("\n", "\\n")
               .replace ("\t", "\\t")
               .replace ("\r", "\\r");
}

juce::String unescapeValue (const juce::String& value)
{
    juce::String result;

    for (auto p = value.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c != '\\' || p.isEmpty())
        {
            result << juce::String::charToString (c);
            continue;
        }

        switch (const auto escaped = p.getAndAdvance())
        {
            case 's':   result << " ";   break;
            case 'n':   result << "\n";  break;
            case 't':   result << "\t";  break;
            case 'r':   result << "\r";  break;
            case '\\':  result << "\\";  break;
            default:    result << "\\" << juce::String::charToString (escaped);  break;
        }
    }

    return result;
}

juce::String quoteExecArgument (const juce::String& argument)
{
    juce::String quoted ("\"");

    for (const auto c : argument)
    {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted << "\\";

        quoted << (c == '%' ? juce::String ("%%") : juce::String::charToString (c));
    }

    return quoted + "\"";
}

juce::String readValue (const juce::String& entryText, const juce::String& key)
{
    auto inMainGroup = false;

    for (const auto& line : juce::StringArray::fromLines (entryText))
    {
        if (line.startsWith ("["))
            inMainGroup = (line.trimEnd() == "[Desktop Entry]");
        else if (inMainGroup && line.upToFirstOccurrenceOf ("=", false, false).trim() == key && line.contains ("="))
            return unescapeValue (line.fromFirstOccurrenceOf ("=", false, false).trimStart());
    }

    return {};
}

} // namespace DesktopEntryText
