#pragma once

#include <gtest/gtest.h>

#include <engine/InstallRecord.h>
#include <engine/InstallerEngine.h>
#include <platform/Platform.h>
#include <product/Product.h>

#include "../support/TestEnvironment.h"

#include <TestPrograms.h>

#include <map>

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
        places.clapFolder = root.getChildFile ("Common Files").getChildFile ("CLAP");
        places.aaxFolder = root.getChildFile ("Common Files").getChildFile ("Avid").getChildFile ("Audio").getChildFile ("Plug-Ins");
        places.lv2Folder = root.getChildFile ("LV2");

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
    juce::File pluginBinary() const        { return places.vst3Folder.getChildFile (binaryEntryName (defaultProduct().archiveOf (PayloadKind::vst3))); }
    juce::File applicationFile() const     { return places.standaloneFolder.getChildFile (Product::applicationFileName()); }
    juce::File uninstallerFile() const     { return places.standaloneFolder.getChildFile (Product::uninstallerFileName()); }
    juce::File recordFile() const          { return places.standaloneFolder.getChildFile ("install-record.json"); }
    juce::File desktopShortcut() const     { return places.desktopFolder.getChildFile (Platform::shortcutFileName()); }
    juce::File startMenuShortcut() const   { return places.startMenuFolder.getChildFile (Platform::shortcutFileName()); }

    /** The launchers' icon that the install puts beside the application, where the system needs one. */
    juce::File launcherIconFile() const
    {
        const auto icon = Platform::launcherIcon();
        return icon.has_value() ? places.standaloneFolder.getChildFile (icon->fileName) : juce::File();
    }

    static int launcherIconCount()          { return Platform::launcherIcon().has_value() ? 1 : 0; }

    /** The installed uninstaller that this installer carries: the program without the payloads,
        as the build made it.
    */
    static juce::MemoryBlock uninstallerProgram()
    {
        return { TestPrograms::uninstaller_program, (size_t) TestPrograms::uninstaller_programSize };
    }

    /** What an install put on disk, counted file by file (the record aside). */
    juce::int64 installedBytes() const
    {
        juce::int64 total = 0;

        for (const auto& installed : { pluginFile(), applicationFile(), uninstallerFile(), launcherIconFile() })
        {
            if (installed.isDirectory())
                for (const auto& file : installed.findChildFiles (juce::File::findFiles, true))
                    total += file.getSize();
            else
                total += installed.getSize();
        }

        return total;
    }

    static juce::String kibibytes (juce::int64 bytes)   { return juce::String ((bytes + 1023) / 1024); }

    /** Every file and folder below `folder` with its bytes (a folder: none), links not followed. */
    static std::map<juce::String, juce::MemoryBlock> snapshotOf (const juce::File& folder)
    {
        std::map<juce::String, juce::MemoryBlock> tree;

        for (const auto& item : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                               juce::File::FollowSymlinks::no))
        {
            juce::MemoryBlock content;

            if (! item.isDirectory())
                item.getFile().loadFileAsData (content);

            tree[item.getFile().getRelativePathFrom (folder).replaceCharacter ('\\', '/')] = content;
        }

        return tree;
    }

    static juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock content;
        file.loadFileAsData (content);
        return content;
    }

    /** The record that the last install left, read as the uninstall reads it. */
    RecordReading recordOnDisk() const     { return InstallRecord::read (recordFile()); }

    /** The default product's VST3 and Standalone, which these tests install. The Linux build
        carries the demo's LV2 bundle as well: other formats are the Formats tests' subject.
    */
    static InstallerPayloads defaultProduct()
    {
        return InstallerPayloads::embedded().only ({ PayloadKind::vst3, PayloadKind::standalone });
    }

    /** A product of a VST3 plug-in and a Standalone, as the default one is, made of these bytes. */
    static InstallerPayloads productOf (Payload plugin, Payload application, Payload uninstaller)
    {
        return { { { PayloadKind::vst3, plugin }, { PayloadKind::standalone, application } }, uninstaller };
    }

    ProcedureOutcome install() const       { return InstallerEngine::install (places, defaultProduct()); }
    ProcedureOutcome uninstall() const     { return InstallerEngine::uninstall (places, defaultProduct()); }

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
    juce::File closedMarker() const    { return applicationFile().getSiblingFile (applicationFile().getFileName() + ".closed"); }

    static juce::String sleeperFileName()   { return "test_sleeper" + executableSuffix(); }

    static juce::String executableSuffix()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileExtension() == ".exe" ? ".exe" : "";
    }

    /** A copy of the engine's command-line runner at `copy`, like a downloaded installer. */
    static void placeRunner (const juce::File& copy)
    {
        const auto runner = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("install_runner" + executableSuffix());
        ASSERT_TRUE (runner.existsAsFile()) << runner.getFullPathName();
        ASSERT_TRUE (copy.getParentDirectory().createDirectory());
        ASSERT_TRUE (runner.copyFileTo (copy));
        copy.setExecutePermission (true);
    }

    /** Starts the runner at `program` on `steps` with this fixture's folders, in `workingFolder`
        when one is given; it keeps running for `lingerMilliseconds` after the steps.
    */
    std::unique_ptr<juce::ChildProcess> startRunner (const juce::File& program, const juce::String& steps,
                                                     int lingerMilliseconds = 0, const juce::File& target = {},
                                                     const juce::File& workingFolder = {}) const
    {
        return startRunner (program.getFullPathName(), steps, lingerMilliseconds, target, workingFolder);
    }

    /** The same for a program given by path or by a name that the search path finds. */
    std::unique_ptr<juce::ChildProcess> startRunner (const juce::String& program, const juce::String& steps,
                                                     int lingerMilliseconds, const juce::File& target,
                                                     const juce::File& workingFolder) const
    {
        TestEnvironment::setVariable ("RUNNER_PROCEDURE", steps);
        TestEnvironment::setVariable ("RUNNER_VST3", places.vst3Folder.getFullPathName());
        TestEnvironment::setVariable ("RUNNER_STANDALONE", places.standaloneFolder.getFullPathName());
        TestEnvironment::setVariable ("RUNNER_DESKTOP", places.desktopFolder.getFullPathName());
        TestEnvironment::setVariable ("RUNNER_START_MENU", places.startMenuFolder.getFullPathName());
        TestEnvironment::setVariable ("RUNNER_TARGET", target.getFullPathName());
        TestEnvironment::setVariable ("RUNNER_LINGER_MS", juce::String (lingerMilliseconds));

        // The child takes its working folder from this process; this one must not keep it.
        const auto previous = juce::File::getCurrentWorkingDirectory();

        if (workingFolder != juce::File())
            workingFolder.setAsCurrentWorkingDirectory();

        auto process = std::make_unique<juce::ChildProcess>();
        // No output is read: a clean-up command the runner leaves behind may hold its pipe.
        const auto started = process->start (juce::StringArray { program }, 0);
        previous.setAsCurrentWorkingDirectory();

        EXPECT_TRUE (started) << program;
        return process;
    }

    /** Runs the runner to its end; its exit code, or -1 if it did not end within a minute. */
    int runRunner (const juce::File& program, const juce::String& steps, const juce::File& target = {},
                   const juce::File& workingFolder = {}) const
    {
        const auto process = startRunner (program, steps, 0, target, workingFolder);
        return process->waitForProcessToFinish (60000) ? (int) process->getExitCode() : -1;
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
