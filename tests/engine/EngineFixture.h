#pragma once

#include <gtest/gtest.h>

#include <engine/InstallerEngine.h>
#include <platform/Platform.h>

#include "../support/TestEnvironment.h"

/** An install laid out in a scratch folder, with the same folder names as a real one. */
class EngineFixture  : public testing::Test
{
protected:
    void SetUp() override
    {
        // Below the home folder, which each test process has to itself, and never the folder of
        // an earlier test, whose delayed deletions may still be due.
        root = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("engine-test-" + juce::Uuid().toDashedString());
        ASSERT_TRUE (root.createDirectory());

        places.vst3Folder = root.getChildFile ("Common Files").getChildFile ("VST3");
        places.standaloneFolder = root.getChildFile ("Program Files").getChildFile ("Orvane Audio Systems").getChildFile ("Orvane Pluvex");
        places.desktopFolder = root.getChildFile ("Desktop");
        places.startMenuFolder = root.getChildFile ("Start Menu").getChildFile ("Programs").getChildFile ("Orvane Audio Systems");
        places.runningExecutable = root.getChildFile ("Downloads").getChildFile ("OrvanePluvexInstaller.exe");

        ASSERT_TRUE (places.desktopFolder.createDirectory());
        ASSERT_TRUE (places.runningExecutable.create());
        ASSERT_TRUE (places.runningExecutable.replaceWithText (juce::String::repeatedString ("installer bytes ", 5000)));
    }

    void TearDown() override
    {
        Platform::removeUninstallEntry();
        root.deleteRecursively();
    }

    juce::File pluginFile() const          { return places.vst3Folder.getChildFile ("Orvane Pluvex.vst3"); }
    /** The plug-in's binary: the file itself, or the one inside a bundle. */
    juce::File pluginBinary() const        { return places.vst3Folder.getChildFile (binaryEntryName (InstallerPayloads::embedded().plugin)); }
    juce::File applicationFile() const     { return places.standaloneFolder.getChildFile (Platform::applicationFileName()); }
    juce::File uninstallerFile() const     { return places.standaloneFolder.getChildFile (Platform::uninstallerFileName()); }
    juce::File desktopShortcut() const     { return places.desktopFolder.getChildFile (Platform::shortcutFileName()); }
    juce::File startMenuShortcut() const   { return places.startMenuFolder.getChildFile (Platform::shortcutFileName()); }

    ProcedureOutcome install() const       { return InstallerEngine::install (places, InstallerPayloads::embedded()); }
    ProcedureOutcome uninstall() const     { return InstallerEngine::uninstall (places); }

    /** The archive's largest file, the program in it, whether the archive holds a tree or one file. */
    static juce::String binaryEntryName (const Payload& payload)
    {
        juce::MemoryInputStream stream (payload.data, payload.size, false);
        juce::ZipFile archive (stream);
        const juce::ZipFile::ZipEntry* largest = nullptr;

        for (auto i = 0; i < archive.getNumEntries(); ++i)
            if (const auto* entry = archive.getEntry (i); largest == nullptr || entry->uncompressedSize > largest->uncompressedSize)
                largest = entry;

        return largest != nullptr ? largest->filename : juce::String();
    }

    /** The archive's program as JUCE's own extraction gives it. */
    juce::MemoryBlock expectedContent (const Payload& payload) const
    {
        const auto folder = root.getChildFile ("expected").getNonexistentChildFile ("payload", {}, false);
        juce::MemoryInputStream stream (payload.data, payload.size, false);
        juce::ZipFile archive (stream);
        EXPECT_TRUE (archive.uncompressTo (folder, true).wasOk());
        juce::MemoryBlock content;
        folder.getChildFile (binaryEntryName (payload)).loadFileAsData (content);
        return content;
    }

    /** The installed application replaced by a program that runs until it is ended. */
    std::unique_ptr<juce::ChildProcess> startStandInApplication() const
    {
        placeStandInApplication();
        auto process = std::make_unique<juce::ChildProcess>();
        EXPECT_TRUE (process->start (juce::StringArray { applicationFile().getFullPathName(), "60" }, 0));
        EXPECT_TRUE (waitFor ([this] { return startedMarker().existsAsFile(); }));
        return process;
    }

    /** Puts the sleeping stand-in where the installed application lies. */
    void placeStandInApplication() const
    {
        const auto sleeper = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (sleeperFileName());
        ASSERT_TRUE (sleeper.existsAsFile()) << sleeper.getFullPathName();
        ASSERT_TRUE (places.standaloneFolder.createDirectory());
        ASSERT_TRUE (sleeper.copyFileTo (applicationFile()));
        applicationFile().setExecutePermission (true);
    }

    juce::File startedMarker() const   { return applicationFile().getSiblingFile (applicationFile().getFileName() + ".started"); }

    static juce::String sleeperFileName()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileExtension() == ".exe"
                 ? "test_sleeper.exe" : "test_sleeper";
    }

    template <typename Condition>
    static bool waitFor (Condition condition, int milliseconds = 5000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::Thread::sleep (20);
        }

        return true;
    }

    juce::File root;
    InstallPlaces places;
};
