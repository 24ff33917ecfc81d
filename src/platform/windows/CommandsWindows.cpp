#include "../Platform.h"

#include "WindowsHeaders.h"

namespace Platform
{

namespace
{
    /*  Paths reach cmd.exe through a variable of its environment and delayed expansion
        (/v:on, !NAME!), which substitutes after the line has been parsed. A path that holds
        %, &, ^ or ! therefore can neither expand into something else nor add a command.
    */
    constexpr auto pendingPathVariable = L"ORVANE_PENDING_PATH";

    /** Sets a variable of this process's environment while it lives; a child started
        meanwhile inherits it.
    */
    class ScopedEnvironmentVariable
    {
    public:
        ScopedEnvironmentVariable (const wchar_t* variableName, const juce::String& value)
            : name (variableName)
        {
            SetEnvironmentVariableW (name, value.toWideCharPointer());
        }

        ~ScopedEnvironmentVariable()
        {
            SetEnvironmentVariableW (name, nullptr);
        }

    private:
        const wchar_t* name;

        JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
    };

    constexpr auto hiddenOutput = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr;
}

void stopRunningApplication (const juce::File&)
{
    juce::ChildProcess stopProcess;

    if (stopProcess.start ("cmd.exe /c taskkill /f /im \"" + applicationFileName() + "\"", hiddenOutput))
        stopProcess.waitForProcessToFinish (2000);
}

bool launchApplication (const juce::File& applicationFile)
{
    return applicationFile.startAsProcess();
}

void deleteFileLater (const juce::File& file)
{
    // The file is usually the running uninstaller, which Windows will not delete until it has
    // ended: the first attempt comes after about a second, then one each second for two
    // minutes until the file is gone.
    const ScopedEnvironmentVariable path (pendingPathVariable, file.getFullPathName());
    juce::ChildProcess deletion;
    deletion.start ("cmd.exe /v:on /c for /l %i in (1,1,120) do @(ping 127.0.0.1 -n 2 > NUL"
                    " & if exist \"!ORVANE_PENDING_PATH!\" (del \"!ORVANE_PENDING_PATH!\") else exit)",
                    hiddenOutput);
}

void removeFolderLater (const juce::File& folder)
{
    const ScopedEnvironmentVariable path (pendingPathVariable, folder.getFullPathName());
    ShellExecuteA (nullptr, "open", "cmd.exe",
                   "/v:on /c ping 127.0.0.1 -n 2 > NUL & rmdir /s /q \"!ORVANE_PENDING_PATH!\"",
                   nullptr, SW_HIDE);
}

} // namespace Platform
