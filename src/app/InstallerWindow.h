#pragma once

#include "../panel/InstallerComponent.h"

/** The one frameless top-level window; its only content is the installer panel. */
class InstallerWindow  : public juce::DocumentWindow
{
public:
    InstallerWindow (juce::String name, bool isUninstaller);
    ~InstallerWindow() override;

    void closeButtonPressed() override;

    InstallerComponent& getInstallerComponent() noexcept   { return installerComponent; }

private:
    InstallerComponent installerComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallerWindow)
};
