#pragma once

#include "InstallRecord.h"
#include "InstallPlaces.h"
#include "Payload.h"

/** The install of this product that is on the system now, as an upgrade and an uninstall find
    it: the record in the application folder that the procedure works on or that the uninstall
    entry names; for an install made before records existed, its uninstall entry and the
    archives that its uninstaller (then a copy of the whole installer) carries.

    A record is read only from the application folder it describes and is pinned there: it may
    name only that folder, for each plug-in format the folder that the uninstall entry of that
    install names or the one the procedure is given, the product's own roots inside them, and
    menu files of the names the install gives them, where it makes them or in the user's own
    folders. Anything else makes it damaged.
*/
namespace EarlierInstall
{
    /** What a record found in one application folder may name. */
    struct Bounds
    {
        juce::File applicationFolder;           // where it lies, and the one folder it may name as the application's
        KindFolders pluginFolders;              // the folders it may name for each kind of plug-in
        std::optional<juce::StringArray> applicationRoots;  // the roots its application entries may have; none: any safe name
        juce::Array<juce::File> menuFolders;    // where its menu files may lie, besides folders of the user's own

        bool admits (const InstallRecord& record) const;
    };

    /** The bounds of a record in `applicationFolder` for procedures on `places`. */
    Bounds boundsFor (const juce::File& applicationFolder, const InstallPlaces& places);

    /** Reads a record and checks it against `bounds`; one that does not fit is damaged. */
    RecordReading read (const Platform::Folder& folder, const juce::String& name, const Bounds& bounds);

    /** What an install finds of the earlier one. */
    struct Found
    {
        RecordReading reading;          // the earlier install's record, read or made from its uninstaller
        juce::String entryVersion;      // the version that the uninstall entry gives, if any
    };

    /** Looks where the uninstall entry points first, then in the places' application folder. */
    Found find (const InstallPlaces& places);

    /** An install's record made from the archives inside an earlier uninstaller program, with
        the folders and version that its uninstall entry gives; nothing if it holds no archives
        of this product.
    */
    std::optional<InstallRecord> fromEarlierUninstaller (const juce::File& uninstaller, const juce::File& applicationFolder,
                                                         const juce::File& vst3Folder, const juce::String& version);

    /** The archives that a program file carries, found by their end records. */
    std::vector<Payload> archivesInProgram (const Payload& program);
}
