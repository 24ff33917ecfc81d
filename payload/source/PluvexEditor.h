#pragma once

#include "PluvexProcessor.h"

/** Two rotary knobs, drive and gain, under the product name. */
class PluvexEditor  : public juce::AudioProcessorEditor
{
public:
    explicit PluvexEditor (PluvexProcessor& pluvex);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    struct Knob
    {
        Knob (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId, const juce::String& name);

        juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
        juce::Label label;
        juce::AudioProcessorValueTreeState::SliderAttachment attachment;
    };

    Knob drive;
    Knob gain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluvexEditor)
};
