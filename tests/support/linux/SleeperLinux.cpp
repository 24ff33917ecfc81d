#include "../Sleeper.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace
{
    volatile std::sig_atomic_t terminationAsked = 0;

    /*  A top-level window, as an application has, that takes WM_DELETE_WINDOW and names its
        machine and process as an ICCCM client does. None when no display can be opened (the
        unit tests are headless).
    */
    class SleeperWindow
    {
    public:
        SleeperWindow()
            : display (XOpenDisplay (nullptr))
        {
            if (display == nullptr)
                return;

            const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
            deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
            XSetWMProtocols (display, window, &deleteWindow, 1);
            XStoreName (display, window, "Orvane test sleeper");

            char hostName[HOST_NAME_MAX + 1] {};
            gethostname (hostName, sizeof (hostName) - 1);
            XTextProperty machine { reinterpret_cast<unsigned char*> (hostName), XA_STRING, 8, std::strlen (hostName) };
            XSetWMClientMachine (display, window, &machine);

            const long pid = getpid();
            XChangeProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                             PropModeReplace, reinterpret_cast<const unsigned char*> (&pid), 1);

            XMapWindow (display, window);
            XSync (display, False);
        }

        ~SleeperWindow()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        /** Waits up to `milliseconds` for the display; returns the close requests that came meanwhile. */
        int closeRequestsWithin (int milliseconds)
        {
            if (display == nullptr)
            {
                const timespec step { 0, milliseconds * 1'000'000L };
                nanosleep (&step, nullptr);
                return 0;
            }

            pollfd connection { ConnectionNumber (display), POLLIN, 0 };

            if (XPending (display) == 0)
                poll (&connection, 1, milliseconds);

            auto requests = 0;

            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);

                if (event.type == ClientMessage && (Atom) event.xclient.data.l[0] == deleteWindow)
                    ++requests;
            }

            return requests;
        }

    private:
        Display* const display;
        Atom deleteWindow = 0;
    };
}

Ending sleepUntilAskedToClose (int seconds, CloseRequests answer, const std::function<void()>& whenReady)
{
    std::signal (SIGTERM, answer == CloseRequests::ignored ? SIG_IGN : +[] (int) { terminationAsked = 1; });

    SleeperWindow window;
    whenReady();

    auto closeRequests = 0;
    const auto closesAfter = answer == CloseRequests::honoured ? 1 : answer == CloseRequests::firstIgnored ? 2 : INT_MAX;

    for (auto slices = seconds * 50; slices > 0 && terminationAsked == 0; --slices)
    {
        closeRequests += window.closeRequestsWithin (20);

        if (closeRequests >= closesAfter)
            return Ending::closeRequest;
    }

    return terminationAsked != 0 ? Ending::terminationSignal : Ending::timeUp;
}
