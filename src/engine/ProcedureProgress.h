#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** How far an install or uninstall is, in bytes written or removed of the total that the
    archives' central directories give. The procedure's thread writes it; any thread may read it.
*/
class ProcedureProgress
{
public:
    ProcedureProgress() = default;

    void start (juce::int64 totalBytes) noexcept    { done = 0; total = juce::jmax<juce::int64> (0, totalBytes); }
    void advance (juce::int64 bytes) noexcept       { done += bytes; }

    juce::int64 bytesDone() const noexcept          { return done; }
    juce::int64 bytesTotal() const noexcept         { return total; }

    /** From 0 to 1; 0 until the total is known. */
    double fraction() const noexcept
    {
        const auto all = total.load();
        return all > 0 ? juce::jlimit (0.0, 1.0, (double) done.load() / (double) all) : 0.0;
    }

    /** One that nobody reads, for callers that do not ask. */
    static ProcedureProgress& ignored() noexcept
    {
        static ProcedureProgress nobodyReads;
        return nobodyReads;
    }

private:
    std::atomic<juce::int64> done { 0 }, total { 0 };

    JUCE_DECLARE_NON_COPYABLE (ProcedureProgress)
};
