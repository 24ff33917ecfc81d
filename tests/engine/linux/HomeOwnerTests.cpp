#include "../EngineFixture.h"

/*  Root with a user's environment (a sudo that keeps HOME or XDG_DATA_HOME, an su without "-")
    would install into the user's folders as root, and put launchers whose programs that user
    can swap. Both procedures refuse before they change anything, and say what to do instead.
    The tests are not root: folders of root's own stand for another user's.
*/
namespace
{
    struct ForeignFolder
    {
        const char* what;
        std::function<void (const juce::File& home)> arrange;
    };

    const ForeignFolder foreignFolders[] {
        { "HOME",                            [] (const juce::File&) { TestEnvironment::setVariable ("HOME", "/"); } },
        { "XDG_DATA_HOME",                   [] (const juce::File&) { TestEnvironment::setVariable ("XDG_DATA_HOME", "/usr/share"); } },
        { "XDG_DATA_HOME still to be made",  [] (const juce::File&) { TestEnvironment::setVariable ("XDG_DATA_HOME", "/usr/share/made-by-root/data"); } },
        { "the Desktop",                     [] (const juce::File& home)
                                             {
                                                 home.getChildFile (".config/user-dirs.dirs").create();
                                                 home.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DESKTOP_DIR=\"/usr\"\n");
                                             } },
    };

    class ForeignHome  : public EngineFixture
    {
    protected:
        /** Runs `procedure` with one of the user's folders made another user's. */
        template <typename Procedure>
        ProcedureOutcome withForeignFolder (const ForeignFolder& foreign, Procedure&& procedure)
        {
            const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
            const auto saved = juce::StringArray { juce::SystemStats::getEnvironmentVariable ("HOME", {}),
                                                   juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}) };
            foreign.arrange (home);
            const auto outcome = procedure();
            TestEnvironment::setVariable ("HOME", saved[0]);
            TestEnvironment::setVariable ("XDG_DATA_HOME", saved[1]);
            home.getChildFile (".config/user-dirs.dirs").deleteFile();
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
    for (const auto& foreign : foreignFolders)
    {
        SCOPED_TRACE (foreign.what);
        expectRefused (withForeignFolder (foreign, [this] { return install(); }));

        EXPECT_FALSE (places.vst3Folder.exists());
        EXPECT_FALSE (places.standaloneFolder.exists());
        EXPECT_EQ (Platform::recordedVst3Folder(), juce::File()) << "no uninstall entry";
    }
}

TEST_F (ForeignHome, TheUninstallRemovesNothing)
{
    ASSERT_TRUE (install().succeeded);

    for (const auto& foreign : foreignFolders)
    {
        SCOPED_TRACE (foreign.what);
        expectRefused (withForeignFolder (foreign, [this] { return uninstall(); }));

        EXPECT_TRUE (pluginBinary().existsAsFile());
        EXPECT_TRUE (applicationFile().existsAsFile());
        EXPECT_TRUE (uninstallerFile().existsAsFile());
        EXPECT_TRUE (desktopShortcut().existsAsFile());
        EXPECT_EQ (Platform::recordedVst3Folder(), places.vst3Folder);
    }
}
