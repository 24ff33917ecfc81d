#include <gtest/gtest.h>

#include <platform/Platform.h>
#include <platform/windows/WindowsHeaders.h>

/*  The default folders are the system's program folders, wherever they are. Wine takes them
    from these values of the registry, so a test can move them.
*/
namespace
{
    constexpr auto currentVersionKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

    std::optional<std::wstring> readValue (const wchar_t* name)
    {
        wchar_t buffer[1024] = {};
        DWORD size = sizeof (buffer) - sizeof (wchar_t);

        if (RegGetValueW (HKEY_LOCAL_MACHINE, currentVersionKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
            return std::nullopt;

        return std::wstring (buffer);
    }

    bool writeValue (const wchar_t* name, const std::wstring& value)
    {
        return RegSetKeyValueW (HKEY_LOCAL_MACHINE, currentVersionKey, name, REG_SZ, value.c_str(),
                                (DWORD) ((value.size() + 1) * sizeof (wchar_t))) == ERROR_SUCCESS;
    }

    /** Points a program folder of the system elsewhere while it lives. */
    class MovedSystemFolder
    {
    public:
        MovedSystemFolder (const wchar_t* valueName, const juce::File& folder)
            : name (valueName), previous (readValue (valueName))
        {
            folder.createDirectory();
            moved = writeValue (name, folder.getFullPathName().toWideCharPointer());
        }

        ~MovedSystemFolder()
        {
            if (previous.has_value())
                writeValue (name, *previous);
        }

        bool moved = false;

    private:
        const wchar_t* name;
        const std::optional<std::wstring> previous;
    };
}

TEST (DefaultFolders, AreTheProgramFoldersOfADefaultSystem)
{
    EXPECT_EQ (Platform::defaultVst3Folder(), "C:\\Program Files\\Common Files\\VST3");
    EXPECT_EQ (Platform::defaultStandaloneFolder(), "C:\\Program Files\\Orvane Audio Systems\\Orvane Pluvex");
}

TEST (DefaultFolders, FollowTheSystemsProgramFoldersWhereverTheyAre)
{
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("folders-" + juce::Uuid().toDashedString());
    const auto programs = scratch.getChildFile ("Programme");
    const auto common = programs.getChildFile ("Gemeinsame Dateien");

    {
        const MovedSystemFolder movedPrograms (L"ProgramFilesDir", programs), movedCommon (L"CommonFilesDir", common);
        ASSERT_TRUE (movedPrograms.moved && movedCommon.moved);

        EXPECT_EQ (Platform::defaultVst3Folder(), common.getChildFile ("VST3").getFullPathName());
        EXPECT_EQ (Platform::defaultStandaloneFolder(),
                   programs.getChildFile ("Orvane Audio Systems").getChildFile ("Orvane Pluvex").getFullPathName());
    }

    scratch.deleteRecursively();
    EXPECT_EQ (Platform::defaultVst3Folder(), "C:\\Program Files\\Common Files\\VST3") << "the registry is as it was";
}
