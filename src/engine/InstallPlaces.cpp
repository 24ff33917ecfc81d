#include "InstallPlaces.h"

#include "../platform/Platform.h"

InstallPlaces InstallPlaces::ofThisProgram (const juce::File& vst3Folder, const juce::File& standaloneFolder)
{
    // The running program as the system knows it: JUCE works it out from argv[0] and the current
    // folder on Linux, which can name an unrelated file there.
    return { vst3Folder, standaloneFolder, Platform::desktopFolder(), Platform::startMenuFolder(),
             Platform::runningExecutable() };
}

juce::File InstallPlaces::defaultVst3Folder()         { return Platform::defaultVst3Folder(); }
juce::File InstallPlaces::defaultStandaloneFolder()   { return Platform::defaultStandaloneFolder(); }
