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
}

juce::StringArray programsHolding (const juce::Array<juce::File>& paths)
{
    juce::StringArray programs;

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
