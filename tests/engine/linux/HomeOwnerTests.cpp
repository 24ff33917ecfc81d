#include "../EngineFixture.h"

/*  Root with a user's environment (a sudo that keeps HOME) would install into the user's home
    as root. Both procedures refuse before they change anything, and say what to do instead.
*/
namespace
{
    class ForeignHome  : public EngineFixture
    {
    protected:
        /** Runs `procedure` with HOME set to a folder of root's, as the tests do not run as root. */
        template <typename Procedure>
        ProcedureOutcome withRootsHome (Procedure&& procedure)
        {
            const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
            TestEnvironment::setVariable ("HOME", "/");
            const auto outcome = procedure();
            TestEnvironment::setVariable ("HOME", home);
            return outcome;
        }

        static void expectRefused (const ProcedureOutcome& outcome)
        {
            EXPECT_FALSE (outcome.succeeded);
            EXPECT_EQ (outcome.failureKind, FailureKind::accessDenied);
            EXPECT_EQ (outcome.message, "Error: HOME is another user's folder. Run this as the user who will use the plug-in.");
        }
    };
}

TEST_F (ForeignHome, TheInstallWritesNothing)
{
    expectRefused (withRootsHome ([this] { return install(); }));

    EXPECT_FALSE (places.vst3Folder.exists());
    EXPECT_FALSE (places.standaloneFolder.exists());
    EXPECT_EQ (Platform::recordedVst3Folder(), juce::File()) << "no uninstall entry";
}

TEST_F (ForeignHome, TheUninstallRemovesNothing)
{
    ASSERT_TRUE (install().succeeded);

    expectRefused (withRootsHome ([this] { return uninstall(); }));

    EXPECT_TRUE (pluginBinary().existsAsFile());
    EXPECT_TRUE (applicationFile().existsAsFile());
    EXPECT_TRUE (uninstallerFile().existsAsFile());
    EXPECT_TRUE (desktopShortcut().existsAsFile());
    EXPECT_EQ (Platform::recordedVst3Folder(), places.vst3Folder);
}
