#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <unistd.h>

/** Writes straight to a file descriptor that it owns and closes: nothing is buffered, so a
    short or failed write (a full disk) fails at once. flush() makes what was written durable.
*/
class DescriptorOutputStream final  : public juce::OutputStream
{
public:
    explicit DescriptorOutputStream (int fileDescriptor) : descriptor (fileDescriptor) {}

    ~DescriptorOutputStream() override   { close (descriptor); }

    void flush() override                       { fsync (descriptor); }
    bool setPosition (juce::int64) override     { return false; }
    juce::int64 getPosition() override          { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        for (auto* bytes = static_cast<const char*> (data); numBytes > 0;)
        {
            const auto written = ::write (descriptor, bytes, numBytes);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            bytes += written;
            numBytes -= (size_t) written;
            position += written;
        }

        return true;
    }

private:
    const int descriptor;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (DescriptorOutputStream)
};
