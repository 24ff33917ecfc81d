#pragma once

#include <juce_core/juce_core.h>

/** The program's name and version, as the version block of the Windows executable also states them. */
namespace ApplicationInfo
{
    inline const juce::String name    { "Orvane Pluvex Installer" };
    inline const juce::String version { "1.0.0" };
}
