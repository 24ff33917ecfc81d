#pragma once

#include "ProcedureStatus.h"
#include "ProcedureWorker.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Encoded picture data that the panel draws behind everything: a picture of the panel's size
    as it is, any other tiled as a texture. It must outlive the panel.
*/
struct BackgroundPicture
{
    const void* data = nullptr;
    size_t size = 0;

    /** The picture built into the installer. */
    static BackgroundPicture embedded();
};

//==============================================================================
/** The installer's one panel: every control, the status line and what the buttons do.

    Built once in install or uninstall mode; the two destination folders live only as the
    texts of the two read-only editors, and every procedure reads them from there. An install
    or uninstall runs on a worker thread: the panel shows its progress and, once it has
    returned, its outcome, both on the message thread.
*/
class InstallerComponent  : public juce::Component,
                            private juce::Timer
{
public:
    explicit InstallerComponent (bool isUninstallMode, BackgroundPicture picture = BackgroundPicture::embedded());
    ~InstallerComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Start the procedure on a worker thread and return at once; its outcome shows when it returns. */
    void performInstall();
    void performUninstall();

    void performFinish();
    void chooseVst3Folder();

    /** True from the start of an install or uninstall until its outcome shows. */
    bool isRunningProcedure() const noexcept    { return worker != nullptr; }

    /** Waits until a running procedure has returned, without showing its outcome. */
    void waitForRunningProcedure();

    /** Runs `action` at once, or, while a procedure runs, once it has returned and its outcome
        shows; a later request replaces an earlier one that is still waiting.
    */
    void whenIdle (std::function<void()> action);

private:
    void runProcedure (ProcedureKind, ProcedureWorker::Procedure);
    void procedureReturned();
    void showProgress();
    void timerCallback() override;
    juce::Rectangle<int> progressBarBounds() const;
    void showOutcome (const ProcedureOutcome&, bool offerLaunch);
    InstallPlaces installPlaces() const;
    std::array<juce::Component*, 7> pathRowComponents();

    juce::ComponentDragger dragger;
    juce::TextButton closeButton { "X" };
    juce::TextButton actionButton;
    juce::Label statusLabel;
    juce::Label vst3Label { {}, "VST3" };
    juce::Label vst3SeparatorLabel { {}, ":" };
    juce::TextEditor vst3PathEditor;
    juce::TextButton browseButton { "..." };
    juce::Label standaloneLabel { {}, "Standalone" };
    juce::Label standaloneSeparatorLabel { {}, ":" };
    juce::TextEditor standalonePathEditor;
    juce::ToggleButton launchToggle;
    bool isFinished = false;
    const bool isUninstaller;
    juce::File finishedApplicationFolder;
    const BackgroundPicture backgroundPicture;
    ProcedureKind runningKind = ProcedureKind::install;
    int shownProgressWidth = 0;
    std::function<void()> actionWhenIdle;
    std::unique_ptr<ProcedureWorker> worker;    // last, so that it is joined before anything else goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallerComponent)
};
