#include "../Platform.h"

#include "WindowsHeaders.h"

#include <tlhelp32.h>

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
    const auto processes = CreateToolhelp32Snapshot (TH32CS_SNAPPROCESS, 0);

    if (processes == INVALID_HANDLE_VALUE)
        return programs;

    PROCESSENTRY32W process {};
    process.dwSize = sizeof (process);

    for (auto more = Process32FirstW (processes, &process); more; more = Process32NextW (processes, &process))
    {
        if (process.th32ProcessID == 0 || process.th32ProcessID == GetCurrentProcessId()
             || ! holdsAny (process.th32ProcessID, paths))
            continue;

        const juce::String program (process.szExeFile);
        programs.addIfNotAlreadyThere (program.endsWithIgnoreCase (".exe") ? program.dropLastCharacters (4) : program);
    }

    CloseHandle (processes);
    return programs;
}

bool loadedFilesCanBeDeleted()
{
    return false;
}

} // namespace Platform
