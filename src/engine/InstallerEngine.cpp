#include "InstallerEngine.h"
#include "ArchiveRemoval.h"
#include "PayloadExtraction.h"
#include "../platform/Platform.h"
#include "../product/Product.h"

#include <InstallerResources.h>

#include <algorithm>

InstallerPayloads InstallerPayloads::embedded()
{
    return { { InstallerResources::OrvanePluvex_Payload_zip, (size_t) InstallerResources::OrvanePluvex_Payload_zipSize },
             { InstallerResources::OrvanePluvex_Standalone_Payload_zip, (size_t) InstallerResources::OrvanePluvex_Standalone_Payload_zipSize } };
}

namespace InstallerEngine
{

namespace
{
    ProcedureOutcome failure (const juce::String& message, FailureKind kind = FailureKind::unspecified)
    {
        return { false, message, kind };
    }

    ProcedureOutcome success (const juce::String& message)   { return { true, message }; }

    const juce::String damagedMessage { "Error: The installer is damaged. Please download it again." };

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

    bool copyUninstaller (const juce::File& runningExecutable, const juce::File& uninstaller)
    {
        // Run from the installed copy itself, also through another path to it (a linked folder),
        // the uninstaller is already in place; deleting it first would lose it.
        if (Platform::isSameFile (runningExecutable, uninstaller))
            return true;

        uninstaller.deleteFile();

        if (! runningExecutable.copyFileTo (uninstaller))
            return false;

        uninstaller.setExecutePermission (true);
        return uninstaller.getSize() == runningExecutable.getSize();
    }

    /** The plug-in archive holds the plug-in alone (a file or a bundle); the application's
        holds the application file and whatever it needs beside it.
    */
    bool hasExpectedRoots (const InstallerPayloads& payloads)
    {
        const auto pluginRoots = payloadRoots (payloads.plugin);
        const auto applicationRoots = payloadRoots (payloads.standalone);

        if (! pluginRoots.has_value() || ! applicationRoots.has_value())
            return false;

        const auto isApplication = [] (const PayloadRoot& root)
        {
            return root.name == Product::applicationFileName() && ! root.isFolder;
        };

        return pluginRoots->size() == 1 && pluginRoots->front().name == Product::pluginFileName()
            && std::any_of (applicationRoots->begin(), applicationRoots->end(), isApplication);
    }

    /** What the archive's files take once extracted, as its central directory states it. */
    juce::int64 extractedSize (const Payload& payload)
    {
        juce::MemoryInputStream stream (payload.data, payload.size, false);
        juce::ZipFile archive (stream);
        juce::int64 total = 0;

        for (int i = 0; i < archive.getNumEntries(); ++i)
            total += archive.getEntry (i)->uncompressedSize;

        return total;
    }

    Platform::UninstallEntryDetails entryDetails (const InstallerPayloads& payloads, const juce::File& uninstaller)
    {
        return { Product::version(),
                 extractedSize (payloads.plugin) + extractedSize (payloads.standalone) + uninstaller.getSize() };
    }

    void createDirectoryIfMissing (const juce::File& folder)
    {
        if (! folder.exists())
            folder.createDirectory();
    }
}

//==============================================================================
ProcedureOutcome install (const InstallPlaces& places, const InstallerPayloads& payloads, ProcedureProgress& progress)
{
    if (! Platform::runsAsOwnerOfHome())
        return wrongUser();

    if (payloads.plugin.data == nullptr || payloads.standalone.data == nullptr)
        return failure ("Error: Payload not found in installer!", FailureKind::damagedInstaller);

    createDirectoryIfMissing (places.vst3Folder);
    createDirectoryIfMissing (places.standaloneFolder);

    const auto pluginFile = places.vst3Folder.getChildFile (Product::pluginFileName());
    const auto applicationFile = places.standaloneFolder.getChildFile (Product::applicationFileName());

    if (isReadOnlyFile (pluginFile) || isReadOnlyFile (applicationFile) || ! places.standaloneFolder.hasWriteAccess())
        return failure ("Error: Access Denied. Please run as Administrator.", FailureKind::accessDenied);

    // Decided from both central directories before anything is written.
    if (! hasExpectedRoots (payloads))
        return failure (damagedMessage, FailureKind::damagedInstaller);

    progress.start (extractedSize (payloads.plugin) + extractedSize (payloads.standalone));

    // Both archives are extracted whatever the first gave.
    const auto pluginResult = extractPayload (payloads.plugin, places.vst3Folder, progress);
    const auto applicationResult = extractPayload (payloads.standalone, places.standaloneFolder, progress);

    if (pluginResult == ExtractionResult::damaged || applicationResult == ExtractionResult::damaged)
        return failure (damagedMessage, FailureKind::damagedInstaller);

    if (pluginResult != ExtractionResult::extracted || applicationResult != ExtractionResult::extracted)
        return failure ("Failed to write files. (Run as Administrator?)", FailureKind::writeFailed);

    // Without the uninstaller and its entry the product could not be removed again.
    const auto uninstaller = places.standaloneFolder.getChildFile (Product::uninstallerFileName());

    if (! copyUninstaller (places.runningExecutable, uninstaller)
        || ! Platform::writeUninstallEntry (places.standaloneFolder, places.vst3Folder, entryDetails (payloads, uninstaller)))
        return failure ("Error: Could not register the uninstaller. (Run as Administrator?)", FailureKind::registrationFailed);

    // A shortcut that cannot be saved costs the user nothing that matters.
    Platform::createShortcut (applicationFile, places.desktopFolder.getChildFile (Platform::shortcutFileName()));
    places.startMenuFolder.createDirectory();
    Platform::createShortcut (applicationFile, places.startMenuFolder.getChildFile (Platform::shortcutFileName()));

    return success ("Installation Successful!");
}

//==============================================================================
ProcedureOutcome uninstall (const InstallPlaces& places, const InstallerPayloads& payloads, ProcedureProgress& progress)
{
    if (! Platform::runsAsOwnerOfHome())
        return wrongUser();

    const auto applicationFile = places.standaloneFolder.getChildFile (Product::applicationFileName());
    Platform::stopRunningApplication (applicationFile);

    // The plug-in is where the install put it; the panel's folder only when nothing is recorded.
    const auto recordedFolder = Platform::recordedVst3Folder();
    const auto vst3Folder = recordedFolder != juce::File() ? recordedFolder : places.vst3Folder;

    // Exactly the files of this installer's own archives: whatever the user added stays.
    progress.start (extractedSize (payloads.plugin) + extractedSize (payloads.standalone));
    const auto pluginLeft = removeArchiveEntries (payloads.plugin, vst3Folder, progress);
    const auto applicationLeft = removeArchiveEntries (payloads.standalone, places.standaloneFolder, progress);

    if (! pluginLeft.has_value() || ! applicationLeft.has_value())
        return failure ("Error: The uninstaller is damaged. Please remove " + Product::name() + " by hand.", FailureKind::damagedInstaller);

    if (! pluginLeft->isEmpty())
        return failure ("Error: Could not remove the plug-in. Close any program that uses it and try again.", FailureKind::fileInUse);

    // Only the installed uninstaller deletes itself, once it has ended; any other copy (a
    // downloaded installer run with --uninstall) removes the installed one and keeps its own file.
    const auto uninstaller = places.standaloneFolder.getChildFile (Product::uninstallerFileName());
    const auto runsAsInstalledUninstaller = Platform::isSameFile (places.runningExecutable, uninstaller);

    if (! runsAsInstalledUninstaller)
        uninstaller.deleteFile();

    if (! applicationLeft->isEmpty() || (! runsAsInstalledUninstaller && uninstaller.existsAsFile()))
        return failure ("Error: Could not remove " + Product::name() + ". Close it and try again.", FailureKind::fileInUse);

    places.desktopFolder.getChildFile (Platform::shortcutFileName()).deleteFile();

    // Other shortcuts in the vendor's menu folder stay; deleting a folder only removes an empty one.
    places.startMenuFolder.getChildFile (Platform::shortcutFileName()).deleteFile();
    places.startMenuFolder.deleteFile();

    if (! Platform::removeUninstallEntry())
        return failure ("Error: Could not remove the uninstall entry. (Run as Administrator?)", FailureKind::registrationFailed);

    if (runsAsInstalledUninstaller)
        Platform::deleteFileLater (uninstaller);

    return success ("Uninstall Successful!");
}

//==============================================================================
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
}

} // namespace InstallerEngine
