#include "../Platform.h"

#include "HandleOutputStream.h"

namespace Platform
{

namespace
{
    juce::String systemErrorText (DWORD error)
    {
        wchar_t* text = nullptr;
        const auto length = FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                            nullptr, error, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
        const auto result = length > 0 ? juce::String (text, (size_t) length).trim().trimCharactersAtEnd (".")
                                       : "error " + juce::String ((int) error);
        LocalFree (text);
        return result;
    }
}

std::unique_ptr<juce::OutputStream> openForAppending (const juce::File& file, juce::String& whyNot)
{
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself, never what it points to:
    // it is then refused below without having been written, and nothing is created through it.
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        whyNot = systemErrorText (GetLastError());
        return nullptr;
    }

    BY_HANDLE_FILE_INFORMATION information {};

    if (! GetFileInformationByHandle (handle, &information) || GetFileType (handle) != FILE_TYPE_DISK
         || (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0
         || information.nNumberOfLinks != 1)
    {
        whyNot = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? "it is a link"
               : information.nNumberOfLinks > 1 ? "it is a link: the file has other names too"
               : "it is not a plain file";
        CloseHandle (handle);
        return nullptr;
    }

    return std::make_unique<HandleOutputStream> (handle);
}

} // namespace Platform
