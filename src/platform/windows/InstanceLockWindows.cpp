#include "../Platform.h"

#include "WindowsHeaders.h"

namespace Platform
{

namespace
{
    class MutexLock final  : public InstanceLock
    {
    public:
        explicit MutexLock (HANDLE mutexToHold) : mutex (mutexToHold) {}
        ~MutexLock() override    { CloseHandle (mutex); }

    private:
        const HANDLE mutex;
    };
}

std::unique_ptr<InstanceLock> takeUserLock (const juce::String& name)
{
    /*  A mutex in this session's own namespace: another user's session has its own, so no
        other user can hold it or remove it. (A private namespace bound to the Administrators
        group would also keep out a standard user of the same session, but Wine 8 has none:
        CreateBoundaryDescriptorW is a stub and AddSIDToBoundaryDescriptor ends the process.)
        It exists while any of its handles is open, so it ends with the process that holds it.
    */
    const auto mutexName = "Local\\" + name;
    const auto mutex = CreateMutexW (nullptr, FALSE, mutexName.toWideCharPointer());

    // ERROR_ACCESS_DENIED: it exists, made by a process of this session we may not open.
    if (mutex == nullptr)
        return nullptr;

    if (GetLastError() == ERROR_ALREADY_EXISTS)
    {
        CloseHandle (mutex);
        return nullptr;
    }

    return std::make_unique<MutexLock> (mutex);
}

} // namespace Platform
