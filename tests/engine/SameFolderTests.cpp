#include "EngineFixture.h"

/*  One folder reached by two paths (a link the user made, a HOME reached through a link) is one
    folder: a later install through the other path replaces what it finds there, and never
    removes it as the leftovers of a folder it no longer uses.
*/
class SameFolder  : public EngineFixture
{
protected:
    /** A link at `link` to the folder `real`, made with its parents; false where none can be made. */
    static bool linkFolder (const juce::File& real, const juce::File& link)
    {
        return real.createDirectory() && link.getParentDirectory().createDirectory() && real.createSymbolicLink (link, true);
    }

    void expectInstalledAndRemovable()
    {
        EXPECT_TRUE (pluginBinary().existsAsFile());
        EXPECT_TRUE (applicationFile().existsAsFile());
        EXPECT_TRUE (uninstallerFile().existsAsFile());
        EXPECT_EQ (recordOnDisk().status, InstallRecord::Status::read);

        const auto outcome = uninstall();
        EXPECT_TRUE (outcome.succeeded) << outcome.message;
        EXPECT_FALSE (pluginFile().exists());
        EXPECT_FALSE (applicationFile().exists());
    }
};

TEST_F (SameFolder, AVst3FolderSpeltAnotherWayIsTheSameFolder)
{
    const auto real = root.getChildFile ("Drive").getChildFile ("VST3");
    const auto link = root.getChildFile ("Home").getChildFile (".vst3");

    if (! linkFolder (real, link))
        GTEST_SKIP() << "this system makes no symbolic links here";

    for (const auto& [first, then] : { std::pair { link, real }, std::pair { real, link } })
    {
        SCOPED_TRACE (first.getFullPathName());
        places.vst3Folder = first;
        ASSERT_TRUE (install().succeeded);

        places.vst3Folder = then;
        EXPECT_EQ (install().message, "Installation Successful!");
        expectInstalledAndRemovable();
    }
}

TEST_F (SameFolder, AnApplicationFolderReachedThroughALinkIsTheSameFolder)
{
    const auto realHome = root.getChildFile ("home").getChildFile ("user");
    const auto linkedHome = root.getChildFile ("users").getChildFile ("user");

    if (! linkFolder (realHome, linkedHome))
        GTEST_SKIP() << "this system makes no symbolic links here";

    const auto applicationPath = juce::String (".local/share/Orvane Audio Systems/Orvane Pluvex");
    places.standaloneFolder = linkedHome.getChildFile (applicationPath);
    ASSERT_TRUE (install().succeeded);

    places.standaloneFolder = realHome.getChildFile (applicationPath);
    EXPECT_EQ (install().message, "Installation Successful!");
    expectInstalledAndRemovable();
}
