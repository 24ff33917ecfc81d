#include "EntryNames.h"

namespace EntryNames
{

namespace
{
    bool isDeviceName (const juce::String& part)
    {
        // Windows takes "nul.txt" and "NUL .txt" for the device too.
        const auto base = part.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

        if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
            return true;

        return base.length() == 4 && (base.startsWith ("COM") || base.startsWith ("LPT"))
            && base.getLastCharacter() >= '1' && base.getLastCharacter() <= '9';
    }

    bool isSafePart (const juce::String& part)
    {
        if (part.isEmpty() || part == "." || part == ".." || part.endsWithChar ('.') || part.endsWithChar (' '))
            return false;

        for (auto p = part.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < 0x20 || *p == 0x7f)
                return false;

        return ! part.containsAnyOf ("<>:\"|?*\\") && ! isDeviceName (part);
    }
}

bool isSafePath (const juce::String& path)
{
    if (path.isEmpty() || path.startsWithChar ('/'))
        return false;

    for (const auto& part : partsOf (path))
        if (! isSafePart (part))
            return false;

    return true;
}

juce::StringArray partsOf (const juce::String& path)
{
    return juce::StringArray::fromTokens (path, "/", {});
}

juce::String caseFolded (const juce::String& name)
{
    juce::String folded;
    folded.preallocateBytes (name.getNumBytesAsUTF8());

    for (const auto c : name)
        folded += caseFolded (c);

    return folded;
}

} // namespace EntryNames
