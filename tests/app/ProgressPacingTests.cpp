#include <gtest/gtest.h>

#include <app/ProgressPacing.h>

// One run, polled as a silent run polls: milliseconds since the start, percent, and whether a
// line is written then.
TEST (ProgressPacing, WritesAtMostEveryTenPercentAndEverySecond)
{
    struct Poll { juce::uint32 at; int percent; bool written; };

    const Poll polls[] = {
        { 100, 40, false },     // fast, but not a second yet
        { 999, 95, false },
        { 1000, 9, false },     // a second, but under 10 %
        { 1000, 10, true },
        { 1500, 60, false },    // only half a second since the last line
        { 2100, 19, false },    // a second since, but only 9 % more
        { 2200, 20, true },
        { 3200, 100, true },
        { 9000, 100, false }    // nothing new to say
    };

    constexpr juce::uint32 start = 4294964796u;     // the counter wraps around between the last two lines written
    ProgressPacing pacing (start);

    for (const auto& poll : polls)
        EXPECT_EQ (pacing.isDue (poll.percent, start + poll.at), poll.written) << poll.at << " ms, " << poll.percent << " %";
}
