#pragma once

#include <juce_core/juce_core.h>

/** Versions as the build accepts them: 1 to 4 numbers separated by dots ("1.2.0"). */
namespace ProductVersion
{
    inline bool isValid (const juce::String& version)
    {
        const auto numbers = juce::StringArray::fromTokens (version, ".", {});

        if (numbers.isEmpty() || numbers.size() > 4)
            return false;

        for (const auto& number : numbers)
            if (number.isEmpty() || number.length() > 5 || ! number.containsOnly ("0123456789"))
                return false;

        return true;
    }

    /** Negative, zero or positive as `a` is older than, the same as or newer than `b`; missing
        numbers count as 0, so "1.1" and "1.1.0" are the same version.
    */
    inline int compare (const juce::String& a, const juce::String& b)
    {
        const auto first = juce::StringArray::fromTokens (a, ".", {});
        const auto second = juce::StringArray::fromTokens (b, ".", {});

        for (int i = 0; i < juce::jmax (first.size(), second.size()); ++i)
        {
            const auto x = first[i].getIntValue(), y = second[i].getIntValue();

            if (x != y)
                return x < y ? -1 : 1;
        }

        return 0;
    }
}
