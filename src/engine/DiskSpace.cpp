#include "DiskSpace.h"

namespace DiskSpace
{

namespace
{
    juce::String megabytes (juce::int64 bytes, bool roundUp)
    {
        constexpr juce::int64 megabyte = 1024 * 1024;
        return juce::String ((bytes + (roundUp ? megabyte - 1 : 0)) / megabyte);
    }

    bool shareAVolume (const Destination& a, const Destination& b)
    {
        return a.folder.known && b.folder.known && a.folder.volume == b.folder.volume;
    }
}

Destination of (const Platform::Folder& folder, juce::int64 neededBytes)
{
    return { folder.identity(), folder.freeBytes(), neededBytes };
}

juce::String shortage (const std::vector<Destination>& destinations)
{
    for (size_t i = 0; i < destinations.size(); ++i)
    {
        const auto& destination = destinations[i];
        auto needed = destination.neededBytes;
        auto countedBefore = false;

        for (size_t j = 0; j < destinations.size(); ++j)
        {
            if (j == i || ! shareAVolume (destination, destinations[j]))
                continue;

            countedBefore = countedBefore || j < i;
            needed += destinations[j].neededBytes;
        }

        if (countedBefore || destination.freeBytes < 0 || destination.freeBytes >= needed)
            continue;

        return "Error: Not enough disk space. " + megabytes (needed, true) + " MB needed, "
             + megabytes (destination.freeBytes, false) + " MB free.";
    }

    return {};
}

} // namespace DiskSpace
