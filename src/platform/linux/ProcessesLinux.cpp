#include "../Platform.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform
{

namespace
{
    /*  Runs a fixed shell script in its own session with the paths as positional arguments,
        never as part of the script's text, so no path can change what the script does. The
        script puts its work in the background and ends at once; the work is then adopted
        by init and outlives the installer.
    */
    bool runDetachedScript (const char* script, const juce::StringArray& arguments)
    {
        juce::StringArray argv { "/bin/sh", "-c", script, "sh" };
        argv.addArray (arguments);

        std::vector<char*> pointers;

        for (auto& argument : argv)
            pointers.push_back (const_cast<char*> (argument.toRawUTF8()));

        pointers.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t noSignals, allSignals;
        sigemptyset (&noSignals);
        sigfillset (&allSignals);
        posix_spawnattr_setsigmask (&attributes, &noSignals);
        posix_spawnattr_setsigdefault (&attributes, &allSignals);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t shell = 0;
        const auto spawned = posix_spawn (&shell, "/bin/sh", &actions, &attributes, pointers.data(), environ) == 0;

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);

        if (! spawned)
            return false;

        int status = 0;
        while (waitpid (shell, &status, 0) < 0 && errno == EINTR) {}
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    /** Processes of this user whose program is `file` (also after it has been replaced or deleted). */
    juce::Array<pid_t> processesRunning (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        juce::Array<pid_t> found;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto name = entry.getFile().getFileName();

            if (! name.containsOnly ("0123456789"))
                continue;

            const auto pid = (pid_t) name.getIntValue();
            const auto program = entry.getFile().getChildFile ("exe").getLinkedTarget().getFullPathName();

            if (pid != getpid() && (program == path || program == path + " (deleted)"))
                found.add (pid);
        }

        return found;
    }
}

void stopRunningApplication (const juce::File& applicationFile)
{
    const auto running = processesRunning (applicationFile);

    for (const auto pid : running)
        kill (pid, SIGKILL);

    // Killed processes lose their program link at once, even while they wait to be reaped.
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    while (! processesRunning (applicationFile).isEmpty() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (20);
}

bool launchApplication (const juce::File& applicationFile)
{
    return applicationFile.existsAsFile()
        && runDetachedScript ("\"$1\" & exit 0", { applicationFile.getFullPathName() });
}

void deleteFileLater (const juce::File& file)
{
    // First after about a second, then once a second for two minutes while the file remains.
    runDetachedScript ("(for attempt in $(seq 120); do sleep 1; rm -f -- \"$1\" 2>/dev/null;"
                       " [ -e \"$1\" ] || [ -L \"$1\" ] || exit 0; done) & exit 0",
                       { file.getFullPathName() });
}

void removeFolderLater (const juce::File& folder)
{
    runDetachedScript ("(sleep 1; rm -rf -- \"$1\") & exit 0", { folder.getFullPathName() });
}

} // namespace Platform
