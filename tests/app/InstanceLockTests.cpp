/*
 * Checks that a named lock shuts out a second holder until the first lets go.
 */
#include <gtest/gtest.h>

#include <platform/Platform.h>

TEST (InstanceLock, IsRefusedWhileHeldAndFreeAgainOnceReleased)
{
    // The random part keeps runs at the same time from meeting on one name.
    const auto name = "orvane-lock-test-" + juce::Uuid().toDashedString();
    auto first = Platform::takeUserLock (name);
    ASSERT_NE (first, nullptr);

    EXPECT_EQ (Platform::takeUserLock (name), nullptr) << "a second run of the same product";
    EXPECT_NE (Platform::takeUserLock (name + "-other"), nullptr) << "another product's lock is a lock of its own";

    first = nullptr;
    EXPECT_NE (Platform::takeUserLock (name), nullptr) << "released with its holder";
}
