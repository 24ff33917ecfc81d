#pragma once

#include "../platform/Folder.h"

/** Room on the volumes that an install writes to, checked before anything is written. */
namespace DiskSpace
{
    /** What goes to one folder, and what its volume has. */
    struct Destination
    {
        Platform::FileIdentity folder;
        juce::int64 freeBytes = -1;     // -1: unknown, never a shortage
        juce::int64 neededBytes = 0;
    };

    /** What goes to a folder held open: its own volume, whatever path led there. */
    Destination of (const Platform::Folder& folder, juce::int64 neededBytes);

    /** An error text when a volume lacks the room for what goes to it, else empty; what goes to
        folders on one volume is counted together.
    */
    juce::String shortage (const std::vector<Destination>& destinations);
}
