#pragma once

#include "WindowsHeaders.h"

#include <tlhelp32.h>

namespace Platform
{

/** A process that runs now, by the Tool Help snapshot: its id and its program's file name. */
struct RunningProcess
{
    DWORD id = 0;
    juce::String programFileName;
};

/** Every process that runs now but this one (and the system's idle process). */
inline std::vector<RunningProcess> otherProcesses()
{
    std::vector<RunningProcess> found;
    const auto snapshot = CreateToolhelp32Snapshot (TH32CS_SNAPPROCESS, 0);

    if (snapshot == INVALID_HANDLE_VALUE)
        return found;

    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof (entry);

    for (auto more = Process32FirstW (snapshot, &entry); more; more = Process32NextW (snapshot, &entry))
        if (entry.th32ProcessID != 0 && entry.th32ProcessID != GetCurrentProcessId())
            found.push_back ({ entry.th32ProcessID, juce::String (entry.szExeFile) });

    CloseHandle (snapshot);
    return found;
}

} // namespace Platform
