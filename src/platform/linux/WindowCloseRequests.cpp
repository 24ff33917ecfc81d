#include "WindowCloseRequests.h"

// After JUCE: Xlib's macros (None, Bool, Status) would otherwise reach JUCE's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace WindowCloseRequests
{

namespace
{
    // A window can go away while it is looked at; Xlib's default handler would end this process.
    int ignoreErrors (Display*, XErrorEvent*)     { return 0; }

    class Connection
    {
    public:
        Connection()
            : previousHandler (XSetErrorHandler (ignoreErrors)),
              display (XOpenDisplay (nullptr))
        {
        }

        ~Connection()
        {
            if (display != nullptr)
            {
                XSync (display, False);
                XCloseDisplay (display);
            }

            XSetErrorHandler (previousHandler);
        }

        XErrorHandler previousHandler;
        Display* const display;

        JUCE_DECLARE_NON_COPYABLE (Connection)
    };

    bool windowProcess (Display* display, Window window, Atom pidAtom, pid_t& pid)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* value = nullptr;

        const auto read = XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL,
                                              &type, &format, &count, &remaining, &value) == Success
                       && type == XA_CARDINAL && format == 32 && count == 1;

        if (read)
            pid = (pid_t) *reinterpret_cast<const unsigned long*> (value);

        if (value != nullptr)
            XFree (value);

        return read;
    }

    bool acceptsCloseRequests (Display* display, Window window, Atom deleteWindow)
    {
        Atom* protocols = nullptr;
        int count = 0;

        if (XGetWMProtocols (display, window, &protocols, &count) == 0)
            return false;

        const auto accepts = std::find (protocols, protocols + count, deleteWindow) != protocols + count;
        XFree (protocols);
        return accepts;
    }

    void sendCloseRequest (Display* display, Window window, Atom wmProtocols, Atom deleteWindow)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = wmProtocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) deleteWindow;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
    }

    template <typename Visit>
    void forEachWindowBelow (Display* display, Window parent, Visit&& visit)
    {
        Window root = 0, parentOfParent = 0, * children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
            return;

        for (unsigned int i = 0; i < count; ++i)
        {
            visit (children[i]);
            forEachWindowBelow (display, children[i], visit);
        }

        if (children != nullptr)
            XFree (children);
    }
}

juce::Array<pid_t> askToClose (const juce::Array<pid_t>& processes)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || processes.isEmpty())
        return {};

    const Connection connection;
    auto* display = connection.display;

    if (display == nullptr)
        return {};

    // A display without these atoms has no window that could take the request.
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    const auto wmProtocols = XInternAtom (display, "WM_PROTOCOLS", True);
    const auto deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", True);

    if (pidAtom == 0 || wmProtocols == 0 || deleteWindow == 0)
        return {};

    juce::Array<pid_t> asked;

    for (int screen = 0; screen < ScreenCount (display); ++screen)
    {
        forEachWindowBelow (display, RootWindow (display, screen), [&] (Window window)
        {
            pid_t pid = 0;

            if (windowProcess (display, window, pidAtom, pid) && processes.contains (pid)
                 && acceptsCloseRequests (display, window, deleteWindow))
            {
                sendCloseRequest (display, window, wmProtocols, deleteWindow);
                asked.addIfNotAlreadyThere (pid);
            }
        });
    }

    return asked;
}

} // namespace WindowCloseRequests
