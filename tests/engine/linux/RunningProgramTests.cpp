#include "../EngineFixture.h"

#include <unistd.h>

/*  Started by name through PATH, a program's argv[0] is just that name; a file of the same
    name in the current folder must not be taken for the running program.
*/
TEST_F (EngineFixture, StartedByNameThroughPathAFileOfThatNameInTheCurrentFolderIsNotTheProgram)
{
    const auto programFolder = root.getChildFile ("bin");
    const auto program = programFolder.getChildFile ("orvane-setup");
    placeRunner (program);

    const auto currentFolder = root.getChildFile ("Documents");
    const auto sameName = currentFolder.getChildFile ("orvane-setup");
    ASSERT_TRUE (currentFolder.createDirectory());
    ASSERT_TRUE (sameName.replaceWithText ("the user's own file of that name"));

    const auto searchPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    TestEnvironment::setVariable ("PATH", programFolder.getFullPathName() + ":" + searchPath);

    const auto runByName = [&] (const juce::String& steps)
    {
        const auto process = startRunner (program.getFileName(), steps, 0, {}, currentFolder);
        return process->waitForProcessToFinish (60000) ? (int) process->getExitCode() : -1;
    };

    EXPECT_EQ (runByName ("install"), 0);
    juce::MemoryBlock installed, original;
    uninstallerFile().loadFileAsData (installed);
    program.loadFileAsData (original);
    EXPECT_EQ (installed, original) << "the uninstaller is the running program";

    EXPECT_EQ (runByName ("uninstall"), 0);
    juce::Thread::sleep (2500);
    TestEnvironment::setVariable ("PATH", searchPath);

    EXPECT_EQ (sameName.loadFileAsString(), "the user's own file of that name");
    EXPECT_TRUE (program.existsAsFile()) << "not the installed uninstaller: it keeps its file";
}

//==============================================================================
/*  A running copy is the application's when it runs the application's file: also through
    another name of that file, and also once an upgrade or the user replaced or deleted the file
    (the kernel then shows the old name with " (deleted)"). A copy of the file elsewhere is another
    program.
*/
namespace
{
    enum class Copy
    {
        installed,
        replacedMeanwhile,
        deletedMeanwhile,
        throughAHardLink,
        copiedElsewhere
    };

    struct RunningCopyCase
    {
        const char* name;
        Copy copy;
        bool isTheApplication;

        friend void PrintTo (const RunningCopyCase& c, std::ostream* os)     { *os << c.name; }
    };

    class RunningCopies  : public EngineFixture,
                           public testing::WithParamInterface<RunningCopyCase>
    {
    };
}

TEST_P (RunningCopies, AreStoppedWhenTheyRunTheApplicationsFile)
{
    const auto& c = GetParam();
    placeStandInApplication();
    const auto elsewhere = root.getChildFile ("elsewhere").getChildFile (applicationFile().getFileName());
    ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory());

    if (c.copy == Copy::throughAHardLink)
    {
        ASSERT_EQ (link (applicationFile().getFullPathName().toRawUTF8(), elsewhere.getFullPathName().toRawUTF8()), 0);
    }
    else if (c.copy == Copy::copiedElsewhere)
    {
        ASSERT_TRUE (applicationFile().copyFileTo (elsewhere));
        ASSERT_TRUE (elsewhere.setExecutePermission (true));
    }

    const auto started = elsewhere.existsAsFile() ? elsewhere : applicationFile();
    juce::ChildProcess running;
    ASSERT_TRUE (running.start (juce::StringArray { started.getFullPathName(), "60" }, 0));
    ASSERT_TRUE (waitFor ([&started] { return started.getSiblingFile (started.getFileName() + ".started").existsAsFile(); }));

    if (c.copy == Copy::replacedMeanwhile)
    {
        const auto newer = applicationFile().getSiblingFile ("newer");
        ASSERT_TRUE (newer.replaceWithText ("the next version"));
        ASSERT_TRUE (newer.moveFileTo (applicationFile()));
    }
    else if (c.copy == Copy::deletedMeanwhile)
    {
        ASSERT_TRUE (applicationFile().deleteFile());
    }

    Platform::stopRunningApplication (applicationFile());

    if (c.isTheApplication)
        EXPECT_TRUE (waitFor ([&running] { return ! running.isRunning(); }, 1000));
    else
        EXPECT_TRUE (running.isRunning()) << "another program, left alone";

    running.kill();
}

INSTANTIATE_TEST_SUITE_P (Linux, RunningCopies, testing::Values (
    RunningCopyCase { "Installed",          Copy::installed,          true },
    RunningCopyCase { "ReplacedMeanwhile",  Copy::replacedMeanwhile,  true },
    RunningCopyCase { "DeletedMeanwhile",   Copy::deletedMeanwhile,   true },
    RunningCopyCase { "ThroughAHardLink",   Copy::throughAHardLink,   true },
    RunningCopyCase { "CopiedElsewhere",    Copy::copiedElsewhere,    false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
