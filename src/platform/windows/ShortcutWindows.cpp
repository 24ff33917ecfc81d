#include "../Platform.h"

#include "WindowsHeaders.h"

namespace Platform
{

bool createShortcut (const juce::File& target, const juce::File& linkFile)
{
    // The message thread is already a COM apartment: this only raises and lowers its count.
    CoInitialize (nullptr);

    auto saved = false;
    IShellLinkW* shellLink = nullptr;

    if (SUCCEEDED (CoCreateInstance (CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                     reinterpret_cast<void**> (&shellLink))))
    {
        const auto targetPath = target.getFullPathName();
        shellLink->SetPath (targetPath.toWideCharPointer());
        shellLink->SetWorkingDirectory (juce::File (targetPath).getParentDirectory().getFullPathName().toWideCharPointer());

        IPersistFile* persistFile = nullptr;

        if (SUCCEEDED (shellLink->QueryInterface (IID_IPersistFile, reinterpret_cast<void**> (&persistFile))))
        {
            saved = SUCCEEDED (persistFile->Save (linkFile.getFullPathName().toWideCharPointer(), TRUE));
            persistFile->Release();
        }

        shellLink->Release();
    }

    CoUninitialize();
    return saved;
}

} // namespace Platform
