#include <gtest/gtest.h>

#include <engine/DiskSpace.h>

TEST (DiskSpace, WhatGoesToOneVolumeIsCountedTogether)
{
    constexpr juce::int64 megabyte = 1 << 20;
    const Platform::FileIdentity a { 1, 10, true }, alsoA { 1, 20, true }, b { 2, 30, true }, unknown {};

    const struct { const char* what; std::vector<DiskSpace::Destination> destinations; juce::String expected; } cases[] {
        { "both fit on their own volumes",     { { a, 10 * megabyte, 6 * megabyte }, { b, 10 * megabyte, 6 * megabyte } }, {} },
        { "each fits, not both on one volume", { { a, 10 * megabyte, 6 * megabyte }, { alsoA, 10 * megabyte, 6 * megabyte } },
                                               "Error: Not enough disk space. 12 MB needed, 10 MB free." },
        { "the second volume is short",        { { a, 10 * megabyte, 6 * megabyte }, { b, 3 * megabyte, 4 * megabyte } },
                                               "Error: Not enough disk space. 4 MB needed, 3 MB free." },
        { "free space unknown",                { { a, -1, 6 * megabyte }, { b, 10 * megabyte, 6 * megabyte } }, {} },
        { "volumes unknown are not one",       { { unknown, 10 * megabyte, 6 * megabyte }, { unknown, 10 * megabyte, 6 * megabyte } }, {} },
        { "a part of a megabyte counts",       { { a, 5 * megabyte, 5 * megabyte + 1 } }, "Error: Not enough disk space. 6 MB needed, 5 MB free." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (DiskSpace::shortage (c.destinations), c.expected);
    }
}

TEST (DiskSpace, ALinkedFolderIsMeasuredOnTheVolumeItLeadsTo)
{
    // A VST3 folder that is a link to another drive: its room is that drive's, not the link's.
    const auto otherVolume = juce::File ("/dev/shm").getChildFile ("disk-space-" + juce::Uuid().toDashedString());
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto link = home.getChildFile ("linked VST3");

    if (! otherVolume.createDirectory() || ! otherVolume.createSymbolicLink (link, true))
        GTEST_SKIP() << "no second volume to link to here";

    const auto destination = DiskSpace::of (Platform::Folder::open (link), 1234);
    const auto linkedVolume = Platform::Folder::open (otherVolume).identity();
    const auto homeVolume = Platform::Folder::open (home).identity();
    link.deleteFile();
    otherVolume.deleteRecursively();

    if (linkedVolume.volume == homeVolume.volume)
        GTEST_SKIP() << "the link leads to the same volume here";

    EXPECT_EQ (destination.folder, linkedVolume);
}
