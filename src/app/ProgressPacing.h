#pragma once

#include <juce_core/juce_core.h>

/** When a silent run writes how far it is: at most every 10 % and every second, so that a long
    run shows that it is alive and a short one writes nothing but its outcome.
*/
class ProgressPacing
{
public:
    explicit ProgressPacing (juce::uint32 startMilliseconds) noexcept : reportedAt (startMilliseconds) {}

    /** True when `percent`, reached at `nowMilliseconds`, is to be written; it then counts as written. */
    bool isDue (int percent, juce::uint32 nowMilliseconds) noexcept
    {
        if (percent < reportedPercent + 10 || nowMilliseconds - reportedAt < 1000)
            return false;

        reportedPercent = percent;
        reportedAt = nowMilliseconds;
        return true;
    }

private:
    int reportedPercent = 0;
    juce::uint32 reportedAt;
};
