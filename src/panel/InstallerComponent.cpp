#include "InstallerComponent.h"

#include "LegacyFont.h"
#include "ProcedureStatus.h"
#include "../engine/InstallerEngine.h"
#include "../product/Product.h"

BackgroundPicture BackgroundPicture::embedded()
{
    const auto picture = InstallerPayloads::background();
    return { picture.data, picture.size };
}

//==============================================================================
InstallerComponent::InstallerComponent (bool isUninstallMode, BackgroundPicture picture)
    : actionButton ("Install " + Product::name()),
      launchToggle ("Launch " + Product::name() + " Standalone"),
      isUninstaller (isUninstallMode),
      backgroundPicture (picture)
{
    addAndMakeVisible (closeButton);
    closeButton.onClick = [] { juce::JUCEApplication::getInstance()->systemRequestedQuit(); };

    addAndMakeVisible (actionButton);

    if (isUninstaller)
        actionButton.setButtonText ("Uninstall " + Product::name());

    actionButton.onClick = [this]
    {
        if (isFinished)
            performFinish();
        else if (isUninstaller)
            performUninstall();
        else
            performInstall();
    };

    // Set on the shared default look-and-feel, so every control without its own colours follows.
    auto& lf = getLookAndFeel();
    lf.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x99000000));
    lf.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    lf.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x55ffffff));
    lf.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    lf.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    lf.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2a2a));
    lf.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

    // Fonts go in before any text, so the default folders show in the editors' font.
    vst3Label.setFont (makeLegacyFont (15.0f, juce::Font::bold));
    standaloneLabel.setFont (makeLegacyFont (15.0f, juce::Font::bold));
    vst3PathEditor.setFont (makeLegacyFont (14.0f, juce::Font::plain));
    standalonePathEditor.setFont (makeLegacyFont (14.0f, juce::Font::plain));
    statusLabel.setFont (makeLegacyFont (15.0f, juce::Font::italic));

    addAndMakeVisible (statusLabel);
    statusLabel.setText (isUninstaller ? readyToUninstallText (InstallerEngine::installedKinds())
                                       : readyToInstallText (InstallerEngine::installedVersion(), Product::version(),
                                                             InstallerPayloads::embedded().kinds()),
                         juce::dontSendNotification);
    statusLabel.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (vst3Label);
    vst3Label.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (vst3SeparatorLabel);
    vst3SeparatorLabel.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (vst3PathEditor);
    vst3PathEditor.setText (InstallerEngine::initialVst3Folder().getFullPathName(), false);
    vst3PathEditor.setReadOnly (true);

    addAndMakeVisible (browseButton);
    browseButton.onClick = [this] { chooseVst3Folder(); };

    addAndMakeVisible (standaloneLabel);
    standaloneLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (standaloneSeparatorLabel);
    standaloneSeparatorLabel.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (standalonePathEditor);
    standalonePathEditor.setText (InstallPlaces::defaultStandaloneFolder().getFullPathName(), false);
    standalonePathEditor.setReadOnly (true);

    if (isUninstaller)
        for (auto* c : pathRowComponents())
            c->setVisible (false);

    addAndMakeVisible (launchToggle);
    launchToggle.setToggleState (true, juce::dontSendNotification);
    launchToggle.setVisible (false);

    // A window with transparent corners is redrawn whole at every change on Windows: the
    // picture, scaled at every pixel, is drawn once and kept, so that a progress update costs
    // little more than its own pixels.
    setBufferedToImage (true);
    setSize (600, 300);
}

InstallerComponent::~InstallerComponent() = default;

std::array<juce::Component*, 7> InstallerComponent::pathRowComponents()
{
    return { &vst3Label, &vst3SeparatorLabel, &vst3PathEditor, &browseButton,
             &standaloneLabel, &standaloneSeparatorLabel, &standalonePathEditor };
}

//==============================================================================
void InstallerComponent::resized()
{
    closeButton.setBounds (getWidth() - 40, 10, 30, 30);

    auto area = getLocalBounds().reduced (20);
    area.removeFromTop (65); // under the painted title

    auto pathBlock = area.removeFromTop (65);

    auto vst3Row = pathBlock.removeFromTop (25);
    vst3Label.setBounds (vst3Row.removeFromLeft (70));
    vst3SeparatorLabel.setBounds (vst3Row.removeFromLeft (15));
    browseButton.setBounds (vst3Row.removeFromRight (30));
    vst3Row.removeFromRight (5);
    vst3PathEditor.setBounds (vst3Row);

    pathBlock.removeFromTop (10);

    auto standaloneRow = pathBlock.removeFromTop (25);
    standaloneLabel.setBounds (standaloneRow.removeFromLeft (70));
    standaloneSeparatorLabel.setBounds (standaloneRow.removeFromLeft (15));
    standalonePathEditor.setBounds (standaloneRow);

    statusLabel.setBounds (area.removeFromTop (40));
    launchToggle.setBounds (area.removeFromTop (30).withSizeKeepingCentre (250, 30));
    area.removeFromTop (10);
    actionButton.setBounds (area.removeFromTop (40).withSizeKeepingCentre (200, 40));
}

void InstallerComponent::paint (juce::Graphics& g)
{
    // The image cache keeps the decoded picture, so only the first paint decodes it.
    const auto picture = juce::ImageCache::getFromMemory (backgroundPicture.data, (int) backgroundPicture.size);
    const auto plainBackground = juce::Colour (0xff1e1e1e);

    if (picture.getBounds() == getLocalBounds())
    {
        // A picture made for the panel is its whole background, as its maker drew it.
        g.fillAll (plainBackground);
        g.drawImageAt (picture, 0, 0);
    }
    else if (picture.isValid())
    {
        // Any other is a texture: tiled small, under a veil that leaves only a trace of it.
        g.setFillType (juce::FillType (picture, juce::AffineTransform::scale (0.15f)));
        g.fillAll();
        g.fillAll (juce::Colour (0xee111111));
    }
    else
    {
        g.fillAll (plainBackground);
    }

    g.setColour (juce::Colours::white);
    g.setFont (makeLegacyFont (28.0f, juce::Font::bold));
    g.drawText (isUninstaller ? Product::uninstallerTitle() : Product::installerTitle(),
                getLocalBounds().removeFromTop (60), juce::Justification::centred, true);

    if (isRunningProcedure())
    {
        // In the colours of the editors' background and the status line's text.
        const auto bar = progressBarBounds();
        g.setColour (findColour (juce::TextEditor::backgroundColourId));
        g.fillRect (bar);
        g.setColour (findColour (juce::Label::textColourId));
        g.fillRect (bar.withWidth (juce::jmax (0, shownProgressWidth)));
    }
}

// A thin bar just under the status line's text, where only the launch toggle ever shows.
juce::Rectangle<int> InstallerComponent::progressBarBounds() const
{
    return statusLabel.getBounds().withY (statusLabel.getBottom()).withHeight (3).withSizeKeepingCentre (320, 3);
}

//==============================================================================
// The window has no title bar: dragging the panel moves the whole window.
void InstallerComponent::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (getTopLevelComponent(), e);
}

void InstallerComponent::mouseDrag (const juce::MouseEvent& e)
{
    dragger.dragComponent (getTopLevelComponent(), e, nullptr);
}
