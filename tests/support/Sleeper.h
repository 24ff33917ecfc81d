#pragma once

#include <functional>

/** How a stand-in application answers the close requests it gets through its window. */
enum class CloseRequests
{
    honoured,
    ignored,        // and SIGTERM too: it ends only by its time or by force
    firstIgnored    // as an application that leaves the first request unread
};

/** What ended the sleep. */
enum class Ending
{
    timeUp,
    closeRequest,
    terminationSignal
};

/** Sleeps for `seconds` or until the system asks the program to close (SIGTERM, or a close
    request to its window: WM_CLOSE, or WM_DELETE_WINDOW on the X display that DISPLAY names),
    whichever comes first; calls `whenReady` once a request would be noticed.
*/
Ending sleepUntilAskedToClose (int seconds, CloseRequests answer, const std::function<void()>& whenReady);
