#include "../TestEnvironment.h"

#include <windows.h>

namespace TestEnvironment
{

void prepare()
{
    // Every run under Wine has a fresh prefix of its own: nothing to isolate.
}

std::shared_ptr<void> preventDeletion (const juce::File& file)
{
    // JUCE opens files for reading without delete sharing, as a host holding a plug-in would.
    return std::make_shared<juce::FileInputStream> (file);
}

std::shared_ptr<void> limitFileSize (juce::int64)
{
    return {};
}

bool isExecutable (const juce::File& file)
{
    return file.existsAsFile();
}

int openHandleCount()
{
    DWORD count = 0;
    GetProcessHandleCount (GetCurrentProcess(), &count);
    return (int) count;
}

} // namespace TestEnvironment
