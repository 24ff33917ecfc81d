#include "EngineFixture.h"

namespace
{
    /*  Names that a command interpreter or a shell would read as something more than text.
        Spliced into a command, the last ones would write the marker folder that ORVANE_MARKER
        names, or reach the neighbour "keep" that ORVANE_NEIGHBOUR names, instead of the target.
    */
    const char* const awkwardNames[] = {
        "100% sure", "50% and 20%", "a & b", "caret ^ here", "bang! here", "semi; colon", "(round) [square]",
        "it's", "\xc3\xbcn\xc3\xaf\x63\xc3\xb8\x64\xc3\xa9 \xe9\x9f\xb3",
        "$(mkdir $ORVANE_MARKER)", "`mkdir $ORVANE_MARKER`", "x & mkdir %ORVANE_MARKER% & x",
        "$ORVANE_NEIGHBOUR", "%ORVANE_NEIGHBOUR%", "!ORVANE_NEIGHBOUR!",
    };

    /** The deletions wait for the program that asked for them; the runner asks and ends. */
    class DelayedCommands  : public EngineFixture,
                             public testing::WithParamInterface<const char*>
    {
    protected:
        void SetUp() override
        {
            EngineFixture::SetUp();
            runner = root.getChildFile ("runner").getChildFile ("runner" + executableSuffix());
            placeRunner (runner);

            // A folder the clean-up can certainly write: an injected command would leave it.
            marker = root.getChildFile ("pwned");
            TestEnvironment::setVariable ("ORVANE_MARKER", marker.getFullPathName());
            TestEnvironment::setVariable ("ORVANE_NEIGHBOUR", "keep");
        }

        /** Runs the scheduling in the runner, which stays a moment; checks that nothing happens meanwhile. */
        void scheduleAndEnd (const juce::String& step, const juce::File& target)
        {
            const auto process = startRunner (runner, step, 1500, target);
            juce::Thread::sleep (1200);
            EXPECT_TRUE (target.exists()) << "not while the program that asked still runs";
            ASSERT_TRUE (process->waitForProcessToFinish (30000));
        }

        juce::File runner, marker;
    };
}

TEST_P (DelayedCommands, DeleteExactlyTheFileNamed)
{
    const auto folder = root.getChildFile ("case");
    const auto target = folder.getChildFile (juce::CharPointer_UTF8 (GetParam()));
    const auto neighbour = folder.getChildFile ("keep");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (target.replaceWithText ("delete me"));
    ASSERT_TRUE (neighbour.replaceWithText ("keep me"));

    scheduleAndEnd ("delete-later", target);

    if (TestEnvironment::deletesOnlyAtRestart (target))
        EXPECT_TRUE (target.existsAsFile());
    else
        EXPECT_TRUE (waitFor ([&target] { return ! target.exists(); }));

    EXPECT_TRUE (neighbour.existsAsFile());
    EXPECT_FALSE (marker.exists()) << "a command came out of the name";
}

TEST_P (DelayedCommands, RemoveExactlyTheEmptyFolderNamed)
{
    const auto folder = root.getChildFile ("case").getChildFile (juce::CharPointer_UTF8 (GetParam()));
    const auto neighbour = folder.getSiblingFile ("keep");
    ASSERT_TRUE (folder.createDirectory() && neighbour.createDirectory());

    scheduleAndEnd ("remove-empty-folder-later", folder);

    if (TestEnvironment::deletesOnlyAtRestart (folder))
        EXPECT_TRUE (folder.isDirectory());
    else
        EXPECT_TRUE (waitFor ([&folder] { return ! folder.exists(); }));

    EXPECT_TRUE (neighbour.isDirectory());
    EXPECT_FALSE (marker.exists()) << "a command came out of the name";
}

INSTANTIATE_TEST_SUITE_P (AwkwardNames, DelayedCommands, testing::ValuesIn (awkwardNames),
                          [] (const auto& testInfo) { return "Name" + std::to_string (testInfo.index); });

TEST_F (EngineFixture, DeleteFileLaterRetriesWhileAProgramStillHoldsTheFile)
{
    const auto runner = root.getChildFile ("runner").getChildFile ("runner" + executableSuffix());
    placeRunner (runner);
    const auto target = places.runningExecutable;

    {
        const auto blocker = TestEnvironment::preventDeletion (target);
        ASSERT_EQ (runRunner (runner, "delete-later", target), 0);
        juce::Thread::sleep (2500);
        EXPECT_TRUE (target.existsAsFile());
    }

    EXPECT_TRUE (waitFor ([&target] { return ! target.exists(); }, 5000));
}

TEST_F (EngineFixture, RemoveEmptyFolderLaterKeepsAFolderWithSomethingInIt)
{
    const auto runner = root.getChildFile ("runner").getChildFile ("runner" + executableSuffix());
    placeRunner (runner);
    const auto folder = places.standaloneFolder;
    ASSERT_TRUE (folder.getChildFile ("My Preset.xml").create());

    ASSERT_EQ (runRunner (runner, "remove-empty-folder-later", folder), 0);
    juce::Thread::sleep (2500);

    EXPECT_TRUE (folder.getChildFile ("My Preset.xml").existsAsFile());
}
