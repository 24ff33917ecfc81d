#include "InstallerEngine.h"
#include "EarlierInstall.h"
#include "EntryRemoval.h"
#include "DiskSpace.h"
#include "RootSwap.h"
#include "ProductVersion.h"
#include "../platform/Platform.h"
#include "../product/Product.h"

#include <InstallerResources.h>

namespace InstallerEngine
{

namespace
{
    using Platform::EntryKind;
    using Platform::Folder;

    ProcedureOutcome failure (const juce::String& message, FailureKind kind = FailureKind::unspecified)
    {
        return { false, message, kind, {}, {}, {} };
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

        for (const auto& format : record.formats)
            addRoots (roots, format.folder, rootNamesOf (format.entries));

        addRoots (roots, record.applicationFolder, { Product::uninstallerFileName() });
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

    /** The paths that the product itself installs for a kind, earlier and now: any other file
        inside a root that is replaced is the user's.
    */
    PathSet productFilesOf (const InstallRecord::Format& now, const std::optional<InstallRecord>& earlier)
    {
        PathSet files;
        files.add (now.entries);

        if (const auto* before = earlier.has_value() ? earlier->find (now.kind) : nullptr)
            if (Folder::areSame (before->folder, now.folder))
                files.add (before->entries);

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
        const auto oneApplicationFolder = Folder::areSame (earlier.applicationFolder, now.applicationFolder);
        const auto earlierApplication = Folder::open (earlier.applicationFolder);
        juce::StringArray notes;

        // A kind that this install leaves out, or puts elsewhere, goes from where it was.
        for (const auto& before : earlier.formats)
        {
            const auto* after = now.find (before.kind);
            const auto oneFolder = after != nullptr && Folder::areSame (before.folder, after->folder);
            const auto folder = Folder::open (before.folder);

            removeEntries (leftovers (before.entries, after != nullptr ? after->entries : InstalledEntries(), oneFolder), folder);

            if (before.kind == PayloadKind::standalone)
                continue;

            // A bundle that the new version replaced in the same folder carried the user's files along.
            auto goneBundles = rootNamesOf (before.entries);

            if (oneFolder)
                for (const auto& name : rootNamesOf (after->entries))
                    goneBundles.removeString (name, true);

            notes.addArray (moveUserFilesOutOfBundles (folder, goneBundles));
        }

        if (! oneApplicationFolder)
        {
            removeFile (earlierApplication, Product::uninstallerFileName());
            removeFile (earlierApplication, InstallRecord::fileName());
            Folder::open (earlier.applicationFolder.getParentDirectory()).removeIfEmpty (earlier.applicationFolder.getFileName());
        }

        return notes;
    }

    /** Where each kind of a record went; the plug-ins' are what the uninstall entry names. */
    KindFolders foldersOf (const InstallRecord& record, bool withApplication)
    {
        KindFolders folders;

        for (const auto& format : record.formats)
            if (withApplication || format.kind != PayloadKind::standalone)
                folders.push_back ({ format.kind, format.folder });

        return folders;
    }

    /** Puts the uninstall entry of `earlier` back, or removes the entry when nothing was installed. */
    void restoreEntry (const std::optional<InstallRecord>& earlier)
    {
        if (earlier.has_value())
            Platform::writeUninstallEntry (earlier->applicationFolder, foldersOf (*earlier, false),
                                           { earlier->version, earlier->totalBytes() });
        else
            Platform::removeUninstallEntry();
    }

    /** The kinds that an install puts in place: those asked for, else all it carries but those
        that the earlier install left out by choice; in the order it carries them. Nothing when
        one asked for is not carried.
    */
    std::optional<std::vector<PayloadKind>> chosenKinds (const InstallerPayloads& payloads, const InstallOptions& options,
                                                         const std::optional<InstallRecord>& earlier)
    {
        const auto carried = payloads.kinds();
        const auto isIn = [] (const std::vector<PayloadKind>& kinds, PayloadKind kind)
        {
            return std::find (kinds.begin(), kinds.end(), kind) != kinds.end();
        };

        if (options.formats.has_value())
        {
            if (options.formats->empty()
                 || ! std::all_of (options.formats->begin(), options.formats->end(), [&] (PayloadKind k) { return isIn (carried, k); }))
                return std::nullopt;

            std::vector<PayloadKind> kinds;

            for (const auto kind : carried)
                if (isIn (*options.formats, kind))
                    kinds.push_back (kind);

            return kinds;
        }

        // A format that a later version brings is installed; one that the user left out stays out.
        std::vector<PayloadKind> kinds;

        for (const auto kind : carried)
            if (! earlier.has_value() || ! isIn (earlier->declined, kind))
                kinds.push_back (kind);

        return kinds.empty() ? carried : kinds;
    }

    /** Where the install puts its shortcuts (only to a Standalone) and, where it is a file, its uninstall entry. */
    juce::Array<juce::File> menuFilesOf (const InstallPlaces& places, bool withShortcuts = true)
    {
        juce::Array<juce::File> files;

        if (withShortcuts)
            files.addArray ({ places.desktopFolder.getChildFile (Platform::shortcutFileName()),
                              places.startMenuFolder.getChildFile (Platform::shortcutFileName()) });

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

        if (const auto contents = PayloadContents::read (payloads.archiveOf (PayloadKind::standalone)))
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
ProcedureOutcome install (const InstallPlaces& places, const InstallerPayloads& carriedPayloads, ProcedureProgress& progress,
                          const InstallOptions& options)
{
    if (! Platform::runsAsOwnerOfUserFolders())
        return wrongUser();

    if (carriedPayloads.archives.empty() || carriedPayloads.uninstaller.data == nullptr
         || std::any_of (carriedPayloads.archives.begin(), carriedPayloads.archives.end(), [] (const auto& a) { return a.bytes.data == nullptr; }))
        return failure ("Error: Payload not found in installer!", FailureKind::damagedInstaller);

    const auto found = EarlierInstall::find (places);
    const auto earlier = found.reading.status == InstallRecord::Status::read ? std::make_optional (found.reading.record) : std::nullopt;
    const auto kinds = chosenKinds (carriedPayloads, options, earlier);

    if (! kinds.has_value())
        return failure ("Error: This installer carries only " + PayloadKinds::listOf (carriedPayloads.kinds()) + ". Nothing was changed.");

    // From here on the install knows only the kinds that it puts in place.
    const auto payloads = carriedPayloads.only (*kinds);

    // A kind without a folder on this system (AAX on Linux) has nowhere to go.
    for (const auto kind : payloads.kinds())
        if (places.folderFor (kind) == juce::File())
            return failure (accessDeniedMessage, FailureKind::accessDenied);

    // Held open from here on: whatever happens to the paths, the install works in these folders.
    const auto applicationFolder = Folder::openCreating (places.standaloneFolder);
    std::vector<std::pair<PayloadKind, Folder>> folders;

    for (const auto kind : payloads.kinds())
        folders.push_back ({ kind, kind == PayloadKind::standalone ? applicationFolder.duplicate()
                                                                   : Folder::openCreating (places.folderFor (kind)) });

    // Every destination is checked before anything is written.
    for (const auto kind : payloads.kinds())
        if (isReadOnlyFile (places.folderFor (kind).getChildFile (Product::rootNameOf (kind))))
            return failure (accessDeniedMessage, FailureKind::accessDenied);

    const auto folderOf = [&folders] (PayloadKind kind) -> const Folder&
    {
        return std::find_if (folders.begin(), folders.end(), [kind] (const auto& f) { return f.first == kind; })->second;
    };

    if (! places.standaloneFolder.hasWriteAccess()
         || std::any_of (folders.begin(), folders.end(), [&places] (const auto& f) { return ! places.folderFor (f.first).hasWriteAccess(); }))
        return failure (accessDeniedMessage, FailureKind::accessDenied);

    if (! applicationFolder.isOpen() || std::any_of (folders.begin(), folders.end(), [] (const auto& f) { return ! f.second.isOpen(); }))
        return failure (writeFailedMessage, FailureKind::writeFailed);

    // Each archive's directory is read here, once, and everything below works from it.
    const auto contents = ProductPayloads::read (payloads);

    if (! contents.has_value())
        return failure (damagedMessage, FailureKind::damagedInstaller);

    if (! options.allowDowngrade)
    {
        const auto version = installedVersion (found);

        if (! version.has_value())
            return failure ("Error: The installed version cannot be read. Nothing was changed.", FailureKind::newerInstalled);

        if (version->isNotEmpty() && ProductVersion::compare (*version, Product::version()) > 0)
            return failure ("A newer version (" + *version + ") is already installed.", FailureKind::newerInstalled);
    }

    const auto hasStandalone = contents->find (PayloadKind::standalone) != nullptr;
    InstallRecord record { Product::version(), places.standaloneFolder, {}, contents->uninstaller.programSize(),
                           menuFilesOf (places, hasStandalone), {} };

    for (const auto& format : contents->formats)
        record.formats.push_back ({ format.kind, places.folderFor (format.kind), format.contents.entries() });

    for (const auto kind : carriedPayloads.kinds())
        if (std::find (kinds->begin(), kinds->end(), kind) == kinds->end())
            record.declined.push_back (kind);

    // Installed with the application where launchers need the product's icon as a file.
    const auto icon = hasStandalone ? Platform::launcherIcon() : std::nullopt;

    if (icon.has_value())
        for (auto& format : record.formats)
            if (format.kind == PayloadKind::standalone)
                format.entries.push_back ({ icon->fileName, false, (juce::int64) icon->size });

    RootList roots;

    for (const auto& format : record.formats)
        addRoots (roots, format.folder, rootNamesOf (format.entries));

    addRoots (roots, places.standaloneFolder, { Product::uninstallerFileName() });

    if (earlier.has_value())
        for (const auto& r : rootsOf (*earlier))
            addRoots (roots, r.folder, r.names);

    recoverInterruptedRun (applicationFolder, EarlierInstall::boundsFor (places.standaloneFolder, places), roots);

    // The record, and a little room for the file system's own needs, in every folder.
    std::vector<DiskSpace::Destination> needs { DiskSpace::of (applicationFolder, contents->uninstaller.programSize() + (1 << 20)) };

    for (const auto& format : record.formats)
        needs.push_back (DiskSpace::of (folderOf (format.kind), totalBytesOf (format.entries) + (1 << 20)));

    const auto shortage = DiskSpace::shortage (needs);

    if (shortage.isNotEmpty())
        return failure (shortage, FailureKind::writeFailed);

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
    auto result = ExtractionResult::extracted;

    for (const auto& format : contents->formats)
    {
        const auto* recorded = record.find (format.kind);
        result = swap.stage (format.contents, folderOf (format.kind), productFilesOf (*recorded, earlier));

        if (result != ExtractionResult::extracted)
            return abandon (result == ExtractionResult::damaged ? damagedMessage : writeFailedMessage,
                            result == ExtractionResult::damaged ? FailureKind::damagedInstaller : FailureKind::writeFailed);
    }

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
    if (! Platform::writeUninstallEntry (places.standaloneFolder, foldersOf (record, false), { record.version, record.totalBytes() })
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

    // The record lists the menu files that are really there: a Desktop that does not exist gets
    // no shortcut, and a product without a Standalone none at all.
    auto menuFiles = menuFilesOf (places, false);

    if (hasStandalone)
        menuFiles = createShortcuts (places, places.standaloneFolder.getChildFile (Product::applicationFileName()));
    else if (earlier.has_value())
        removeMenuFiles (*earlier, places, false);

    menuFiles.removeIf ([] (const juce::File& file) { return Platform::entryKindOf (file) == EntryKind::nothing; });

    if (menuFiles != record.menuFiles)
    {
        record.menuFiles = menuFiles;
        record.write (applicationFolder, InstallRecord::fileName());
    }

    return { true, "Installation Successful!", FailureKind::unspecified, places.standaloneFolder, notes, foldersOf (record, true) };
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
        record->moveApplicationFolder (applicationPath);
    }
    else if (const auto contents = ProductPayloads::read (payloads))
    {
        // Installed before records existed: the install wrote what this program's archives hold.
        const auto recordedFolder = Platform::recordedVst3Folder();
        record = InstallRecord { Product::version(), applicationPath, {}, 0, {}, {} };

        for (const auto& format : contents->formats)
        {
            const auto folder = format.kind == PayloadKind::standalone ? applicationPath
                              : format.kind == PayloadKind::vst3 && recordedFolder != juce::File() ? recordedFolder
                              : places.folderFor (format.kind);
            record->formats.push_back ({ format.kind, folder, format.contents.entries() });
        }
    }
    else if (! payloads.archives.empty())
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
    struct Removal
    {
        const InstallRecord::Format& format;
        Folder folder;
        bool isLink;
    };

    std::vector<Removal> removals;

    for (const auto& format : record->formats)
    {
        auto folder = format.kind == PayloadKind::standalone ? applicationFolder.duplicate() : Folder::open (format.folder);
        const auto isLink = format.kind != PayloadKind::standalone
                         && folder.kindOf (Product::rootNameOf (format.kind)) == EntryKind::link;

        for (const auto& entry : format.entries)
            if (! isLink && isReachedThroughLink (folder, entry.path))
                return failure (damagedRecordMessage, FailureKind::damagedInstaller);

        removals.push_back ({ format, std::move (folder), isLink });
    }

    progress.start (record->totalBytes());
    Platform::stopRunningApplication (applicationPath.getChildFile (Product::applicationFileName()));

    // Asked before anything goes: where a loaded file cannot be deleted, a host that holds the
    // plug-in would leave the product half removed.
    RootList held;

    for (const auto& removal : removals)
        if (! removal.isLink)
            addRoots (held, removal.format.folder, rootNamesOf (removal.format.entries));

    addRoots (held, applicationPath, { Product::uninstallerFileName() });

    const auto holders = Platform::programsHolding (presentRoots (held));

    if (! holders.isEmpty() && ! Platform::loadedFilesCanBeDeleted())
        return closeFirst (holders);

    auto pluginLeft = false;
    auto applicationLeft = false;

    for (const auto& removal : removals)
    {
        if (removal.format.kind == PayloadKind::standalone)
            applicationLeft = ! removeEntries (removal.format.entries, removal.folder, progress).isEmpty() || applicationLeft;
        else if (removal.isLink)
            pluginLeft = ! removal.folder.remove (Product::rootNameOf (removal.format.kind)) || pluginLeft;
        else
            pluginLeft = ! removeEntries (removal.format.entries, removal.folder, progress).isEmpty() || pluginLeft;
    }

    if (pluginLeft)
        return failure ("Error: Could not remove the plug-in. Close any program that uses it and try again.", FailureKind::fileInUse);

    // Only the installed uninstaller deletes itself, once it has ended; any other copy (a
    // downloaded installer run with --uninstall) removes the installed one and keeps its own file.
    const auto uninstallerLeft = ! isInstalledUninstaller && ! removeFile (applicationFolder, Product::uninstallerFileName());

    if (applicationLeft || uninstallerLeft)
        return failure ("Error: Could not remove " + Product::name() + ". Close it and try again.", FailureKind::fileInUse);

    if (! removeMenuFiles (*record, places, false))
        return failure ("Error: Could not remove the shortcuts. (Run as Administrator?)", FailureKind::registrationFailed);

    if (! removeMenuFiles (*record, places, true) || ! Platform::removeUninstallEntry())
        return failure ("Error: Could not remove the uninstall entry. (Run as Administrator?)", FailureKind::registrationFailed);

    juce::StringArray notes;
    auto anyLink = false;

    for (const auto& removal : removals)
    {
        anyLink = anyLink || removal.isLink;

        if (removal.format.kind != PayloadKind::standalone && ! removal.isLink)
            notes.addArray (moveUserFilesOutOfBundles (removal.folder, rootNamesOf (removal.format.entries)));
    }

    if (! holders.isEmpty())
        notes.add (stillInUse ("The removed copy", holders));

    // Kept until now, so that an uninstall that stopped early can be run again.
    removeFile (applicationFolder, InstallRecord::fileName());

    if (isInstalledUninstaller)
        Platform::deleteFileLater (uninstallerIn (applicationPath));

    const auto message = anyLink ? juce::String ("Uninstall Successful! The plug-in was a link: only the link was removed.")
                                 : juce::String ("Uninstall Successful!");
    return { true, message, FailureKind::unspecified, applicationPath, notes, {} };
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

KindFolders initialPluginFolders()
{
    const auto now = readInstalledNow();
    KindFolders folders;

    for (const auto kind : PayloadKinds::all)
    {
        if (kind == PayloadKind::standalone)
            continue;

        const auto* recorded = now.reading.status == InstallRecord::Status::read ? now.reading.record.find (kind) : nullptr;
        const auto entered = now.entry.has_value() ? PayloadKinds::folderIn (now.entry->pluginFolders, kind) : juce::File();
        const auto folder = recorded != nullptr ? recorded->folder
                          : entered != juce::File() ? entered
                          : InstallPlaces::defaultFolderFor (kind);

        if (folder != juce::File())
            folders.push_back ({ kind, folder });
    }

    return folders;
}

juce::File initialVst3Folder()
{
    return PayloadKinds::folderIn (initialPluginFolders(), PayloadKind::vst3);
}

std::vector<PayloadKind> installedKinds()
{
    const auto now = readInstalledNow();
    return now.reading.status == InstallRecord::Status::read ? now.reading.record.kinds() : std::vector<PayloadKind>();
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
