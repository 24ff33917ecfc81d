#include "../TestEnvironment.h"

#include <windows.h>

namespace TestEnvironment
{

void prepare()
{
    // Every run under Wine has a fresh prefix of its own: nothing to isolate.
}

std::shared_ptr<void> preventDeletion (const juce::File& file)
{
    // Opened without delete sharing, as a host holding a plug-in has it. (JUCE's own streams
    // share deletion and would block nothing.)
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;

    return std::shared_ptr<void> (handle, [] (void* h) { CloseHandle (h); });
}

std::shared_ptr<void> preventEntryRemoval()
{
    // A key with a subkey cannot be deleted by RegDeleteKey.
    constexpr auto blocker = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvanePluvex\\Blocker";
    HKEY key = nullptr;

    if (RegCreateKeyExW (HKEY_LOCAL_MACHINE, blocker, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;

    RegCloseKey (key);
    return std::shared_ptr<void> (nullptr, [blocker] (void*) { RegDeleteKeyW (HKEY_LOCAL_MACHINE, blocker); });
}

void setVariable (const char* name, const juce::String& value)
{
    SetEnvironmentVariableW (juce::String (name).toWideCharPointer(), value.toWideCharPointer());
}

bool deletesOnlyAtRestart (const juce::File& file)
{
    // Such paths never reach cmd.exe, whose Wine version expands them again.
    return file.getFullPathName().containsAnyOf ("%!");
}

juce::StringArray systemToolNames()
{
    return { "cmd.exe", "taskkill.exe", "ping.exe" };
}

bool isExecutable (const juce::File& file)
{
    return file.existsAsFile();
}

int openHandleCount()
{
    DWORD count = 0;
    GetProcessHandleCount (GetCurrentProcess(), &count);
    return (int) count;
}

} // namespace TestEnvironment
