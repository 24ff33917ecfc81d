#include "InstallRecord.h"
#include "EntryNames.h"
#include "ProductVersion.h"
#include "../platform/Platform.h"
#include "../product/Product.h"

#include <set>

namespace
{
    constexpr int formatVersion = 1;
    constexpr juce::int64 largestRecord = 64 << 20;

    juce::var entriesToVar (const InstalledEntries& entries)
    {
        juce::Array<juce::var> list;

        for (const auto& entry : entries)
        {
            auto object = std::make_unique<juce::DynamicObject>();
            object->setProperty ("path", entry.path);

            if (entry.isFolder)
                object->setProperty ("folder", true);
            else
                object->setProperty ("size", entry.size);

            list.add (juce::var (object.release()));
        }

        return list;
    }

    /** The entries of a list, each a safe path that lies in the root `requiredRoot` when one is
        given; nothing when anything about them is wrong.
    */
    std::optional<InstalledEntries> entriesFromVar (const juce::var& list, const std::function<bool (const juce::String&)>& rootIsAllowed)
    {
        if (! list.isArray())
            return std::nullopt;

        InstalledEntries entries;
        std::set<juce::String> seen;

        for (const auto& item : *list.getArray())
        {
            const auto path = item["path"];
            const auto isFolder = item["folder"];
            const auto size = item["size"];

            if (! path.isString() || ! EntryNames::isSafePath (path.toString()) || ! rootIsAllowed (rootOf (path.toString()))
                 || ! seen.insert (EntryNames::caseFolded (path.toString())).second)
                return std::nullopt;

            if (isFolder.isBool() && (bool) isFolder)
            {
                entries.push_back ({ path.toString(), true, 0 });
                continue;
            }

            if (! (size.isInt() || size.isInt64()) || (juce::int64) size < 0)
                return std::nullopt;

            entries.push_back ({ path.toString(), false, (juce::int64) size });
        }

        return entries;
    }

    /** An absolute path of the record; nothing if it is anything else. */
    std::optional<juce::File> pathFromVar (const juce::var& value)
    {
        if (! value.isString() || ! juce::File::isAbsolutePath (value.toString()))
            return std::nullopt;

        return juce::File (value.toString());
    }

    bool isRecordOrUninstallerName (const juce::String& root)
    {
        const auto folded = EntryNames::caseFolded (root);

        for (const auto& name : { InstallRecord::fileIn ({}).getFileName(), InstallRecord::pendingFileIn ({}).getFileName(),
                                  Product::uninstallerFileName() })
            if (folded == EntryNames::caseFolded (name) || folded.startsWith (EntryNames::caseFolded (name) + "."))
                return true;

        return false;
    }
}

//==============================================================================
juce::String InstallRecord::toText() const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("format", formatVersion);
    object->setProperty ("product", Product::name());
    object->setProperty ("version", version);
    object->setProperty ("vst3Folder", vst3Folder.getFullPathName());
    object->setProperty ("applicationFolder", applicationFolder.getFullPathName());
    object->setProperty ("uninstallerSize", uninstallerSize);
    object->setProperty ("plugin", entriesToVar (plugin));
    object->setProperty ("application", entriesToVar (application));

    juce::Array<juce::var> menu;

    for (const auto& file : menuFiles)
        menu.add (file.getFullPathName());

    object->setProperty ("menuFiles", menu);

    return juce::JSON::toString (juce::var (object.release()));
}

std::optional<InstallRecord> InstallRecord::fromText (const juce::String& text)
{
    juce::var parsed;

    if (juce::JSON::parse (text, parsed).failed() || ! parsed.isObject() || (int) parsed["format"] != formatVersion)
        return std::nullopt;

    const auto vst3 = pathFromVar (parsed["vst3Folder"]);
    const auto application = pathFromVar (parsed["applicationFolder"]);
    const auto uninstaller = parsed["uninstallerSize"];

    if (! vst3.has_value() || ! application.has_value() || ! parsed["version"].isString()
         || ! ProductVersion::isValid (parsed["version"].toString())
         || ! (uninstaller.isInt() || uninstaller.isInt64()) || (juce::int64) uninstaller < 0)
        return std::nullopt;

    // The plug-in's entries lie in the product's plug-in; the application's never take the names
    // of the uninstaller or of this record.
    const auto plugin = entriesFromVar (parsed["plugin"], [] (const juce::String& root) { return root == Product::pluginFileName(); });
    const auto applicationEntries = entriesFromVar (parsed["application"], [] (const juce::String& root) { return ! isRecordOrUninstallerName (root); });

    if (! plugin.has_value() || ! applicationEntries.has_value() || ! parsed["menuFiles"].isArray())
        return std::nullopt;

    // Only files of the names that the install gives its shortcuts and its entry.
    juce::Array<juce::File> menuFiles;
    const juce::StringArray menuNames { Platform::shortcutFileName(), Platform::uninstallEntryFile().getFileName() };

    for (const auto& item : *parsed["menuFiles"].getArray())
    {
        const auto file = pathFromVar (item);

        if (! file.has_value() || ! menuNames.contains (file->getFileName()) || file->getFileName().isEmpty())
            return std::nullopt;

        menuFiles.add (*file);
    }

    return InstallRecord { parsed["version"].toString(), *vst3, *application, *plugin, *applicationEntries,
                           (juce::int64) uninstaller, menuFiles };
}

//==============================================================================
juce::String InstallRecord::fileName()          { return "install-record.json"; }
juce::String InstallRecord::pendingFileName()   { return "install-record.pending.json"; }

juce::File InstallRecord::fileIn (const juce::File& applicationFolder)          { return applicationFolder.getChildFile (fileName()); }
juce::File InstallRecord::pendingFileIn (const juce::File& applicationFolder)   { return applicationFolder.getChildFile (pendingFileName()); }

RecordReading InstallRecord::read (const Platform::Folder& folder, const juce::String& name)
{
    if (folder.kindOf (name) == Platform::EntryKind::nothing)
        return {};

    const auto bytes = folder.readFile (name, largestRecord);

    if (! bytes.has_value())
        return { Status::damaged, {} };

    auto record = fromText (bytes->toString());

    if (! record.has_value())
        return { Status::damaged, {} };

    return { Status::read, std::move (*record) };
}

RecordReading InstallRecord::read (const juce::File& file)
{
    return read (Platform::Folder::open (file.getParentDirectory()), file.getFileName());
}

bool InstallRecord::write (const Platform::Folder& folder, const juce::String& name) const
{
    const auto temporary = name + ".partial";

    // Whatever an interrupted run or anyone else left under the temporary name goes first, a
    // link as a link; the new file is then created where nothing is.
    folder.remove (temporary);

    const auto text = toText();
    auto written = false;

    if (auto out = folder.createFile (temporary))
    {
        written = out->write (text.toRawUTF8(), text.getNumBytesAsUTF8());

        // On disk before the rename makes it count: a power cut never leaves an empty record.
        out->flush();
    }

    if (written && folder.replace (temporary, name))
        return folder.sync();

    folder.remove (temporary);
    return false;
}

bool InstallRecord::write (const juce::File& file) const
{
    return write (Platform::Folder::open (file.getParentDirectory()), file.getFileName());
}
