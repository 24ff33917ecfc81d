#include "WindowCloseRequests.h"

// After JUCE: Xlib's macros (None, Bool, Status) would otherwise reach JUCE's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <climits>
#include <optional>
#include <string>
#include <unistd.h>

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

    /*  libXRes is loaded, not linked: a system without it must still run the installer. Once
        loaded it stays: it leaves hooks with each display it met, which run when that closes.
    */
    struct ResourceLibrary
    {
        ResourceLibrary()
        {
            if (! library.open ("libXRes.so.1"))
                return;

            queryExtension = (Bool (*) (Display*, int*, int*)) library.getFunction ("XResQueryExtension");
            queryVersion = (Status (*) (Display*, int*, int*)) library.getFunction ("XResQueryVersion");
            queryClientIds = (Status (*) (Display*, long, XResClientIdSpec*, long*, XResClientIdValue**)) library.getFunction ("XResQueryClientIds");
            clientPid = (pid_t (*) (XResClientIdValue*)) library.getFunction ("XResGetClientPid");
            destroyClientIds = (void (*) (long, XResClientIdValue*)) library.getFunction ("XResClientIdsDestroy");
        }

        bool isComplete() const
        {
            return queryExtension != nullptr && queryVersion != nullptr && queryClientIds != nullptr
                   && clientPid != nullptr && destroyClientIds != nullptr;
        }

        static const ResourceLibrary& get()
        {
            static const ResourceLibrary loaded;
            return loaded;
        }

        juce::DynamicLibrary library;
        Bool (*queryExtension) (Display*, int*, int*) = nullptr;
        Status (*queryVersion) (Display*, int*, int*) = nullptr;
        Status (*queryClientIds) (Display*, long, XResClientIdSpec*, long*, XResClientIdValue**) = nullptr;
        pid_t (*clientPid) (XResClientIdValue*) = nullptr;
        void (*destroyClientIds) (long, XResClientIdValue*) = nullptr;
    };

    /** The X server's own word on which process made a window (the X-Resource extension, 1.2 or later). */
    class ServerRecords
    {
    public:
        explicit ServerRecords (Display* displayToAsk)
            : display (displayToAsk)
        {
            int eventBase = 0, errorBase = 0, major = 0, minor = 0;

            if (! xres.isComplete()
                || ! xres.queryExtension (display, &eventBase, &errorBase)
                || xres.queryVersion (display, &major, &minor) == 0
                || major < 1 || (major == 1 && minor < 2))
                return;

            // A server on another machine, or in another pid namespace, numbers processes
            // otherwise (ours as 0, or as whatever it is there): then its numbers say nothing here.
            const auto ownResource = XCreatePixmap (display, DefaultRootWindow (display), 1, 1, 1);
            knowsOurProcesses = processThatMade (ownResource) == getpid();
            XFreePixmap (display, ownResource);
        }

        /** Whether the server numbers processes as this machine does. */
        bool usable() const     { return knowsOurProcesses; }

        /** The process whose connection made `resource`, as the server saw it connect. */
        std::optional<pid_t> processThatMade (XID resource) const
        {
            XResClientIdSpec spec { resource, XRES_CLIENT_ID_PID_MASK };
            long count = 0;
            XResClientIdValue* values = nullptr;
            std::optional<pid_t> process;

            if (xres.queryClientIds (display, 1, &spec, &count, &values) != Success)
                return {};

            for (long i = 0; i < count; ++i)
                if (const auto pid = xres.clientPid (&values[i]); pid > 0)
                    process = pid;

            xres.destroyClientIds (count, values);
            return process;
        }

    private:
        Display* const display;
        const ResourceLibrary& xres = ResourceLibrary::get();
        bool knowsOurProcesses = false;

        JUCE_DECLARE_NON_COPYABLE (ServerRecords)
    };

    std::optional<pid_t> claimedProcess (Display* display, Window window, Atom pidAtom)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* value = nullptr;
        std::optional<pid_t> pid;

        if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &value) == Success
            && type == XA_CARDINAL && format == 32 && count == 1)
            pid = (pid_t) *reinterpret_cast<const unsigned long*> (value);

        if (value != nullptr)
            XFree (value);

        return pid;
    }

    bool isOnThisMachine (Display* display, Window window)
    {
        char hostName[HOST_NAME_MAX + 1] {};
        XTextProperty machine {};

        if (gethostname (hostName, sizeof (hostName) - 1) != 0 || XGetWMClientMachine (display, window, &machine) == 0)
            return false;

        const auto same = machine.format == 8
                          && std::string (reinterpret_cast<const char*> (machine.value), machine.nitems) == hostName;
        XFree (machine.value);
        return same;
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
    const auto wmProtocols = XInternAtom (display, "WM_PROTOCOLS", True);
    const auto deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", True);

    if (wmProtocols == 0 || deleteWindow == 0)
        return {};

    // Any client can set _NET_WM_PID and WM_CLIENT_MACHINE to anything, and a number in
    // _NET_WM_PID may be a process of another machine. The server's record of the client is
    // taken wherever it can be; otherwise only a window that names this machine is believed.
    const ServerRecords records (display);
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", True);

    if (! records.usable() && pidAtom == 0)
        return {};

    const auto ownerOf = [&] (Window window) -> std::optional<pid_t>
    {
        if (records.usable())
            return records.processThatMade (window);

        return isOnThisMachine (display, window) ? claimedProcess (display, window, pidAtom) : std::nullopt;
    };

    juce::Array<pid_t> asked;

    for (int screen = 0; screen < ScreenCount (display); ++screen)
    {
        forEachWindowBelow (display, RootWindow (display, screen), [&] (Window window)
        {
            if (! acceptsCloseRequests (display, window, deleteWindow))
                return;

            if (const auto owner = ownerOf (window); owner.has_value() && processes.contains (*owner))
            {
                sendCloseRequest (display, window, wmProtocols, deleteWindow);
                asked.addIfNotAlreadyThere (*owner);
            }
        });
    }

    return asked;
}

} // namespace WindowCloseRequests
