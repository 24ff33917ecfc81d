#include "../Sleeper.h"

#include <csignal>
#include <ctime>

namespace
{
    volatile std::sig_atomic_t askedToClose = 0;
}

bool sleepUntilAskedToClose (int seconds, bool honoursCloseRequests, const std::function<void()>& whenReady)
{
    std::signal (SIGTERM, honoursCloseRequests ? +[] (int) { askedToClose = 1; } : SIG_IGN);

    whenReady();

    const timespec step { 0, 20'000'000 };

    for (auto steps = seconds * 50; steps > 0 && askedToClose == 0; --steps)
        nanosleep (&step, nullptr);

    return askedToClose != 0;
}
