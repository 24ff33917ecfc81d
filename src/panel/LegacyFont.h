#pragma once

#include <juce_graphics/juce_graphics.h>

/** A font of the default sans-serif typeface with the legacy metrics, on JUCE 7 and 8 alike.

    JUCE 8 measures fonts with portable metrics unless told otherwise, which moves text;
    JUCE 7's height-and-style constructor already uses the legacy ones.
*/
inline juce::Font makeLegacyFont (float height, int styleFlags)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, styleFlags).withMetricsKind (juce::TypefaceMetricsKind::legacy));
   #else
    return juce::Font (height, styleFlags);
   #endif
}
