#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** Close requests through the X window system, as a window manager sends them. */
namespace WindowCloseRequests
{
    /** Sends WM_DELETE_WINDOW to every window on the display named by DISPLAY that belongs to
        one of `processes` (by _NET_WM_PID) and accepts that request. Returns the processes
        that were asked; none when there is no display.
    */
    juce::Array<pid_t> askToClose (const juce::Array<pid_t>& processes);
}
