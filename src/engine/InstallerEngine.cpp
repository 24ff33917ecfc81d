#include "InstallerEngine.h"
#include "PayloadExtraction.h"
#include "../platform/Platform.h"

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
    ProcedureOutcome failure (const juce::String& message)   { return { false, message }; }
    ProcedureOutcome success (const juce::String& message)   { return { true, message }; }

    const juce::String damagedMessage { "Error: The installer is damaged. Please download it again." };

    /** No write access to something that exists as a file; a missing file or a folder passes. */
    bool isReadOnlyFile (const juce::File& file)
    {
        return ! file.hasWriteAccess() && file.existsAsFile();
    }

    bool copyUninstaller (const juce::File& runningExecutable, const juce::File& uninstaller)
    {
        // Run from the installed copy itself, the uninstaller is already in place; deleting it
        // first would lose it.
        if (runningExecutable == uninstaller)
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
            return root.name == Platform::applicationFileName() && ! root.isFolder;
        };

        return pluginRoots->size() == 1 && pluginRoots->front().name == pluginFileName
            && std::any_of (applicationRoots->begin(), applicationRoots->end(), isApplication);
    }

    void createDirectoryIfMissing (const juce::File& folder)
    {
        if (! folder.exists())
            folder.createDirectory();
    }
}

//==============================================================================
ProcedureOutcome install (const InstallPlaces& places, const InstallerPayloads& payloads)
{
    if (payloads.plugin.data == nullptr || payloads.standalone.data == nullptr)
        return failure ("Error: Payload not found in installer!");

    createDirectoryIfMissing (places.vst3Folder);
    createDirectoryIfMissing (places.standaloneFolder);

    const auto pluginFile = places.vst3Folder.getChildFile (pluginFileName);
    const auto applicationFile = places.standaloneFolder.getChildFile (Platform::applicationFileName());

    if (isReadOnlyFile (pluginFile) || isReadOnlyFile (applicationFile) || ! places.standaloneFolder.hasWriteAccess())
        return failure ("Error: Access Denied. Please run as Administrator.");

    // Decided from both central directories before anything is written.
    if (! hasExpectedRoots (payloads))
        return failure (damagedMessage);

    // Both archives are extracted whatever the first gave.
    const auto pluginResult = extractPayload (payloads.plugin, places.vst3Folder);
    const auto applicationResult = extractPayload (payloads.standalone, places.standaloneFolder);

    if (pluginResult == ExtractionResult::damaged || applicationResult == ExtractionResult::damaged)
        return failure (damagedMessage);

    if (pluginResult != ExtractionResult::extracted || applicationResult != ExtractionResult::extracted)
        return failure ("Failed to write files. (Run as Administrator?)");

    // Without the uninstaller and its entry the product could not be removed again.
    if (! copyUninstaller (places.runningExecutable, places.standaloneFolder.getChildFile (Platform::uninstallerFileName()))
        || ! Platform::writeUninstallEntry (places.standaloneFolder, places.vst3Folder))
        return failure ("Error: Could not register the uninstaller. (Run as Administrator?)");

    // A shortcut that cannot be saved costs the user nothing that matters.
    Platform::createShortcut (applicationFile, places.desktopFolder.getChildFile (Platform::shortcutFileName()));
    places.startMenuFolder.createDirectory();
    Platform::createShortcut (applicationFile, places.startMenuFolder.getChildFile (Platform::shortcutFileName()));

    return success ("Installation Successful!");
}

//==============================================================================
ProcedureOutcome uninstall (const InstallPlaces& places)
{
    const auto applicationFile = places.standaloneFolder.getChildFile (Platform::applicationFileName());
    Platform::stopRunningApplication (applicationFile);

    // The plug-in may have gone to a folder chosen at install time.
    juce::Array<juce::File> pluginFiles { places.vst3Folder.getChildFile (pluginFileName) };
    const auto recordedFolder = Platform::recordedVst3Folder();

    if (recordedFolder != juce::File())
        pluginFiles.addIfNotAlreadyThere (recordedFolder.getChildFile (pluginFileName));

    for (const auto& plugin : pluginFiles)
        plugin.deleteRecursively (false);

    applicationFile.deleteFile();

    for (const auto& file : pluginFiles)
        if (file.exists())
            return failure ("Error: Could not remove the plug-in. Close any program that uses it and try again.");

    if (applicationFile.exists())
        return failure ("Error: Could not remove Orvane Pluvex. Close it and try again.");

    places.desktopFolder.getChildFile (Platform::shortcutFileName()).deleteFile();

    // Other shortcuts in the vendor's menu folder stay; deleting a folder only removes an empty one.
    places.startMenuFolder.getChildFile (Platform::shortcutFileName()).deleteFile();
    places.startMenuFolder.deleteFile();

    Platform::removeUninstallEntry();
    Platform::deleteFileLater (places.runningExecutable);

    return success ("Uninstall Successful!");
}

//==============================================================================
void finishInstall (bool launchApplication, const juce::File& standaloneFolder)
{
    const auto applicationFile = standaloneFolder.getChildFile (Platform::applicationFileName());

    if (launchApplication && applicationFile.existsAsFile())
        Platform::launchApplication (applicationFile);
}

void finishUninstall (const juce::File& standaloneFolder)
{
    Platform::removeFolderLater (standaloneFolder);
}

} // namespace InstallerEngine
