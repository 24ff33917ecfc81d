#include "PluvexEditor.h"

namespace
{
    const juce::Colour background { 0xff1e2228 };
    const juce::Colour accent { 0xff4fb3bf };
}

PluvexEditor::Knob::Knob (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId, const juce::String& name)
    : attachment (parameters, parameterId, slider)
{
    slider.setColour (juce::Slider::rotarySliderFillColourId, accent);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    label.setText (name, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
}

PluvexEditor::PluvexEditor (PluvexProcessor& pluvex)
    : AudioProcessorEditor (pluvex),
      drive (pluvex.parameters, PluvexProcessor::driveId, "Drive"),
      gain (pluvex.parameters, PluvexProcessor::gainId, "Gain")
{
    for (auto* knob : { &drive, &gain })
    {
        addAndMakeVisible (knob->slider);
        addAndMakeVisible (knob->label);
    }

    setSize (360, 220);
}

void PluvexEditor::paint (juce::Graphics& g)
{
    g.fillAll (background);
    g.setColour (juce::Colours::white);
    g.setFont (20.0f);
    g.drawText (JucePlugin_Name, getLocalBounds().removeFromTop (44), juce::Justification::centred);
}

void PluvexEditor::resized()
{
    auto area = getLocalBounds().reduced (12);
    area.removeFromTop (32);

    const auto half = area.getWidth() / 2;

    for (auto* knob : { &drive, &gain })
    {
        auto column = area.removeFromLeft (half);
        knob->label.setBounds (column.removeFromTop (20));
        knob->slider.setBounds (column);
    }
}
