#pragma once

#include "../engine/InstallerEngine.h"

#include <functional>
#include <thread>

/** Runs one install or uninstall on a thread of its own, so that the thread that started it
    (the message thread, with a window) stays free meanwhile.

    The procedure works only on what it was given and on the worker's progress; whoever
    started it reads the progress at any time and takes the outcome once it has returned.
*/
class ProcedureWorker
{
public:
    using Procedure = std::function<ProcedureOutcome (ProcedureProgress&)>;

    /** Starts `procedure` at once. `whenReturned`, if given, is the worker thread's last step,
        after the outcome is there to take; it must not touch anything of the message thread.
    */
    explicit ProcedureWorker (Procedure procedure, std::function<void()> whenReturned = {});

    /** Waits for the procedure: an install or uninstall is never cut off halfway. */
    ~ProcedureWorker();

    const ProcedureProgress& getProgress() const noexcept   { return progress; }

    /** Waits at most `milliseconds` (no time at all for 0) and says whether it has returned. */
    bool waitForReturn (int milliseconds);

    /** Waits until the procedure has returned and gives its outcome. */
    ProcedureOutcome takeOutcome();

private:
    ProcedureProgress progress;
    ProcedureOutcome outcome;
    juce::WaitableEvent returned { true };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (ProcedureWorker)
};
