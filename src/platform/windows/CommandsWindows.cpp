#include "../Platform.h"

#include "OtherProcesses.h"

namespace Platform
{

namespace
{
    /** The system folder: system tools are taken from there by full path, never found through
        the program's own folder or the current folder, where anyone could have put a copy.
    */
    juce::File systemFolder()
    {
        wchar_t buffer[MAX_PATH + 1] = {};
        const auto length = GetSystemDirectoryW (buffer, MAX_PATH);
        return juce::File (juce::String (buffer, (size_t) length));
    }

    /*  Paths reach cmd.exe through variables of its environment and delayed expansion
        (/v:on, !NAME!), which substitutes after the line has been parsed. A path that holds
        %, &, ^ or ! therefore can neither expand into something else nor add a command.
    */
    constexpr auto pendingPathVariable = L"ORVANE_PENDING_PATH";
    constexpr auto pingVariable = L"ORVANE_PING";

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

    /** Starts the system's cmd.exe hidden on a fixed script, in the system folder (never a folder
        it may have to remove), with the read end of a pipe as its input whose write end this
        process keeps until it ends: a script that reads its input waits for that end.
    */
    bool startHiddenCommand (const juce::String& script)
    {
        static std::vector<HANDLE> writeEnds;   // closed by Windows when this process ends

        SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
        HANDLE readEnd = nullptr, writeEnd = nullptr;

        if (! CreatePipe (&readEnd, &writeEnd, &inheritable, 0))
            return false;

        SetHandleInformation (writeEnd, HANDLE_FLAG_INHERIT, 0);
        writeEnds.push_back (writeEnd);

        const auto nul = CreateFileW (L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                      OPEN_EXISTING, 0, nullptr);

        // Only these handles reach the command: nothing else this process holds open (a pipe
        // that someone reads to its end, say) is kept open by it.
        std::vector<HANDLE> inherited { readEnd };

        if (nul != INVALID_HANDLE_VALUE)
            inherited.push_back (nul);

        SIZE_T listSize = 0;
        InitializeProcThreadAttributeList (nullptr, 1, 0, &listSize);
        std::vector<char> listStorage (listSize);
        auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST> (listStorage.data());
        const auto limited = InitializeProcThreadAttributeList (attributes, 1, 0, &listSize)
                          && UpdateProcThreadAttribute (attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                                        inherited.size() * sizeof (HANDLE), nullptr, nullptr);

        STARTUPINFOEXW startup {};
        startup.StartupInfo.cb = limited ? sizeof (startup) : sizeof (startup.StartupInfo);
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = SW_HIDE;
        startup.StartupInfo.hStdInput = readEnd;
        startup.StartupInfo.hStdOutput = nul;
        startup.StartupInfo.hStdError = nul;
        startup.lpAttributeList = limited ? attributes : nullptr;

        const auto system = systemFolder();
        const auto interpreter = system.getChildFile ("cmd.exe").getFullPathName();
        std::wstring commandLine ((L"\"" + interpreter + "\" /d /q /v:on /c " + script).toWideCharPointer());

        PROCESS_INFORMATION process {};
        const auto started = CreateProcessW (interpreter.toWideCharPointer(), commandLine.data(), nullptr, nullptr, TRUE,
                                             CREATE_NO_WINDOW | (limited ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr,
                                             system.getFullPathName().toWideCharPointer(), &startup.StartupInfo, &process);

        if (limited)
            DeleteProcThreadAttributeList (attributes);

        if (started)
        {
            CloseHandle (process.hThread);
            CloseHandle (process.hProcess);
        }

        CloseHandle (readEnd);

        if (nul != INVALID_HANDLE_VALUE)
            CloseHandle (nul);

        return started;
    }

    /** Waits for this process to end, then makes `attempt` once a second for a minute while the
        path remains. Wine's cmd runs a loop body only as a plain block, never after "do @(".
    */
    void cleanUpAfterThisProcess (const juce::String& attempt, const juce::File& target)
    {
        // Wine's cmd expands %NAME% and !NAME! again inside a substituted value, so a path that
        // holds either never reaches it: Windows removes that one at the next restart instead
        // (a folder only if it is empty then).
        if (target.getFullPathName().containsAnyOf ("%!"))
        {
            MoveFileExW (target.getFullPathName().toWideCharPointer(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            return;
        }

        const ScopedEnvironmentVariable path (pendingPathVariable, target.getFullPathName());
        const ScopedEnvironmentVariable ping (pingVariable, systemFolder().getChildFile ("ping.exe").getFullPathName());

        startHiddenCommand ("set /p ORVANE_ENDED= & for /l %i in (1,1,60) do (" + attempt
                            + " >NUL 2>&1 & if exist \"!ORVANE_PENDING_PATH!\" \"!ORVANE_PING!\" -n 2 127.0.0.1 >NUL)");
    }

    //==============================================================================
    /** Running processes, other than this one, whose program is `applicationFile`. */
    std::vector<DWORD> processesRunning (const juce::File& applicationFile)
    {
        std::vector<DWORD> found;

        for (const auto& entry : otherProcesses())
        {
            if (entry.programFileName.compareIgnoreCase (applicationFile.getFileName()) != 0)
                continue;

            if (const auto process = OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.id))
            {
                wchar_t image[32768] = {};
                DWORD length = 32767;

                if (QueryFullProcessImageNameW (process, 0, image, &length)
                     && (juce::File (juce::String (image, (size_t) length)) == applicationFile
                          || isSameFile (juce::File (juce::String (image, (size_t) length)), applicationFile)))
                    found.push_back (entry.id);

                CloseHandle (process);
            }
        }

        return found;
    }

    BOOL CALLBACK askToClose (HWND window, LPARAM processIds)
    {
        DWORD owner = 0;
        GetWindowThreadProcessId (window, &owner);
        const auto& ids = *reinterpret_cast<const std::vector<DWORD>*> (processIds);

        // Only the windows the user sees and closes: the hidden ones of an application's own
        // machinery (its audio devices, input methods) would be destroyed under it, and it could
        // then hang while it shuts down instead of saving its state and ending.
        if (std::find (ids.begin(), ids.end(), owner) != ids.end()
             && IsWindowVisible (window) && GetWindow (window, GW_OWNER) == nullptr)
            PostMessageW (window, WM_CLOSE, 0, 0);

        return TRUE;
    }
}

void stopRunningApplication (const juce::File& applicationFile)
{
    const auto start = juce::Time::getMillisecondCounter();
    const auto ids = processesRunning (applicationFile);

    std::vector<HANDLE> processes;

    for (const auto id : ids)
        if (const auto process = OpenProcess (SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id))
            processes.push_back (process);

    if (processes.empty())
        return;

    // Asked first, so the application can save its work; forced only when it does not end.
    EnumWindows (askToClose, reinterpret_cast<LPARAM> (&ids));

    const auto waitForAll = [&processes] (DWORD milliseconds)
    {
        return WaitForMultipleObjects ((DWORD) processes.size(), processes.data(), TRUE, milliseconds) != WAIT_TIMEOUT;
    };

    if (! waitForAll (1500))
    {
        for (const auto process : processes)
            if (WaitForSingleObject (process, 0) == WAIT_TIMEOUT)
                TerminateProcess (process, 1);

        const auto elapsed = juce::Time::getMillisecondCounter() - start;
        waitForAll (elapsed < 2000 ? 2000 - elapsed : 0);
    }

    for (const auto process : processes)
        CloseHandle (process);
}

bool launchApplication (const juce::File& applicationFile)
{
    return applicationFile.startAsProcess();
}

void deleteFileLater (const juce::File& file)
{
    cleanUpAfterThisProcess ("del /f /q \"!ORVANE_PENDING_PATH!\"", file);
}

void removeEmptyFolderLater (const juce::File& folder)
{
    // Without /s, rmdir removes only an empty folder: what the user put there stays.
    cleanUpAfterThisProcess ("rmdir \"!ORVANE_PENDING_PATH!\"", folder);
}

void removeLater (const juce::File& path)
{
    // What can go now goes now, through the folder's handle; Windows deletes what a program
    // holds only when it no longer does, and at the next restart nothing does.
    if (Folder::open (path.getParentDirectory()).remove (path.getFileName()))
        return;

    std::function<void (const juce::File&)> atRestart = [&atRestart] (const juce::File& remaining)
    {
        const auto attributes = GetFileAttributesW (remaining.getFullPathName().toWideCharPointer());

        if (attributes == INVALID_FILE_ATTRIBUTES)
            return;

        // What is inside a folder goes before the folder; a junction is removed as itself.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            for (const auto& child : remaining.findChildFiles (juce::File::findFilesAndDirectories, false))
                atRestart (child);

        MoveFileExW (remaining.getFullPathName().toWideCharPointer(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    };

    atRestart (path);
}

juce::File runningExecutable()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

bool isSameFile (const juce::File& first, const juce::File& second)
{
    const auto identify = [] (const juce::File& file, BY_HANDLE_FILE_INFORMATION& information)
    {
        const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return false;

        const auto known = GetFileInformationByHandle (handle, &information) != 0;
        CloseHandle (handle);
        return known;
    };

    BY_HANDLE_FILE_INFORMATION a {}, b {};
    return identify (first, a) && identify (second, b)
        && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber
        && a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace Platform
