#pragma once

#include <juce_events/juce_events.h>

/** Window events that wait in Xlib's own queue while the X connection has nothing to read. */
namespace QueuedWindowEvents
{
    /** A timer that hands such events to JUCE's windows while it runs. */
    std::unique_ptr<juce::Timer> createPump();
}
