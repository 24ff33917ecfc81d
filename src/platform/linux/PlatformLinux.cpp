#include "../Platform.h"

#include <WindowIcon.h>

namespace Platform
{

namespace
{
    // The freedesktop data folder: XDG_DATA_HOME when set to an absolute path, else ~/.local/share.
    juce::File dataHomeFolder()
    {
        const auto configured = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

        if (juce::File::isAbsolutePath (configured))
            return juce::File (configured);

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    }
}

juce::String defaultVst3Folder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3").getFullPathName();
}

juce::String defaultStandaloneFolder()
{
    return dataHomeFolder().getChildFile ("Orvane Audio Systems").getChildFile ("Orvane Pluvex").getFullPathName();
}

void applyWindowIcon (juce::DocumentWindow& window)
{
    window.setIcon (juce::ImageCache::getFromMemory (WindowIcon::icon48_png, WindowIcon::icon48_pngSize));
}

std::unique_ptr<juce::Timer> createRepaintPump()
{
    return nullptr;
}

} // namespace Platform
