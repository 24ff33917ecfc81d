#include "InstallPlaces.h"

#include "../platform/Platform.h"

juce::File InstallPlaces::folderFor (PayloadKind kind) const
{
    switch (kind)
    {
        case PayloadKind::vst3:         return vst3Folder;
        case PayloadKind::clap:         return clapFolder;
        case PayloadKind::aax:          return aaxFolder;
        case PayloadKind::lv2:          return lv2Folder;
        case PayloadKind::standalone:   return standaloneFolder;
    }

    return {};
}

InstallPlaces InstallPlaces::ofThisProgram (const juce::File& vst3Folder, const juce::File& standaloneFolder)
{
    // The running program as the system knows it: JUCE works it out from argv[0] and the current
    // folder on Linux, which can name an unrelated file there.
    return { vst3Folder, standaloneFolder, Platform::desktopFolder(), Platform::startMenuFolder(),
             Platform::runningExecutable(), defaultFolderFor (PayloadKind::clap), defaultFolderFor (PayloadKind::aax),
             defaultFolderFor (PayloadKind::lv2) };
}

juce::File InstallPlaces::defaultFolderFor (PayloadKind kind)   { return juce::File (Platform::defaultFolder (kind)); }
juce::File InstallPlaces::defaultVst3Folder()                   { return defaultFolderFor (PayloadKind::vst3); }
juce::File InstallPlaces::defaultStandaloneFolder()             { return defaultFolderFor (PayloadKind::standalone); }
