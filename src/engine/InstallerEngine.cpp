#include "InstallerEngine.h"
#include "EarlierInstall.h"
#include "EntryRemoval.h"
#include "PayloadExtraction.h"
#include "ProductVersion.h"
#include "../platform/Platform.h"
#include "../product/Product.h"

#include <InstallerResources.h>

InstallerPayloads InstallerPayloads::embedded()
{
    return { { InstallerResources::OrvanePluvex_Payload_zip, (size_t) InstallerResources::OrvanePluvex_Payload_zipSize },
             { InstallerResources::OrvanePluvex_Standalone_Payload_zip, (size_t) InstallerResources::OrvanePluvex_Standalone_Payload_zipSize },
             { InstallerResources::uninstaller_program, (size_t) InstallerResources::uninstaller_programSize } };
}

namespace InstallerEngine
{

namespace
{
    using Platform::EntryKind;

    ProcedureOutcome failure (const juce::String& message, FailureKind kind = FailureKind::unspecified)
    {
        return { false, message, kind, {} };
    }

    const juce::String damagedMessage { "Error: The installer is damaged. Please download it again." };
    const juce::String writeFailedMessage { "Failed to write files. (Run as Administrator?)" };
    const juce::String registrationFailedMessage { "Error: Could not register the uninstaller. (Run as Administrator?)" };
    const juce::String damagedRecordMessage { "Error: The record of what is installed is damaged. Nothing was removed." };

    /** Run as root with a user's HOME (a sudo that keeps it), what it put there would be root's. */
    ProcedureOutcome wrongUser()
    {
        return failure ("Error: HOME is another user's folder. Run this as the user who will use the plug-in.", FailureKind::accessDenied);
    }

    /** No write access to something that exists as a file; a missing file or a folder passes. */
    bool isReadOnlyFile (const juce::File& file)
    {
        return ! file.hasWriteAccess() && file.existsAsFile();
    }

    void createDirectoryIfMissing (const juce::File& folder)
    {
        if (! folder.exists())
            folder.createDirectory();
    }

    juce::File uninstallerIn (const juce::File& applicationFolder)
    {
        return applicationFolder.getChildFile (Product::uninstallerFileName());
    }

    /** The roots that an install of `record` has, where it put them: what an interrupted run
        may have left staging names beside.
    */
    juce::Array<juce::File> rootsOf (const InstallRecord& record)
    {
        juce::Array<juce::File> roots;

        for (const auto& entry : record.plugin)
            roots.addIfNotAlreadyThere (record.vst3Folder.getChildFile (rootOf (entry.path)));

        for (const auto& entry : record.application)
            roots.addIfNotAlreadyThere (record.applicationFolder.getChildFile (rootOf (entry.path)));

        roots.addIfNotAlreadyThere (uninstallerIn (record.applicationFolder));
        return roots;
    }

    /** Finishes or undoes what an interrupted install left: a run that had not committed is
        undone (its pending record says so), and no staging copy of ours is left.
    */
    void recoverInterruptedRun (const juce::File& applicationFolder, juce::Array<juce::File> roots)
    {
        const auto pendingFile = InstallRecord::pendingFileIn (applicationFolder);
        const auto pending = InstallRecord::read (pendingFile);

        if (pending.status == InstallRecord::Status::read)
            roots.addArray (rootsOf (pending.record));

        if (RootSwap::recover (roots, pending.status != InstallRecord::Status::absent))
            Platform::deleteWithoutFollowing (pendingFile);
    }

    juce::String megabytes (juce::int64 bytes, bool roundUp)
    {
        constexpr juce::int64 megabyte = 1024 * 1024;
        return juce::String ((bytes + (roundUp ? megabyte - 1 : 0)) / megabyte);
    }

    /** An error text when a destination's volume lacks the room for what goes there, else empty. */
    juce::String diskSpaceShortage (const InstallPlaces& places, const ProductPayloads& payloads)
    {
        // The record, a little room for the file system's own needs.
        constexpr juce::int64 margin = 1 << 20;
        const auto applicationBytes = payloads.application.totalBytes() + (juce::int64) payloads.uninstaller.size + margin;
        const auto pluginBytes = payloads.plugin.totalBytes() + margin;

        const auto shortage = [] (const juce::File& folder, juce::int64 needed) -> juce::String
        {
            const auto free = Platform::freeBytesOnVolume (folder);

            if (free < 0 || free >= needed)
                return {};

            return "Error: Not enough disk space. " + megabytes (needed, true) + " MB needed, " + megabytes (free, false) + " MB free.";
        };

        if (Platform::areOnOneVolume (places.vst3Folder, places.standaloneFolder))
            return shortage (places.standaloneFolder, applicationBytes + pluginBytes);

        const auto plugin = shortage (places.vst3Folder, pluginBytes);
        return plugin.isNotEmpty() ? plugin : shortage (places.standaloneFolder, applicationBytes);
    }

    /** The paths that the product itself installs in `folder`, earlier and now: any other file
        inside a root that is replaced is the user's.
    */
    PathSet productFilesIn (const juce::File& folder, const InstalledEntries& now,
                            const std::optional<InstallRecord>& earlier, bool plugin)
    {
        PathSet files;
        files.add (now);

        if (earlier.has_value() && (plugin ? earlier->vst3Folder : earlier->applicationFolder) == folder)
            files.add (plugin ? earlier->plugin : earlier->application);

        return files;
    }

    /** What `earlier` installed that `now` does not have at the same place. */
    InstalledEntries leftovers (const InstalledEntries& earlier, const juce::File& earlierFolder,
                                const InstalledEntries& now, const juce::File& folder)
    {
        if (earlierFolder != folder)
            return earlier;

        PathSet kept;
        kept.add (now);
        InstalledEntries gone;

        for (const auto& entry : earlier)
            if (! kept.contains (entry.path))
                gone.push_back (entry);

        return gone;
    }

    /** Once the new version is in place: the earlier version's files that it no longer has go,
        and so does what it had in folders that this install no longer uses.
    */
    void removeEarlierVersion (const InstallRecord& earlier, const InstallRecord& now)
    {
        removeEntries (leftovers (earlier.plugin, earlier.vst3Folder, now.plugin, now.vst3Folder), earlier.vst3Folder);
        removeEntries (leftovers (earlier.application, earlier.applicationFolder, now.application, now.applicationFolder),
                       earlier.applicationFolder);

        if (earlier.applicationFolder != now.applicationFolder)
        {
            Platform::deleteWithoutFollowing (uninstallerIn (earlier.applicationFolder));
            Platform::deleteWithoutFollowing (InstallRecord::fileIn (earlier.applicationFolder));
            earlier.applicationFolder.deleteFile();
        }
    }

    /** Puts the uninstall entry of `earlier` back, or removes the entry when nothing was installed. */
    void restoreEntry (const std::optional<InstallRecord>& earlier)
    {
        if (earlier.has_value())
            Platform::writeUninstallEntry (earlier->applicationFolder, earlier->vst3Folder, { earlier->version, earlier->totalBytes() });
        else
            Platform::removeUninstallEntry();
    }

    /** Where the install puts its shortcuts and, where it is a file, its uninstall entry. */
    juce::Array<juce::File> menuFilesOf (const InstallPlaces& places)
    {
        juce::Array<juce::File> files { places.desktopFolder.getChildFile (Platform::shortcutFileName()),
                                        places.startMenuFolder.getChildFile (Platform::shortcutFileName()) };

        if (Platform::uninstallEntryFile() != juce::File())
            files.add (Platform::uninstallEntryFile());

        return files;
    }

    /** Removes the shortcuts, or the entry's file, where the install made them and where they
        would be made now, and the vendor's menu folder once it is empty; false if one stays.
    */
    bool removeMenuFiles (const InstallRecord& record, const InstallPlaces& places, bool entryFiles)
    {
        auto files = record.menuFiles;
        files.addArray (menuFilesOf (places));
        auto removed = true;

        for (const auto& file : files)
        {
            if ((file.getFileName() == Platform::shortcutFileName()) == entryFiles
                 || (entryFiles && Platform::isAnotherProductsEntry (file)))
                continue;

            removed = Platform::deleteWithoutFollowing (file) && removed;

            // Other shortcuts in the vendor's menu folder stay; deleting a folder only removes an empty one.
            if (file.getParentDirectory().getFileName() == Product::company())
                file.getParentDirectory().deleteFile();
        }

        return removed;
    }

    void createShortcuts (const InstallPlaces& places, const juce::File& applicationFile)
    {
        // A shortcut that cannot be saved costs the user nothing that matters.
        Platform::createShortcut (applicationFile, places.desktopFolder.getChildFile (Platform::shortcutFileName()));
        places.startMenuFolder.createDirectory();
        Platform::createShortcut (applicationFile, places.startMenuFolder.getChildFile (Platform::shortcutFileName()));
    }

    /** The application's folder that the uninstall entry names, else the given one. */
    juce::File registeredApplicationFolder (const InstallPlaces& places)
    {
        const auto entry = Platform::readUninstallEntry();
        return entry.has_value() && entry->applicationFolder != juce::File() ? entry->applicationFolder
                                                                             : places.standaloneFolder;
    }

    /** Whether this program is an installed uninstaller (decided by file identity, not by path
        text): the uninstaller beside a record, or the one in the registered application folder.
    */
    bool runsAsInstalledUninstaller (const InstallPlaces& places)
    {
        const auto ownFolder = places.runningExecutable.getParentDirectory();

        return (Platform::isSameFile (places.runningExecutable, uninstallerIn (ownFolder))
                 && Platform::entryKindOf (InstallRecord::fileIn (ownFolder)) == EntryKind::file)
            || Platform::isSameFile (places.runningExecutable, uninstallerIn (registeredApplicationFolder (places)));
    }
}

//==============================================================================
ProcedureOutcome install (const InstallPlaces& places, const InstallerPayloads& payloads, ProcedureProgress& progress,
                          const InstallOptions& options)
{
    if (! Platform::runsAsOwnerOfHome())
        return wrongUser();

    if (payloads.plugin.data == nullptr || payloads.standalone.data == nullptr || payloads.uninstaller.data == nullptr)
        return failure ("Error: Payload not found in installer!", FailureKind::damagedInstaller);

    createDirectoryIfMissing (places.vst3Folder);
    createDirectoryIfMissing (places.standaloneFolder);

    const auto pluginFile = places.vst3Folder.getChildFile (Product::pluginFileName());
    const auto applicationFile = places.standaloneFolder.getChildFile (Product::applicationFileName());

    // Both destinations are checked before anything is written.
    if (isReadOnlyFile (pluginFile) || isReadOnlyFile (applicationFile)
         || ! places.standaloneFolder.hasWriteAccess() || ! places.vst3Folder.hasWriteAccess())
        return failure ("Error: Access Denied. Please run as Administrator.", FailureKind::accessDenied);

    // Each archive's directory is read here, once, and everything below works from it.
    const auto contents = ProductPayloads::read (payloads);

    if (! contents.has_value())
        return failure (damagedMessage, FailureKind::damagedInstaller);

    auto found = EarlierInstall::find (places);
    const auto earlier = found.status == InstallRecord::Status::read ? std::make_optional (found.record) : std::nullopt;

    if (earlier.has_value() && ! options.allowDowngrade && ProductVersion::compare (earlier->version, Product::version()) > 0)
        return failure ("A newer version (" + earlier->version + ") is already installed.", FailureKind::newerInstalled);

    juce::Array<juce::File> roots;

    for (const auto& root : contents->plugin.roots())
        roots.add (places.vst3Folder.getChildFile (root.name));

    for (const auto& root : contents->application.roots())
        roots.add (places.standaloneFolder.getChildFile (root.name));

    roots.add (uninstallerIn (places.standaloneFolder));

    if (earlier.has_value())
        roots.addArray (rootsOf (*earlier));

    recoverInterruptedRun (places.standaloneFolder, roots);

    if (const auto shortage = diskSpaceShortage (places, *contents); shortage.isNotEmpty())
        return failure (shortage, FailureKind::writeFailed);

    const InstallRecord record { Product::version(), places.vst3Folder, places.standaloneFolder,
                                 contents->plugin.entries(), contents->application.entries(),
                                 (juce::int64) contents->uninstaller.size, menuFilesOf (places) };

    // Until the run commits, this says that it has not: an interrupted run is undone next time.
    const auto pendingFile = InstallRecord::pendingFileIn (places.standaloneFolder);

    if (! record.write (pendingFile))
        return failure (writeFailedMessage, FailureKind::writeFailed);

    progress.start (contents->totalBytes());
    RootSwap swap (progress);

    auto result = swap.stage (contents->plugin, places.vst3Folder, productFilesIn (places.vst3Folder, record.plugin, earlier, true));

    if (result == ExtractionResult::extracted)
        result = swap.stage (contents->application, places.standaloneFolder,
                             productFilesIn (places.standaloneFolder, record.application, earlier, false));

    if (result != ExtractionResult::extracted)
    {
        Platform::deleteWithoutFollowing (pendingFile);
        return failure (result == ExtractionResult::damaged ? damagedMessage : writeFailedMessage,
                        result == ExtractionResult::damaged ? FailureKind::damagedInstaller : FailureKind::writeFailed);
    }

    if (swap.stageFile (contents->uninstaller, uninstallerIn (places.standaloneFolder)) != ExtractionResult::extracted)
    {
        Platform::deleteWithoutFollowing (pendingFile);
        return failure (registrationFailedMessage, FailureKind::registrationFailed);
    }

    if (! swap.swapIn())
    {
        Platform::deleteWithoutFollowing (pendingFile);
        return failure (writeFailedMessage, FailureKind::writeFailed);
    }

    // Without its entry and its record the product could not be removed again: then nothing of
    // this run stays.
    if (! Platform::writeUninstallEntry (places.standaloneFolder, places.vst3Folder, { record.version, record.totalBytes() })
         || ! Platform::replaceFile (pendingFile, InstallRecord::fileIn (places.standaloneFolder)))
    {
        swap.undo();
        restoreEntry (earlier);
        Platform::deleteWithoutFollowing (pendingFile);
        return failure (registrationFailedMessage, FailureKind::registrationFailed);
    }

    swap.commit();

    if (earlier.has_value())
        removeEarlierVersion (*earlier, record);

    createShortcuts (places, applicationFile);
    return { true, "Installation Successful!", FailureKind::unspecified, places.standaloneFolder };
}

//==============================================================================
ProcedureOutcome uninstall (const InstallPlaces& places, const InstallerPayloads& payloads, ProcedureProgress& progress)
{
    if (! Platform::runsAsOwnerOfHome())
        return wrongUser();

    // The installed uninstaller works on its own folder, wherever the entry points.
    const auto isInstalledUninstaller = runsAsInstalledUninstaller (places);
    const auto applicationFolder = isInstalledUninstaller ? places.runningExecutable.getParentDirectory()
                                                          : registeredApplicationFolder (places);
    const auto uninstaller = uninstallerIn (applicationFolder);

    auto reading = InstallRecord::read (InstallRecord::fileIn (applicationFolder));

    if (reading.status == InstallRecord::Status::damaged)
        return failure (damagedRecordMessage, FailureKind::damagedInstaller);

    std::optional<InstallRecord> record;

    if (reading.status == InstallRecord::Status::read)
    {
        // The application is where this uninstaller is, whatever the record says.
        record = std::move (reading.record);
        record->applicationFolder = applicationFolder;
    }
    else if (const auto contents = ProductPayloads::read (payloads))
    {
        // Installed before records existed: the install wrote what this program's archives hold.
        const auto recordedFolder = Platform::recordedVst3Folder();
        record = InstallRecord { Product::version(), recordedFolder != juce::File() ? recordedFolder : places.vst3Folder,
                                 applicationFolder, contents->plugin.entries(), contents->application.entries(), 0, {} };
    }
    else if (payloads.plugin.data != nullptr || payloads.standalone.data != nullptr)
    {
        return failure ("Error: The uninstaller is damaged. Please remove " + Product::name() + " by hand.", FailureKind::damagedInstaller);
    }
    else
    {
        return failure ("Error: The record of what is installed is missing. Nothing was removed.", FailureKind::damagedInstaller);
    }

    recoverInterruptedRun (applicationFolder, rootsOf (*record));

    // A plug-in that is a link is removed as the link; any other link on the way means that
    // the record does not describe what is there.
    const auto pluginRoot = record->vst3Folder.getChildFile (Product::pluginFileName());
    const auto pluginIsLink = Platform::entryKindOf (pluginRoot) == EntryKind::link;

    for (const auto& entry : record->plugin)
        if (! pluginIsLink && isReachedThroughLink (record->vst3Folder, entry.path))
            return failure (damagedRecordMessage, FailureKind::damagedInstaller);

    for (const auto& entry : record->application)
        if (isReachedThroughLink (applicationFolder, entry.path))
            return failure (damagedRecordMessage, FailureKind::damagedInstaller);

    progress.start (record->totalBytes());
    Platform::stopRunningApplication (applicationFolder.getChildFile (Product::applicationFileName()));

    const auto pluginLeft = pluginIsLink ? ! Platform::deleteWithoutFollowing (pluginRoot)
                                         : ! removeEntries (record->plugin, record->vst3Folder, progress).isEmpty();
    const auto applicationLeft = removeEntries (record->application, applicationFolder, progress);

    if (pluginLeft)
        return failure ("Error: Could not remove the plug-in. Close any program that uses it and try again.", FailureKind::fileInUse);

    // Only the installed uninstaller deletes itself, once it has ended; any other copy (a
    // downloaded installer run with --uninstall) removes the installed one and keeps its own file.
    if (! isInstalledUninstaller)
        Platform::deleteWithoutFollowing (uninstaller);

    if (! applicationLeft.isEmpty() || (! isInstalledUninstaller && Platform::entryKindOf (uninstaller) != EntryKind::nothing))
        return failure ("Error: Could not remove " + Product::name() + ". Close it and try again.", FailureKind::fileInUse);

    if (! removeMenuFiles (*record, places, false))
        return failure ("Error: Could not remove the shortcuts. (Run as Administrator?)", FailureKind::registrationFailed);

    if (! removeMenuFiles (*record, places, true) || ! Platform::removeUninstallEntry())
        return failure ("Error: Could not remove the uninstall entry. (Run as Administrator?)", FailureKind::registrationFailed);

    // Kept until now, so that an uninstall that stopped early can be run again.
    Platform::deleteWithoutFollowing (InstallRecord::fileIn (applicationFolder));

    if (isInstalledUninstaller)
        Platform::deleteFileLater (uninstaller);

    const auto message = pluginIsLink ? juce::String ("Uninstall Successful! The plug-in was a link: only the link was removed.")
                                      : juce::String ("Uninstall Successful!");
    return { true, message, FailureKind::unspecified, applicationFolder };
}

//==============================================================================
juce::File initialVst3Folder()
{
    // Read at start-up: the record or the entry, never the archives of an earlier uninstaller.
    const auto entry = Platform::readUninstallEntry();
    const auto folder = entry.has_value() && entry->applicationFolder != juce::File() ? entry->applicationFolder
                                                                                     : InstallPlaces::defaultStandaloneFolder();
    const auto reading = InstallRecord::read (InstallRecord::fileIn (folder));

    if (reading.status == InstallRecord::Status::read)
        return reading.record.vst3Folder;

    return entry.has_value() && entry->vst3Folder != juce::File() ? entry->vst3Folder : InstallPlaces::defaultVst3Folder();
}

bool finishInstall (bool launchApplication, const juce::File& standaloneFolder)
{
    const auto applicationFile = standaloneFolder.getChildFile (Product::applicationFileName());

    // Windows would open a folder of that name in Explorer.
    return launchApplication && applicationFile.existsAsFile()
        && Platform::launchApplication (applicationFile);
}

void finishUninstall (const juce::File& standaloneFolder)
{
    Platform::removeEmptyFolderLater (standaloneFolder);

    // The install made the company's folder around the default one; another product of the
    // company, or anything else in it, keeps it.
    if (standaloneFolder == InstallPlaces::defaultStandaloneFolder())
        Platform::removeEmptyFolderLater (standaloneFolder.getParentDirectory());
}

} // namespace InstallerEngine
