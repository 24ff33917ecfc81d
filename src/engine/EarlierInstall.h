#pragma once

#include "InstallRecord.h"
#include "InstallPlaces.h"
#include "Payload.h"

/** The install of this product that is on the system now, as an upgrade and an uninstall find
    it: the record in the folder that the uninstall entry names (or in the given application
    folder); for an install made before records existed, its uninstall entry and the archives
    that its uninstaller (then a copy of the whole installer) carries.
*/
namespace EarlierInstall
{
    /** Looks where the uninstall entry points first, then in the places' application folder. */
    RecordReading find (const InstallPlaces& places);

    /** An install's record made from the archives inside an earlier uninstaller program, with
        the folders and version that its uninstall entry gives; nothing if it holds no archives
        of this product.
    */
    std::optional<InstallRecord> fromEarlierUninstaller (const juce::File& uninstaller, const juce::File& applicationFolder,
                                                         const juce::File& vst3Folder, const juce::String& version);

    /** The archives that a program file carries, found by their end records. */
    std::vector<Payload> archivesInProgram (const Payload& program);
}
