#include "../Sleeper.h"

#include <windows.h>

namespace
{
    CloseRequests answer = CloseRequests::honoured;
    int closeRequests = 0;
    bool askedToClose = false;
    HWND machineryWindow = nullptr;
    bool machineryAsked = false;

    LRESULT CALLBACK windowProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // A hidden window of the application's own machinery (a JUCE application has them for
        // its audio devices): closed under it, the application hangs as it shuts down.
        if (message == WM_CLOSE && window == machineryWindow)
        {
            machineryAsked = true;
            return 0;
        }

        if (message == WM_CLOSE)
        {
            ++closeRequests;

            if (answer == CloseRequests::honoured || (answer == CloseRequests::firstIgnored && closeRequests > 1))
            {
                askedToClose = true;
                PostQuitMessage (0);
            }

            return 0;
        }

        return DefWindowProcW (window, message, wParam, lParam);
    }
}

Ending sleepUntilAskedToClose (int seconds, CloseRequests answerToRequests, const std::function<void()>& whenReady)
{
    answer = answerToRequests;

    // A top-level window, as an application has, that receives the close request.
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = L"OrvaneTestSleeper";
    RegisterClassW (&windowClass);
    const auto window = CreateWindowW (L"OrvaneTestSleeper", L"Orvane test sleeper", WS_OVERLAPPED, 0, 0, 10, 10,
                                       nullptr, nullptr, windowClass.hInstance, nullptr);
    ShowWindow (window, SW_SHOWNOACTIVATE);
    machineryWindow = CreateWindowW (L"OrvaneTestSleeper", L"", WS_OVERLAPPED, 0, 0, 1, 1,
                                     nullptr, nullptr, windowClass.hInstance, nullptr);

    whenReady();

    const auto deadline = GetTickCount64() + (ULONGLONG) seconds * 1000;
    const auto ends = [] { return askedToClose && ! machineryAsked; };

    while (! ends() && GetTickCount64() < deadline)
    {
        MsgWaitForMultipleObjects (0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;

        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
    }

    DestroyWindow (machineryWindow);
    DestroyWindow (window);
    return ends() ? Ending::closeRequest : Ending::timeUp;
}
