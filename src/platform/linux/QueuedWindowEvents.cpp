// JUCE's X window system and Xlib's declarations come with this switch; nothing else here uses them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "QueuedWindowEvents.h"

namespace QueuedWindowEvents
{

namespace
{
    ::Display* juceDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    }

    bool eventsWaitInXlib (::Display* display)
    {
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        return XEventsQueued (display, QueuedAlready) > 0;
    }

    /*  JUCE reads X events when its connection becomes readable. Any other round trip on that
        connection (a paint that waits for the server, a property read) takes the events that
        arrived meanwhile into Xlib's queue, and then nothing wakes the loop for them: a close
        request or a key press waits there until the mouse next moves. While something waits,
        this sends the window a message without meaning; its arrival makes the connection
        readable, and JUCE takes everything queued before it.
    */
    class Pump  : public juce::Timer
    {
    public:
        Pump()
        {
            startTimer (100);
        }

        void timerCallback() override
        {
            auto* display = juceDisplay();

            if (display == nullptr || juce::ComponentPeer::getNumPeers() == 0 || ! eventsWaitInXlib (display))
                return;

            const juce::XWindowSystemUtilities::ScopedXLock xLock;

            XEvent wake {};
            wake.xclient.type = ClientMessage;
            wake.xclient.window = (::Window) juce::ComponentPeer::getPeer (0)->getNativeHandle();
            wake.xclient.message_type = XInternAtom (display, "INSTALLER_WAKE", False);
            wake.xclient.format = 32;

            XSendEvent (display, wake.xclient.window, False, NoEventMask, &wake);
            XFlush (display);
        }
    };
}

std::unique_ptr<juce::Timer> createPump()
{
    return std::make_unique<Pump>();
}

} // namespace QueuedWindowEvents
