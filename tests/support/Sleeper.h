#pragma once

#include <functional>

/** Sleeps for `seconds` or until the system asks the program to close (SIGTERM, or WM_CLOSE to
    its window), whichever comes first; calls `whenReady` once a request would be noticed.
    Returns true when it was asked; a program that ignores close requests only ever ends by
    its time or by force.
*/
bool sleepUntilAskedToClose (int seconds, bool honoursCloseRequests, const std::function<void()>& whenReady);
