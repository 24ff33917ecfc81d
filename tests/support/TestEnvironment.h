#pragma once

#include <juce_core/juce_core.h>

/** What the tests need from the system they run on; one implementation per platform. */
namespace TestEnvironment
{
    /** Called first in main: gives the process a scratch home of its own and, on Linux, an
        ordinary user's rights, so that permissions really deny what they say.
    */
    void prepare();

    /** Keeps `file` from being deleted while the object lives, as a program that has it open
        (Windows) or a folder without write permission (Linux) would.
    */
    std::shared_ptr<void> preventDeletion (const juce::File& file);

    /** Makes every write of this process fail beyond `bytes` per file while the object lives,
        as a full disk would; null where the system cannot do that to one process.
    */
    std::shared_ptr<void> limitFileSize (juce::int64 bytes);

    /** Whether the system would run `file` as a program. */
    bool isExecutable (const juce::File& file);

    /** How many files, handles and the like this process holds open now. */
    int openHandleCount();
}
