#include "../EngineFixture.h"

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
