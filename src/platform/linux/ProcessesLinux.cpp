#include "../Platform.h"
#include "WindowCloseRequests.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform
{

namespace
{
    /** The read end of a pipe whose write end this process keeps open until it ends: reading
        it returns only then. The write end is never inherited by other programs.
    */
    int pipeEndingWithThisProcess()
    {
        static std::vector<int> writeEnds;
        int ends[2];

        if (pipe2 (ends, O_CLOEXEC) != 0)
            return -1;

        writeEnds.push_back (ends[1]);
        return ends[0];
    }

    /*  Runs a fixed shell script in its own session with the paths as positional arguments,
        never as part of the script's text, so no path can change what the script does. The
        script puts its work in the background and ends at once; the work is then adopted
        by init and outlives the installer. It gets the pipe above as descriptor 3, so it can
        wait for this process to end.
    */
    bool runDetachedScript (const char* script, const juce::StringArray& arguments, bool waitsForThisProcess)
    {
        juce::StringArray argv { "/bin/sh", "-c", script, "sh" };
        argv.addArray (arguments);

        std::vector<char*> pointers;

        for (auto& argument : argv)
            pointers.push_back (const_cast<char*> (argument.toRawUTF8()));

        pointers.push_back (nullptr);

        const auto endOfThisProcess = waitsForThisProcess ? pipeEndingWithThisProcess() : -1;

        if (waitsForThisProcess && endOfThisProcess < 0)
            return false;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        if (endOfThisProcess >= 0)
            posix_spawn_file_actions_adddup2 (&actions, endOfThisProcess, 3);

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

        if (endOfThisProcess >= 0)
            close (endOfThisProcess);

        if (! spawned)
            return false;

        int status = 0;
        while (waitpid (shell, &status, 0) < 0 && errno == EINTR) {}
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    /*  A clean-up script: tools only from the system's folders, a working folder outside
        anything it removes, then it waits on descriptor 3 until the installer has ended and
        makes `attempt` (which names the path only as "$1") once a second for a minute.
    */
    juce::String cleanUpScript (const char* attempt)
    {
        return juce::String ("cd / || exit 1; PATH=/usr/bin:/bin; export PATH;"
                             " (read -r ended <&3; exec 3<&-;"
                             "  for attempt in $(seq 60); do ")
             + attempt
             + "; [ -e \"$1\" ] || [ -L \"$1\" ] || exit 0; sleep 1; done) & exit 0";
    }

    /** Whether both the real and the effective user of a process are this process's effective
        user: root must not end another user's copy of the application.
    */
    bool belongsToThisUser (const juce::File& processFolder)
    {
        std::ifstream status (processFolder.getChildFile ("status").getFullPathName().toStdString());
        std::string label;
        uid_t real = 0, effective = 0;

        for (std::string line; std::getline (status, line);)
            if (std::istringstream (line) >> label >> real >> effective && label == "Uid:")
                return real == geteuid() && effective == geteuid();

        return false;
    }

    /** Processes of this user whose program is `file` (also after it has been replaced or deleted). */
    juce::Array<pid_t> processesRunning (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        struct stat application {};
        const auto applicationExists = stat (path.toRawUTF8(), &application) == 0;
        juce::Array<pid_t> found;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto name = entry.getFile().getFileName();

            if (! name.containsOnly ("0123456789"))
                continue;

            const auto pid = (pid_t) name.getIntValue();

            if (pid == getpid() || ! belongsToThisUser (entry.getFile()))
                continue;

            // The program's file by identity: the same file reached by another path is it, a
            // copy elsewhere is not. A copy whose file was since replaced or deleted runs a file
            // without a name, which the link's text still gives.
            const auto program = entry.getFile().getChildFile ("exe");
            struct stat running {};
            const auto sameFile = applicationExists && stat (program.getFullPathName().toRawUTF8(), &running) == 0
                                  && running.st_dev == application.st_dev && running.st_ino == application.st_ino;

            if (sameFile || program.getLinkedTarget().getFullPathName() == path + " (deleted)")
                found.add (pid);
        }

        return found;
    }

    bool waitUntilEnded (const juce::File& applicationFile, juce::uint32 deadline)
    {
        // Ended processes lose their program link at once, even while they wait to be reaped.
        while (! processesRunning (applicationFile).isEmpty())
        {
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;

            juce::Thread::sleep (20);
        }

        return true;
    }
}

void stopRunningApplication (const juce::File& applicationFile)
{
    const auto start = juce::Time::getMillisecondCounter();
    const auto running = processesRunning (applicationFile);

    if (running.isEmpty())
        return;

    // Asked the way the desktop asks, through their windows: a JUCE application saves its
    // state on a close request but has no handler for SIGTERM. Those without a window that
    // takes the request get SIGTERM at once.
    const auto askedThroughWindows = WindowCloseRequests::askToClose (running);

    for (const auto pid : running)
        if (! askedThroughWindows.contains (pid))
            kill (pid, SIGTERM);

    if (waitUntilEnded (applicationFile, start + (askedThroughWindows.isEmpty() ? 1600 : 600)))
        return;

    // A JUCE application can leave a request in Xlib's queue with nothing left to read on its
    // connection; a second request makes it readable and brings the first one in.
    if (! askedThroughWindows.isEmpty())
    {
        WindowCloseRequests::askToClose (askedThroughWindows);

        if (waitUntilEnded (applicationFile, start + 1200))
            return;
    }

    for (const auto pid : processesRunning (applicationFile))
        kill (pid, SIGTERM);

    if (waitUntilEnded (applicationFile, start + 1600))
        return;

    for (const auto pid : processesRunning (applicationFile))
        kill (pid, SIGKILL);

    waitUntilEnded (applicationFile, start + 2000);
}

bool launchApplication (const juce::File& applicationFile)
{
    return applicationFile.existsAsFile()
        && runDetachedScript ("\"$1\" & exit 0", { applicationFile.getFullPathName() }, false);
}

void deleteFileLater (const juce::File& file)
{
    runDetachedScript (cleanUpScript ("rm -f -- \"$1\" 2>/dev/null").toRawUTF8(), { file.getFullPathName() }, true);
}

void removeEmptyFolderLater (const juce::File& folder)
{
    runDetachedScript (cleanUpScript ("rmdir -- \"$1\" 2>/dev/null").toRawUTF8(), { folder.getFullPathName() }, true);
}

void removeLater (const juce::File& path)
{
    // rm never follows a link it removes, nor one inside a folder it removes.
    runDetachedScript (cleanUpScript ("rm -rf -- \"$1\" 2>/dev/null").toRawUTF8(), { path.getFullPathName() }, true);
}

juce::File runningExecutable()
{
    // Worked out from argv[0], JUCE's answer can name an unrelated file in the current folder.
    return juce::File ("/proc/self/exe").getLinkedTarget();
}

bool isSameFile (const juce::File& first, const juce::File& second)
{
    struct stat a {}, b {};
    return stat (first.getFullPathName().toRawUTF8(), &a) == 0
        && stat (second.getFullPathName().toRawUTF8(), &b) == 0
        && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace Platform
