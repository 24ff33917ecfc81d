/*
 * Checks where the user lock's file lies on Linux, which permissions it has and what happens when
 * something is already at its name. The fixture points the two XDG variables at a scratch folder,
 * so that each test knows the path the lock must take, and puts them back afterwards. The tests
 * then take the lock and inspect the file itself.
 */
#include <gtest/gtest.h>

#include <platform/Platform.h>

#include "../../support/TestEnvironment.h"

#include <sys/stat.h>

/*  The lock is a file of this user's, in the runtime folder or else the cache folder, which
    no other user can write. What is found at its name is never followed.
*/
namespace
{
    class UserLockFile  : public testing::Test
    {
    protected:
        void SetUp() override
        {
            scratch = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("lock-test-" + juce::Uuid().toDashedString());
            cache = scratch.getChildFile ("cache");
            ASSERT_TRUE (scratch.createDirectory());

            // Read before they are changed, because the environment belongs to the whole test
            // process and TearDown has to give the later tests the old values.
            for (const auto* variable : { "XDG_RUNTIME_DIR", "XDG_CACHE_HOME" })
                saved.set (variable, juce::SystemStats::getEnvironmentVariable (variable, {}));

            // With no runtime folder the lock falls back to the cache folder. That folder is not
            // created here, so taking the lock has to create it.
            TestEnvironment::setVariable ("XDG_RUNTIME_DIR", {});
            TestEnvironment::setVariable ("XDG_CACHE_HOME", cache.getFullPathName());
        }

        void TearDown() override
        {
            // Runs even when an assertion ended the test early; the environment is restored before
            // the scratch folder goes.
            for (const auto& variable : saved.getAllKeys())
                TestEnvironment::setVariable (variable.toRawUTF8(), saved[variable]);

            scratch.deleteRecursively();
        }

        // lstat reports on a link itself, where stat would report on its target. A missing file
        // gives 0, which S_ISREG does not take for a regular file.
        static mode_t modeOf (const juce::File& file)
        {
            struct stat status {};
            return lstat (file.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_mode : 0;
        }

        const juce::String name { "orvane-lock-test" };
        juce::File scratch, cache;
        juce::StringPairArray saved;
    };
}

TEST_F (UserLockFile, LiesInTheUsersOwnFolderReadableByTheUserAlone)
{
    const auto lock = Platform::takeUserLock (name);
    ASSERT_NE (lock, nullptr);

    const auto file = cache.getChildFile (name + ".lock");
    // The mask drops the file type and keeps the permission and special bits, so 0600 means read
    // and write for the owner and nothing else.
    EXPECT_EQ (modeOf (file) & 07777, 0600u);
    EXPECT_TRUE (S_ISREG (modeOf (file)));
    EXPECT_EQ (Platform::takeUserLock (name), nullptr);
}

TEST_F (UserLockFile, ARuntimeFolderThatOthersCanWriteIsNotUsed)
{
    // /tmp belongs to root and everyone may write it: a lock there would be anyone's.
    TestEnvironment::setVariable ("XDG_RUNTIME_DIR", "/tmp");
    const auto lock = Platform::takeUserLock (name);

    ASSERT_NE (lock, nullptr);
    EXPECT_FALSE (juce::File ("/tmp").getChildFile (name + ".lock").exists());
    EXPECT_TRUE (cache.getChildFile (name + ".lock").existsAsFile());
}

TEST_F (UserLockFile, ALinkAtItsNameIsReplacedNeverFollowed)
{
    const auto elsewhere = scratch.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto existing = elsewhere.getChildFile ("existing");
    ASSERT_TRUE (existing.replaceWithText ("someone's file"));
    const auto existingMode = modeOf (existing);
    const auto file = cache.getChildFile (name + ".lock");

    // The first target does not exist, so following the link would create it; the second does, so
    // following the link could change its content or its mode.
    for (const auto& target : { elsewhere.getChildFile ("created through the link"), existing })
    {
        SCOPED_TRACE (target.getFileName());
        ASSERT_TRUE (cache.createDirectory());
        // Clears the lock file of the round before, whose lock was released at the end of the loop
        // body.
        file.deleteFile();
        ASSERT_TRUE (target.createSymbolicLink (file, true));

        const auto lock = Platform::takeUserLock (name);

        ASSERT_NE (lock, nullptr);
        EXPECT_TRUE (S_ISREG (modeOf (file))) << "the link gave way to a lock file of its own";
        // A second refusal shows that the new file really holds the lock.
        EXPECT_EQ (Platform::takeUserLock (name), nullptr);
    }

    // The one entry is "existing" itself.
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing was created through the link";
    EXPECT_EQ (existing.loadFileAsString(), "someone's file");
    EXPECT_EQ (modeOf (existing), existingMode);
}
