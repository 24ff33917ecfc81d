#include "../Platform.h"

#include "WindowsHeaders.h"

namespace Platform
{

namespace
{
    /** Writes at the end of an open file, whatever others appended meanwhile (FILE_APPEND_DATA). */
    class AppendingStream final  : public juce::OutputStream
    {
    public:
        explicit AppendingStream (HANDLE openHandle) : handle (openHandle) {}
        ~AppendingStream() override    { CloseHandle (handle); }

        void flush() override {}    // nothing is buffered here
        bool setPosition (juce::int64) override    { return false; }
        juce::int64 getPosition() override         { return written; }

        bool write (const void* data, size_t size) override
        {
            const auto* bytes = static_cast<const char*> (data);

            while (size > 0)
            {
                const auto chunk = (DWORD) juce::jmin (size, (size_t) 1 << 30);
                DWORD count = 0;

                if (! WriteFile (handle, bytes, chunk, &count, nullptr) || count == 0)
                    return false;

                bytes += count;
                size -= count;
                written += count;
            }

            return true;
        }

    private:
        const HANDLE handle;
        juce::int64 written = 0;
    };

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

    return std::make_unique<AppendingStream> (handle);
}

} // namespace Platform
