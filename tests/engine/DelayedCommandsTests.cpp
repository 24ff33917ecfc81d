#include "EngineFixture.h"

namespace
{
    // Names that a command interpreter or a shell would read as something more than text.
    const char* const awkwardNames[] = {
        "100% sure", "50% and 20%", "a & b", "caret ^ here", "bang! here", "semi; colon", "(round) [square]",
        "$(touch pwned)", "`touch pwned`", "it's", "\xc3\xbcn\xc3\xaf\x63\xc3\xb8\x64\xc3\xa9 \xe9\x9f\xb3",
    };

    class DelayedCommands  : public EngineFixture,
                             public testing::WithParamInterface<const char*> {};
}

TEST_P (DelayedCommands, DeleteExactlyTheFileNamed)
{
    const auto folder = root.getChildFile (juce::CharPointer_UTF8 (GetParam()));
    const auto target = folder.getChildFile (juce::String (juce::CharPointer_UTF8 (GetParam())) + ".exe");
    const auto neighbour = folder.getChildFile ("keep.txt");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (target.replaceWithText ("delete me"));
    ASSERT_TRUE (neighbour.replaceWithText ("keep me"));

    Platform::deleteFileLater (target);

    EXPECT_TRUE (target.existsAsFile()) << "not at once";
    EXPECT_TRUE (waitFor ([&target] { return ! target.exists(); }));
    EXPECT_TRUE (neighbour.existsAsFile());
    EXPECT_FALSE (root.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST_P (DelayedCommands, RemoveExactlyTheFolderNamed)
{
    const auto folder = root.getChildFile (juce::CharPointer_UTF8 (GetParam())).getChildFile ("Orvane Pluvex");
    const auto sibling = folder.getSiblingFile ("Other Product");
    ASSERT_TRUE (folder.createDirectory() && sibling.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Uninstall Orvane Pluvex.exe").replaceWithText ("x"));
    ASSERT_TRUE (sibling.getChildFile ("keep.txt").replaceWithText ("keep me"));

    Platform::removeFolderLater (folder);

    EXPECT_TRUE (waitFor ([&folder] { return ! folder.exists(); }));
    EXPECT_TRUE (sibling.getChildFile ("keep.txt").existsAsFile());
    EXPECT_FALSE (root.getChildFile ("pwned").exists());
}

TEST_F (EngineFixture, DeleteFileLaterWaitsForAProgramThatStillHasTheFile)
{
    const auto target = places.runningExecutable;

    {
        const auto blocker = TestEnvironment::preventDeletion (target);
        Platform::deleteFileLater (target);
        juce::Thread::sleep (2500);
        EXPECT_TRUE (target.existsAsFile());
    }

    EXPECT_TRUE (waitFor ([&target] { return ! target.exists(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P (AwkwardNames, DelayedCommands, testing::ValuesIn (awkwardNames),
                          [] (const auto& testInfo) { return "Name" + std::to_string (testInfo.index); });
