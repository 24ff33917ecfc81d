#include "../Sleeper.h"

#include <windows.h>

namespace
{
    CloseRequests answer = CloseRequests::honoured;
    int closeRequests = 0;
    bool askedToClose = false;

    LRESULT CALLBACK windowProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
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

    whenReady();

    const auto deadline = GetTickCount64() + (ULONGLONG) seconds * 1000;

    while (! askedToClose && GetTickCount64() < deadline)
    {
        MsgWaitForMultipleObjects (0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;

        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
    }

    DestroyWindow (window);
    return askedToClose ? Ending::closeRequest : Ending::timeUp;
}
