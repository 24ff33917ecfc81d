/*
    Asks another process's window whether it answers, as Windows does before it calls a
    window "Not Responding". No JUCE: it must not share anything with the program it watches.

        window_probe watch <window title> <stop file>
            Every 100 ms, until <stop file> exists or the window has gone: sends WM_NULL with
            SendMessageTimeout (SMTO_ABORTIFHUNG, 500 ms) and asks IsHungAppWindow. Prints
            "watching" once it has found the window, and at the end
            "asked <n> worst <ms> at <s> timeouts <n> hung <n>", the worst answer's time
            counted from the first question.

        window_probe end-session <window title> <file>
            Prints "waiting" once it has found the window; once <file> exists (a sign that the
            program is busy), sends WM_QUERYENDSESSION as a log-off does and prints
            "answer <result>" (0: the program asks to wait).

        window_probe accessibility <window title>
            Asks the window for its UI Automation root (WM_GETOBJECT with UiaRootObjectId), as a
            screen reader does first, and prints "answer <result>" (-1: no answer in 5 s).

    Exit code 0, or 2 when the window was never found.
*/

#include <windows.h>

#include <cstdio>
#include <string>

namespace
{
    std::wstring wide (const char* text)
    {
        const auto length = MultiByteToWideChar (CP_UTF8, 0, text, -1, nullptr, 0);
        std::wstring result ((size_t) length, L'\0');
        MultiByteToWideChar (CP_UTF8, 0, text, -1, result.data(), length);
        result.resize ((size_t) length - 1);
        return result;
    }

    bool exists (const std::wstring& file)
    {
        return GetFileAttributesW (file.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    HWND waitForWindow (const std::wstring& title, const std::wstring& stopFile)
    {
        for (int i = 0; i < 600 && ! (! stopFile.empty() && exists (stopFile)); ++i)
        {
            if (auto* window = FindWindowW (nullptr, title.c_str()))
                return window;

            Sleep (100);
        }

        return nullptr;
    }

    double secondsNow()
    {
        LARGE_INTEGER counter, frequency;
        QueryPerformanceCounter (&counter);
        QueryPerformanceFrequency (&frequency);
        return (double) counter.QuadPart / (double) frequency.QuadPart;
    }

    int watch (HWND window, const std::wstring& stopFile)
    {
        std::printf ("watching\n");
        std::fflush (stdout);

        int asked = 0, timeouts = 0, hung = 0;
        double worst = 0.0, worstAt = 0.0;
        const auto firstAsked = secondsNow();
        const auto deadline = firstAsked + 600.0;

        while (! exists (stopFile) && IsWindow (window) && secondsNow() < deadline)
        {
            DWORD_PTR result = 0;
            const auto started = secondsNow();
            const auto answered = SendMessageTimeoutW (window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &result);
            const auto took = secondsNow() - started;

            // A window that went away meanwhile did not fail to answer.
            if (! IsWindow (window))
                break;

            ++asked;
            if (took > worst)
            {
                worst = took;
                worstAt = started - firstAsked;
            }

            timeouts += answered == 0 ? 1 : 0;
            hung += IsHungAppWindow (window) ? 1 : 0;
            Sleep (100);
        }

        std::printf ("asked %d worst %.0f at %.1f timeouts %d hung %d\n", asked, worst * 1000.0, worstAt, timeouts, hung);
        return 0;
    }

    int endSession (HWND window, const std::wstring& busySign)
    {
        std::printf ("waiting\n");
        std::fflush (stdout);

        for (int i = 0; i < 60000 && ! exists (busySign); ++i)
            Sleep (5);

        DWORD_PTR result = 1;
        const auto answered = SendMessageTimeoutW (window, WM_QUERYENDSESSION, 0, (LPARAM) ENDSESSION_LOGOFF,
                                                   SMTO_ABORTIFHUNG, 5000, &result);
        std::printf ("answer %d\n", answered != 0 ? (int) result : -1);
        return 0;
    }

    int askForAccessibility (HWND window)
    {
        constexpr LPARAM uiaRootObjectId = -25; // UiaRootObjectId of uiautomationcoreapi.h

        DWORD_PTR result = 0;
        const auto answered = SendMessageTimeoutW (window, WM_GETOBJECT, 0, uiaRootObjectId, SMTO_ABORTIFHUNG, 5000, &result);
        std::printf ("answer %lld\n", answered != 0 ? (long long) result : -1LL);
        return 0;
    }
}

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";

    const auto takesFile = command == "watch" || command == "end-session";

    if (! (takesFile ? argc == 4 : command == "accessibility" && argc == 3))
    {
        std::fprintf (stderr, "usage: window_probe watch <window title> <stop file>\n"
                              "       window_probe end-session <window title> <file>\n"
                              "       window_probe accessibility <window title>\n");
        return 2;
    }

    const auto file = takesFile ? wide (argv[3]) : std::wstring();
    auto* window = waitForWindow (wide (argv[2]), command == "watch" ? file : std::wstring());

    if (window == nullptr)
    {
        std::fprintf (stderr, "window_probe: no window \"%s\"\n", argv[2]);
        return 2;
    }

    const auto status = command == "watch"         ? watch (window, file)
                        : command == "end-session" ? endSession (window, file)
                                                   : askForAccessibility (window);
    std::fflush (stdout);
    return status;
}
