#include "InstallerEngine.h"
#include "EarlierInstall.h"
#include "EntryRemoval.h"
#include "DiskSpace.h"
#include "RootSwap.h"
#include "ProductVersion.h"
#include "../platform/Platform.h"
#include "../product/Product.h"

#include <InstallerResources.h>

InstallerPayloads InstallerPayloads::embedded()
{
    return { { InstallerResources::OrvanePluvex_Payload_zip, (size_t) InstallerResources::OrvanePluvex_Payload_zipSize },
             { InstallerResources::OrvanePluvex_Standalone_Payload_zip, (size_t) InstallerResources::OrvanePluvex_Standalone_Payload_zipSize },
             { InstallerResources::uninstaller_zip, (size_t) InstallerResources::uninstaller_zipSize } };
}

namespace InstallerEngine
{

namespace
{
    using Platform::EntryKind;
    using Platform::Folder;

    ProcedureOutcome failure (const juce::String& message, FailureKind kind = FailureKind::unspecified)
    {
        return { false, message, kind, {}, {} };
    }

    const juce::String damagedMessage { "Error: The installer is damaged. Please download it again." };
    const juce::String writeFailedMessage { "Failed to write files. (Run as Administrator?)" };
    const juce::String registrationFailedMessage { "Error: Could not register the uninstaller. (Run as Administrator?)" };
    const juce::String damagedRecordMessage { "Error: The record of what is installed is damaged. Nothing was removed." };
    const juce::String accessDeniedMessage { "Error: Access Denied. Please run as Administrator." };

    /** A program that has a file of the product loaded keeps it from going. */
    ProcedureOutcome closeFirst (const juce::StringArray& programs)
    {
        return failure ("Close " + programs.joinIntoString (", ") + " and try again.", FailureKind::fileInUse);
    }

    /** For the log: the programs that still run the copy that the procedure replaced or removed. */
    juce::String stillInUse (const juce::String& copy, const juce::StringArray& programs)
    {
        return copy + " stays in use by " + programs.joinIntoString (", ")
             + (programs.size() == 1 ? " until it is closed." : " until they are closed.");
    }

    /** Run as root with a user's folders (a sudo that keeps HOME), what it put there would be root's. */
    ProcedureOutcome wrongUser()
    {
        return failure ("Error: HOME is another user's folder. Run this as the user who will use the plug-in.", FailureKind::accessDenied);
    }

    /** No write access to something that exists as a file; a missing file or a folder passes. */
    bool isReadOnlyFile (const juce::File& file)
    {
        return ! file.hasWriteAccess() && file.existsAsFile();
    }

    juce::File uninstallerIn (const juce::File& applicationFolder)
    {
        return applicationFolder.getChildFile (Product::uninstallerFileName());
    }

    /** Removes a file or a link at `name`, never a folder of that name. */
    bool removeFile (const Folder& folder, const juce::String& name)
    {
        const auto kind = folder.kindOf (name);
        return kind == EntryKind::nothing || kind == EntryKind::folder || folder.remove (name);
    }

    //==============================================================================
    /** Root names in one folder, which an interrupted run may have left staging names beside. */
    struct RootsIn
    {
        juce::File folder;
        juce::StringArray names;
    };

    using RootList = std::vector<RootsIn>;

    /** Adds roots, with the folders compared by identity: one folder spelt two ways is one. */
    void addRoots (RootList& list, const juce::File& folder, const juce::StringArray& names)
    {
        auto known = std::find_if (list.begin(), list.end(), [&folder] (const RootsIn& r) { return Folder::areSame (r.folder, folder); });

        if (known == list.end())
            known = list.insert (list.end(), { folder, {} });

        for (const auto& name : names)
            known->names.addIfNotAlreadyThere (name);
    }

    juce::StringArray rootNamesOf (const InstalledEntries& entries)
    {
        juce::StringArray names;

        for (const auto& entry : entries)
            names.addIfNotAlreadyThere (rootOf (entry.path));

        return names;
    }

    juce::StringArray rootNamesOf (const PayloadContents& contents)
    {
        juce::StringArray names;

        for (const auto& root : contents.roots())
            names.add (root.name);

        return names;
    }

    /** The roots that an install of `record` has, where it put them. */
    RootList rootsOf (const InstallRecord& record)
    {
        RootList roots;
        addRoots (roots, record.vst3Folder, rootNamesOf (record.plugin));

        auto applicationRoots = rootNamesOf (record.application);
        applicationRoots.add (Product::uninstallerFileName());
        addRoots (roots, record.applicationFolder, applicationRoots);
        return roots;
    }

    /** The roots that are there now: what a program may have loaded. */
    juce::Array<juce::File> presentRoots (const RootList& roots)
    {
        juce::Array<juce::File> paths;

        for (const auto& r : roots)
            for (const auto& name : r.names)
                if (Platform::entryKindOf (r.folder.getChildFile (name)) != EntryKind::nothing)
                    paths.add (r.folder.getChildFile (name));

        return paths;
    }

    /** Finishes or undoes what an interrupted install left: a run that had not committed is
        undone (its pending record says so, and one that cannot be read says nothing else), and
        no staging copy of ours is left. The pending record adds its roots only within `bounds`.
    */
    void recoverInterruptedRun (const Folder& applicationFolder, const EarlierInstall::Bounds& bounds, RootList roots)
    {
        const auto pending = EarlierInstall::read (applicationFolder, InstallRecord::pendingFileName(), bounds);

        if (pending.status == InstallRecord::Status::read)
            for (const auto& r : rootsOf (pending.record))
                addRoots (roots, r.folder, r.names);

        auto recovered = true;

        for (const auto& r : roots)
            recovered = RootSwap::recover (Folder::open (r.folder), r.names, pending.status != InstallRecord::Status::absent) && recovered;

        if (recovered)
            removeFile (applicationFolder, InstallRecord::pendingFileName());
    }

    /** The paths that the product itself installs in `folder`, earlier and now: any other file
        inside a root that is replaced is the user's.
    */
    PathSet productFilesIn (const juce::File& folder, const InstalledEntries& now,
                            const std::optional<InstallRecord>& earlier, bool plugin)
    {
        PathSet files;
        files.add (now);

        if (earlier.has_value() && Folder::areSame (plugin ? earlier->vst3Folder : earlier->applicationFolder, folder))
            files.add (plugin ? earlier->plugin : earlier->application);

        return files;
    }

    /** What `earlier` installed that `now` does not have, when both went to one folder. */
    InstalledEntries leftovers (const InstalledEntries& earlier, const InstalledEntries& now, bool oneFolder)
    {
        if (! oneFolder)
            return earlier;

        PathSet kept;
        kept.add (now);
        InstalledEntries gone;

        for (const auto& entry : earlier)
            if (! kept.contains (entry.path))
                gone.push_back (entry);

        return gone;
    }

    /** Bundles in `folder` that still hold something once the product's files are gone would be
        broken plug-ins to a host: what the user put in them moves out to a folder beside them.
        Returns the lines that say where it went.
    */
    juce::StringArray moveUserFilesOutOfBundles (const Folder& folder, const juce::StringArray& bundleNames)
    {
        juce::StringArray notes;

        for (const auto& name : bundleNames)
            if (folder.kindOf (name) == EntryKind::folder)
                if (const auto kept = UserFiles::moveOutOfBundle (folder, name))
                    notes.add ("Your files from inside the plug-in were moved to: " + kept->getFullPathName());

        return notes;
    }

    /** Once the new version is in place: the earlier version's files that it no longer has go,
        and so does what it had in folders that this install no longer uses. Returns the notes on
        the user's files that this moved.
    */
    juce::StringArray removeEarlierVersion (const InstallRecord& earlier, const InstallRecord& now)
    {
        const auto oneVst3Folder = Folder::areSame (earlier.vst3Folder, now.vst3Folder);
        const auto oneApplicationFolder = Folder::areSame (earlier.applicationFolder, now.applicationFolder);
        const auto earlierApplication = Folder::open (earlier.applicationFolder);
        const auto earlierVst3 = Folder::open (earlier.vst3Folder);

        removeEntries (leftovers (earlier.plugin, now.plugin, oneVst3Folder), earlierVst3);
        removeEntries (leftovers (earlier.application, now.application, oneApplicationFolder), earlierApplication);

        // A bundle that the new version replaced in the same folder carried the user's files along.
        auto goneBundles = rootNamesOf (earlier.plugin);

        if (oneVst3Folder)
            for (const auto& name : rootNamesOf (now.plugin))
                goneBundles.removeString (name, true);

        const auto notes = moveUserFilesOutOfBundles (earlierVst3, goneBundles);

        if (! oneApplicationFolder)
        {
            removeFile (earlierApplication, Product::uninstallerFileName());
            removeFile (earlierApplication, InstallRecord::fileName());
            Folder::open (earlier.applicationFolder.getParentDirectory()).removeIfEmpty (earlier.applicationFolder.getFileName());
        }

        return notes;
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

            const auto folder = Folder::open (file.getParentDirectory());

            if (! folder.isOpen())
                continue;

            removed = removeFile (folder, file.getFileName()) && removed;

            // Other shortcuts in the vendor's menu folder stay: only an empty folder goes.
            if (folder.path().getFileName() == Product::company())
                Folder::open (folder.path().getParentDirectory()).removeIfEmpty (Product::company());
        }

        return removed;
    }

    /** Creates the shortcuts; returns the menu files that are there afterwards, as menuFilesOf lists them. */
    juce::Array<juce::File> createShortcuts (const InstallPlaces& places, const juce::File& applicationFile)
    {
        // A shortcut that cannot be saved costs the user nothing that matters.
        Platform::createShortcut (applicationFile, places.desktopFolder.getChildFile (Platform::shortcutFileName()));
        Folder::openCreating (places.startMenuFolder);
        Platform::createShortcut (applicationFile, places.startMenuFolder.getChildFile (Platform::shortcutFileName()));

        auto files = menuFilesOf (places);
        files.removeIf ([] (const juce::File& file) { return Platform::entryKindOf (file) == EntryKind::nothing; });
        return files;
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

    /** The version installed now, for the downgrade check: the record's, else the entry's. An
        install whose record cannot be read and whose entry names no version has none.
    */
    std::optional<juce::String> installedVersion (const EarlierInstall::Found& found)
    {
        if (found.reading.status == InstallRecord::Status::read)
            return found.reading.record.version;

        if (found.entryVersion.isNotEmpty() || found.reading.status == InstallRecord::Status::absent)
            return found.entryVersion;

        return std::nullopt;
    }

    /** The roots of this product's application: the names that its record may give the files in
        the application's folder. The payload-free uninstaller carries them as a list; an installer
        reads them from its archive as well.
    */
    juce::StringArray productApplicationRoots (const InstallerPayloads& payloads)
    {
        auto roots = juce::StringArray::fromLines (juce::String::fromUTF8 (InstallerResources::application_roots_txt,
                                                                           InstallerResources::application_roots_txtSize));
        roots.removeEmptyStrings();

        if (const auto icon = Platform::launcherIcon())
            roots.add (icon->fileName);

        if (const auto contents = PayloadContents::read (payloads.standalone))
            roots.addArray (rootNamesOf (*contents));

        return roots;
    }

    /** Lines that say what became of other users' files found inside a replaced root. */
    juce::StringArray notesOnOthersFiles (const juce::StringArray& paths)
    {
        juce::StringArray notes;

        for (const auto& path : paths)
            notes.add ("Not carried into the new version (another user's file): " + path);

        return notes;
    }
}

//==============================================================================
ProcedureOutcome install (const InstallPlaces& places, const InstallerPayloads& payloads, ProcedureProgress& progress,
                          const InstallOptions& options)
{
    if (! Platform::runsAsOwnerOfUserFolders())
        return wrongUser();

    if (payloads.plugin.data == nullptr || payloads.standalone.data == nullptr || payloads.uninstaller.data == nullptr)
        return failure ("Error: Payload not found in installer!", FailureKind::damagedInstaller);

    // Held open from here on: whatever happens to the paths, the install works in these folders.
    const auto vst3Folder = Folder::openCreating (places.vst3Folder);
    const auto applicationFolder = Folder::openCreating (places.standaloneFolder);

    const auto pluginFile = places.vst3Folder.getChildFile (Product::pluginFileName());
    const auto applicationFile = places.standaloneFolder.getChildFile (Product::applicationFileName());

    // Both destinations are checked before anything is written.
    if (isReadOnlyFile (pluginFile) || isReadOnlyFile (applicationFile)
         || ! places.standaloneFolder.hasWriteAccess() || ! places.vst3Folder.hasWriteAccess())
        return failure (accessDeniedMessage, FailureKind::accessDenied);

    if (! vst3Folder.isOpen() || ! applicationFolder.isOpen())
        return failure (writeFailedMessage, FailureKind::writeFailed);

    // Each archive's directory is read here, once, and everything below works from it.
    const auto contents = ProductPayloads::read (payloads);

    if (! contents.has_value())
        return failure (damagedMessage, FailureKind::damagedInstaller);

    const auto found = EarlierInstall::find (places);
    const auto earlier = found.reading.status == InstallRecord::Status::read ? std::make_optional (found.reading.record) : std::nullopt;

    if (! options.allowDowngrade)
    {
        const auto version = installedVersion (found);

        if (! version.has_value())
            return failure ("Error: The installed version cannot be read. Nothing was changed.", FailureKind::newerInstalled);

        if (version->isNotEmpty() && ProductVersion::compare (*version, Product::version()) > 0)
            return failure ("A newer version (" + *version + ") is already installed.", FailureKind::newerInstalled);
    }

    // Installed with the application where launchers need the product's icon as a file.
    const auto icon = Platform::launcherIcon();
    auto applicationEntries = contents->application.entries();

    if (icon.has_value())
        applicationEntries.push_back ({ icon->fileName, false, (juce::int64) icon->size });

    RootList roots;
    addRoots (roots, places.vst3Folder, rootNamesOf (contents->plugin));
    addRoots (roots, places.standaloneFolder, rootNamesOf (applicationEntries));
    addRoots (roots, places.standaloneFolder, { Product::uninstallerFileName() });

    if (earlier.has_value())
        for (const auto& r : rootsOf (*earlier))
            addRoots (roots, r.folder, r.names);

    recoverInterruptedRun (applicationFolder, EarlierInstall::boundsFor (places.standaloneFolder, places), roots);

    const auto shortage = DiskSpace::shortage ({
        // The record, a little room for the file system's own needs.
        DiskSpace::of (vst3Folder, contents->plugin.totalBytes() + (1 << 20)),
        DiskSpace::of (applicationFolder, totalBytesOf (applicationEntries) + contents->uninstaller.programSize() + (1 << 20)) });

    if (shortage.isNotEmpty())
        return failure (shortage, FailureKind::writeFailed);

    InstallRecord record { Product::version(), places.vst3Folder, places.standaloneFolder,
                           contents->plugin.entries(), applicationEntries,
                           contents->uninstaller.programSize(), menuFilesOf (places) };

    // Until the run commits, this says that it has not: an interrupted run is undone next time.
    if (! record.write (applicationFolder, InstallRecord::pendingFileName()))
        return failure (writeFailedMessage, FailureKind::writeFailed);

    const auto abandon = [&applicationFolder] (const juce::String& message, FailureKind kind)
    {
        removeFile (applicationFolder, InstallRecord::pendingFileName());
        return failure (message, kind);
    };

    progress.start (contents->totalBytes());
    RootSwap swap (progress);

    auto result = swap.stage (contents->plugin, vst3Folder, productFilesIn (places.vst3Folder, record.plugin, earlier, true));

    if (result == ExtractionResult::extracted)
        result = swap.stage (contents->application, applicationFolder,
                             productFilesIn (places.standaloneFolder, record.application, earlier, false));

    if (result != ExtractionResult::extracted)
        return abandon (result == ExtractionResult::damaged ? damagedMessage : writeFailedMessage,
                        result == ExtractionResult::damaged ? FailureKind::damagedInstaller : FailureKind::writeFailed);

    result = swap.stageProgram (contents->uninstaller, applicationFolder, Product::uninstallerFileName());

    if (result == ExtractionResult::damaged)
        return abandon (damagedMessage, FailureKind::damagedInstaller);

    if (result != ExtractionResult::extracted)
        return abandon (registrationFailedMessage, FailureKind::registrationFailed);

    if (icon.has_value() && swap.stageFile ({ icon->data, icon->size }, applicationFolder, icon->fileName, false) != ExtractionResult::extracted)
        return abandon (writeFailedMessage, FailureKind::writeFailed);

    // A host keeps what it has loaded: Linux lets the file go under it, Windows only lets it be
    // renamed, and a folder around it perhaps not even that.
    const auto holders = Platform::programsHolding (presentRoots (roots));

    if (! swap.swapIn())
        return holders.isEmpty() ? abandon (writeFailedMessage, FailureKind::writeFailed)
                                 : abandon (closeFirst (holders).message, FailureKind::fileInUse);

    // Without its entry and its record the product could not be removed again: then nothing of
    // this run stays.
    if (! Platform::writeUninstallEntry (places.standaloneFolder, places.vst3Folder, { record.version, record.totalBytes() })
         || ! applicationFolder.replace (InstallRecord::pendingFileName(), InstallRecord::fileName())
         || ! applicationFolder.sync())
    {
        swap.undo();
        restoreEntry (earlier);
        return abandon (registrationFailedMessage, FailureKind::registrationFailed);
    }

    swap.commit();

    auto notes = notesOnOthersFiles (swap.othersFilesLeftOut());

    if (earlier.has_value())
        notes.addArray (removeEarlierVersion (*earlier, record));

    if (! holders.isEmpty())
        notes.add (stillInUse ("The earlier copy", holders));

    // The record lists the shortcuts that are really there: a Desktop that does not exist gets none.
    const auto menuFiles = createShortcuts (places, applicationFile);

    if (menuFiles != record.menuFiles)
    {
        record.menuFiles = menuFiles;
        record.write (applicationFolder, InstallRecord::fileName());
    }

    return { true, "Installation Successful!", FailureKind::unspecified, places.standaloneFolder, notes };
}

//==============================================================================
ProcedureOutcome uninstall (const InstallPlaces& places, const InstallerPayloads& payloads, ProcedureProgress& progress)
{
    if (! Platform::runsAsOwnerOfUserFolders())
        return wrongUser();

    // The installed uninstaller works on its own folder, wherever the entry points.
    const auto isInstalledUninstaller = runsAsInstalledUninstaller (places);
    const auto applicationPath = isInstalledUninstaller ? places.runningExecutable.getParentDirectory()
                                                        : registeredApplicationFolder (places);
    const auto applicationFolder = Folder::open (applicationPath);
    auto bounds = EarlierInstall::boundsFor (applicationPath, places);
    bounds.applicationRoots = productApplicationRoots (payloads);

    auto reading = EarlierInstall::read (applicationFolder, InstallRecord::fileName(), bounds);

    if (reading.status == InstallRecord::Status::damaged)
        return failure (damagedRecordMessage, FailureKind::damagedInstaller);

    std::optional<InstallRecord> record;

    if (reading.status == InstallRecord::Status::read)
    {
        record = std::move (reading.record);
        record->applicationFolder = applicationPath;
    }
    else if (const auto contents = ProductPayloads::read (payloads))
    {
        // Installed before records existed: the install wrote what this program's archives hold.
        const auto recordedFolder = Platform::recordedVst3Folder();
        record = InstallRecord { Product::version(), recordedFolder != juce::File() ? recordedFolder : places.vst3Folder,
                                 applicationPath, contents->plugin.entries(), contents->application.entries(), 0, {} };
    }
    else if (payloads.plugin.data != nullptr || payloads.standalone.data != nullptr)
    {
        return failure ("Error: The uninstaller is damaged. Please remove " + Product::name() + " by hand.", FailureKind::damagedInstaller);
    }
    else
    {
        return failure ("Error: The record of what is installed is missing. Nothing was removed.", FailureKind::damagedInstaller);
    }

    recoverInterruptedRun (applicationFolder, bounds, rootsOf (*record));

    // A plug-in that is a link is removed as the link; any other link on the way means that
    // the record does not describe what is there.
    const auto vst3Folder = Folder::open (record->vst3Folder);
    const auto pluginIsLink = vst3Folder.kindOf (Product::pluginFileName()) == EntryKind::link;

    for (const auto& entry : record->plugin)
        if (! pluginIsLink && isReachedThroughLink (vst3Folder, entry.path))
            return failure (damagedRecordMessage, FailureKind::damagedInstaller);

    for (const auto& entry : record->application)
        if (isReachedThroughLink (applicationFolder, entry.path))
            return failure (damagedRecordMessage, FailureKind::damagedInstaller);

    progress.start (record->totalBytes());
    Platform::stopRunningApplication (applicationPath.getChildFile (Product::applicationFileName()));

    // Asked before anything goes: where a loaded file cannot be deleted, a host that holds the
    // plug-in would leave the product half removed.
    RootList held;

    if (! pluginIsLink)
        addRoots (held, record->vst3Folder, rootNamesOf (record->plugin));

    auto applicationRoots = rootNamesOf (record->application);
    applicationRoots.add (Product::uninstallerFileName());
    addRoots (held, applicationPath, applicationRoots);

    const auto holders = Platform::programsHolding (presentRoots (held));

    if (! holders.isEmpty() && ! Platform::loadedFilesCanBeDeleted())
        return closeFirst (holders);

    const auto pluginLeft = pluginIsLink ? ! vst3Folder.remove (Product::pluginFileName())
                                         : ! removeEntries (record->plugin, vst3Folder, progress).isEmpty();
    const auto applicationLeft = removeEntries (record->application, applicationFolder, progress);

    if (pluginLeft)
        return failure ("Error: Could not remove the plug-in. Close any program that uses it and try again.", FailureKind::fileInUse);

    // Only the installed uninstaller deletes itself, once it has ended; any other copy (a
    // downloaded installer run with --uninstall) removes the installed one and keeps its own file.
    const auto uninstallerLeft = ! isInstalledUninstaller && ! removeFile (applicationFolder, Product::uninstallerFileName());

    if (! applicationLeft.isEmpty() || uninstallerLeft)
        return failure ("Error: Could not remove " + Product::name() + ". Close it and try again.", FailureKind::fileInUse);

    if (! removeMenuFiles (*record, places, false))
        return failure ("Error: Could not remove the shortcuts. (Run as Administrator?)", FailureKind::registrationFailed);

    if (! removeMenuFiles (*record, places, true) || ! Platform::removeUninstallEntry())
        return failure ("Error: Could not remove the uninstall entry. (Run as Administrator?)", FailureKind::registrationFailed);

    auto notes = pluginIsLink ? juce::StringArray() : moveUserFilesOutOfBundles (vst3Folder, rootNamesOf (record->plugin));

    if (! holders.isEmpty())
        notes.add (stillInUse ("The removed copy", holders));

    // Kept until now, so that an uninstall that stopped early can be run again.
    removeFile (applicationFolder, InstallRecord::fileName());

    if (isInstalledUninstaller)
        Platform::deleteFileLater (uninstallerIn (applicationPath));

    const auto message = pluginIsLink ? juce::String ("Uninstall Successful! The plug-in was a link: only the link was removed.")
                                      : juce::String ("Uninstall Successful!");
    return { true, message, FailureKind::unspecified, applicationPath, notes };
}

//==============================================================================
namespace
{
    /** What start-up knows of the install there is: its record and its entry, never the
        archives of an earlier uninstaller.
    */
    struct InstalledNow
    {
        std::optional<Platform::UninstallEntryReading> entry;
        RecordReading reading;
    };

    InstalledNow readInstalledNow()
    {
        auto entry = Platform::readUninstallEntry();
        const auto folder = entry.has_value() && entry->applicationFolder != juce::File() ? entry->applicationFolder
                                                                                         : InstallPlaces::defaultStandaloneFolder();
        const auto places = InstallPlaces::ofThisProgram (InstallPlaces::defaultVst3Folder(), folder);
        return { std::move (entry), EarlierInstall::read (Folder::open (folder), InstallRecord::fileName(),
                                                          EarlierInstall::boundsFor (folder, places)) };
    }
}

juce::File initialVst3Folder()
{
    const auto now = readInstalledNow();

    if (now.reading.status == InstallRecord::Status::read)
        return now.reading.record.vst3Folder;

    return now.entry.has_value() && now.entry->vst3Folder != juce::File() ? now.entry->vst3Folder : InstallPlaces::defaultVst3Folder();
}

juce::String installedVersion()
{
    const auto now = readInstalledNow();

    if (now.reading.status == InstallRecord::Status::read)
        return now.reading.record.version;

    // A record that cannot be read says nothing; the entry is only for installs without one.
    return now.reading.status == InstallRecord::Status::absent && now.entry.has_value() ? now.entry->version : juce::String();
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
    if (Folder::areSame (standaloneFolder, InstallPlaces::defaultStandaloneFolder()))
        Platform::removeEmptyFolderLater (standaloneFolder.getParentDirectory());
}

} // namespace InstallerEngine
