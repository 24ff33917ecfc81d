#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** Close requests through the X window system, as a window manager sends them. */
namespace WindowCloseRequests
{
    /** Sends WM_DELETE_WINDOW to every window on the display named by DISPLAY that accepts
        that request and belongs to one of `processes`: made by that process's own connection,
        as the server's X-Resource extension records it, or, on a server that cannot tell,
        naming this machine in WM_CLIENT_MACHINE and the process in _NET_WM_PID. Returns the
        processes that were asked; none when there is no display.
    */
    juce::Array<pid_t> askToClose (const juce::Array<pid_t>& processes);
}
