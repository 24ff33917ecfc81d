/*
    Puts a close request into Xlib's queue the way a paint's round trip can take it there, with
    nothing left to read on the connection, and tells whether the request still reaches the
    window while the installer's event pump runs: exit code 0 when it does within ten seconds,
    1 when it does not, 2 when the request could not be held there.

        queued_close_probe      (on the display that DISPLAY names)
*/

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <platform/Platform.h>

namespace
{
    // Without a window manager, JUCE's window properties name atoms that do not exist; Xlib's
    // default handler would end the probe on the first such error.
    int ignoreErrors (::Display*, XErrorEvent*)     { return 0; }

    class ProbeWindow  : public juce::DocumentWindow
    {
    public:
        ProbeWindow()
            : DocumentWindow ("Queued close probe", juce::Colours::black, 0, true)
        {
            centreWithSize (200, 100);
            setVisible (true);
        }

        void closeButtonPressed() override
        {
            closeRequested = true;
        }

        bool closeRequested = false;
    };

    bool sendCloseRequestFromAnotherClient (::Window window)
    {
        auto* other = XOpenDisplay (nullptr);

        if (other == nullptr)
            return false;

        XEvent request {};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = XInternAtom (other, "WM_PROTOCOLS", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = (long) XInternAtom (other, "WM_DELETE_WINDOW", False);
        request.xclient.data.l[1] = CurrentTime;
        XSendEvent (other, window, False, NoEventMask, &request);

        // Once this returns, the server has passed the request on to the window's client.
        XSync (other, False);
        XCloseDisplay (other);
        return true;
    }
}

int main()
{
    XSetErrorHandler (ignoreErrors);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto eventPump = Platform::createEventPump();
    auto* messageManager = juce::MessageManager::getInstance();

    ProbeWindow window;
    messageManager->runDispatchLoopUntil (500);

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (window.getPeer() == nullptr || ! sendCloseRequestFromAnotherClient ((::Window) window.getPeer()->getNativeHandle()))
        return 2;

    // The reply to this round trip comes after the request: Xlib queues the request on the way
    // and the connection is left with nothing to read.
    XSync (display, False);

    if (XEventsQueued (display, QueuedAlready) == 0 || window.closeRequested)
        return 2;

    for (int slice = 0; slice < 100 && ! window.closeRequested; ++slice)
        messageManager->runDispatchLoopUntil (100);

    return window.closeRequested ? 0 : 1;
}
