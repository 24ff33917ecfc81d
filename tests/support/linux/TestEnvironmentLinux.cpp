#include "../TestEnvironment.h"

#include <grp.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestEnvironment
{

namespace
{
    constexpr uid_t nobody = 65534;

    juce::File& scratchHome()
    {
        static juce::File home;
        return home;
    }
}

void prepare()
{
    // Root ignores permission bits; the installer's Linux port runs as an ordinary user anyway.
    if (geteuid() == 0 && (setgroups (0, nullptr) != 0 || setgid (nobody) != 0 || setuid (nobody) != 0))
    {
        std::perror ("cannot drop root rights for the tests");
        std::exit (1);
    }

    char pattern[] = "/tmp/orvane-tests-XXXXXX";

    if (mkdtemp (pattern) == nullptr)
    {
        std::perror ("cannot create a scratch home");
        std::exit (1);
    }

    scratchHome() = juce::File (pattern);
    setenv ("HOME", pattern, 1);
    setenv ("XDG_DATA_HOME", (juce::String (pattern) + "/.local/share").toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", (juce::String (pattern) + "/.config").toRawUTF8(), 1);
    setenv ("XDG_CACHE_HOME", (juce::String (pattern) + "/.cache").toRawUTF8(), 1);

    std::atexit ([] { scratchHome().deleteRecursively(); });
}

std::shared_ptr<void> preventDeletion (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    const auto path = folder.getFullPathName();
    chmod (path.toRawUTF8(), 0555);
    return std::shared_ptr<void> (nullptr, [path] (void*) { chmod (path.toRawUTF8(), 0755); });
}

std::shared_ptr<void> limitFileSize (juce::int64 bytes)
{
    static rlimit previous;
    getrlimit (RLIMIT_FSIZE, &previous);

    // A write past the limit then fails with EFBIG instead of ending the process.
    std::signal (SIGXFSZ, SIG_IGN);
    const rlimit limit { (rlim_t) bytes, previous.rlim_max };
    setrlimit (RLIMIT_FSIZE, &limit);
    return std::shared_ptr<void> (&previous, [] (void*) { setrlimit (RLIMIT_FSIZE, &previous); });
}

bool isExecutable (const juce::File& file)
{
    return access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
}

int openHandleCount()
{
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles);
}

} // namespace TestEnvironment
