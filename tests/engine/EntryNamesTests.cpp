#include <gtest/gtest.h>

#include <engine/EntryNames.h>

#include <TestData.h>

namespace
{
    juce::var table()
    {
        return juce::JSON::parse (juce::String::fromUTF8 (TestData::entrynames_json, TestData::entrynames_jsonSize));
    }
}

// The packer holds the same rules; tests/system/test_payload_archives.py checks it against this table.
TEST (EntryNames, OnlyPathsThatNameTheSameFileEverywhereAreSafe)
{
    const auto paths = table()["paths"];
    ASSERT_TRUE (paths.isArray());

    for (const auto& c : *paths.getArray())
        EXPECT_EQ (EntryNames::isSafePath (c["path"].toString()), (bool) c["safe"]) << c["path"].toString();
}

TEST (EntryNames, LetterCaseIsComparedAsWindowsComparesIt)
{
    const auto data = table();

    for (const auto& pair : *data["sameIgnoringCase"].getArray())
        EXPECT_EQ (EntryNames::caseFolded (pair[0].toString()), EntryNames::caseFolded (pair[1].toString())) << pair[0].toString();

    for (const auto& pair : *data["differentIgnoringCase"].getArray())
        EXPECT_NE (EntryNames::caseFolded (pair[0].toString()), EntryNames::caseFolded (pair[1].toString())) << pair[0].toString();
}
