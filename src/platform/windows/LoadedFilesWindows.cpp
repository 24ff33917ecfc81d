#include "../Platform.h"

#include "OtherProcesses.h"

namespace Platform
{

namespace
{
    /** The snapshot names each module by the path it was loaded from, and so does Windows
        afterwards, also once the file has been renamed.
    */
    bool isAtOrBelow (const juce::File& file, const juce::Array<juce::File>& paths)
    {
        return std::any_of (paths.begin(), paths.end(), [&file] (const juce::File& p) { return file == p || file.isAChildOf (p); });
    }

    bool holdsAny (DWORD processId, const juce::Array<juce::File>& paths)
    {
        // A process that loads or unloads a module meanwhile can make the snapshot fail once.
        auto modules = CreateToolhelp32Snapshot (TH32CS_SNAPMODULE, processId);

        if (modules == INVALID_HANDLE_VALUE && GetLastError() == ERROR_BAD_LENGTH)
            modules = CreateToolhelp32Snapshot (TH32CS_SNAPMODULE, processId);

        if (modules == INVALID_HANDLE_VALUE)
            return false;

        MODULEENTRY32W module {};
        module.dwSize = sizeof (module);
        auto holds = false;

        for (auto more = Module32FirstW (modules, &module); more && ! holds; more = Module32NextW (modules, &module))
            holds = isAtOrBelow (juce::File (juce::String (module.szExePath)), paths);

        CloseHandle (modules);
        return holds;
    }

    /** Windows refuses to open a file for writing while a process has it loaded, as its program
        or as a library: a file that opens so is nobody's module. Anything that cannot be told
        (a link, a folder that does not open, a refusal for another reason) may be.
    */
    bool mayBeLoaded (const Folder& folder, const juce::String& name)
    {
        switch (folder.kindOf (name))
        {
            case EntryKind::nothing:
                return false;

            case EntryKind::file:
            {
                // Opened, never written; a link put there meanwhile is opened as the link.
                const auto file = CreateFileW (folder.path().getChildFile (name).getFullPathName().toWideCharPointer(),
                                               FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

                if (file == INVALID_HANDLE_VALUE)
                    return true;

                CloseHandle (file);
                return false;
            }

            case EntryKind::folder:
            {
                const auto inner = folder.openFolder (name);
                const auto names = inner.names();

                return ! inner.isOpen()
                    || std::any_of (names.begin(), names.end(), [&inner] (const juce::String& n) { return mayBeLoaded (inner, n); });
            }

            case EntryKind::link:
            case EntryKind::other:
                break;
        }

        return true;
    }
}

juce::StringArray programsHolding (const juce::Array<juce::File>& paths)
{
    juce::StringArray programs;

    // The module snapshots of every process take a while (a third of a second under Wine), so
    // they are taken only when a file may be held.
    if (std::none_of (paths.begin(), paths.end(), [] (const juce::File& path)
                      { return mayBeLoaded (Folder::open (path.getParentDirectory()), path.getFileName()); }))
        return programs;

    for (const auto& process : otherProcesses())
    {
        if (! holdsAny (process.id, paths))
            continue;

        const auto& program = process.programFileName;
        programs.addIfNotAlreadyThere (program.endsWithIgnoreCase (".exe") ? program.dropLastCharacters (4) : program);
    }

    return programs;
}

bool loadedFilesCanBeDeleted()
{
    return false;
}

} // namespace Platform
