#pragma once

#include <juce_core/juce_core.h>

#include "WindowsHeaders.h"

/** Writes straight to a file handle that it owns and closes: nothing is buffered, so a short or
    failed write (a full disk) fails at once. flush() makes what was written durable.
*/
class HandleOutputStream final  : public juce::OutputStream
{
public:
    explicit HandleOutputStream (HANDLE fileHandle) : handle (fileHandle) {}

    ~HandleOutputStream() override   { CloseHandle (handle); }

    void flush() override                       { FlushFileBuffers (handle); }
    bool setPosition (juce::int64) override     { return false; }
    juce::int64 getPosition() override          { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        for (auto* bytes = static_cast<const char*> (data); numBytes > 0;)
        {
            const auto chunk = (DWORD) juce::jmin<size_t> (numBytes, 1 << 24);
            DWORD written = 0;

            if (! WriteFile (handle, bytes, chunk, &written, nullptr) || written == 0)
                return false;

            bytes += written;
            numBytes -= written;
            position += written;
        }

        return true;
    }

private:
    const HANDLE handle;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (HandleOutputStream)
};
