#include "PluvexProcessor.h"
#include "PluvexEditor.h"

#include <cmath>

PluvexProcessor::PluvexProcessor()
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PluvexParameters", createParameterLayout())
{
    gainDecibels = parameters.getRawParameterValue (gainId);
    drive = parameters.getRawParameterValue (driveId);
}

juce::AudioProcessorValueTreeState::ParameterLayout PluvexProcessor::createParameterLayout()
{
    return { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { gainId, 1 }, "Gain",
                                                          juce::NormalisableRange<float> (-24.0f, 12.0f, 0.1f), 0.0f,
                                                          juce::AudioParameterFloatAttributes().withLabel ("dB")),
             std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { driveId, 1 }, "Drive",
                                                          juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f), 0.0f) };
}

void PluvexProcessor::prepareToPlay (double sampleRate, int)
{
    smoothedGain.reset (sampleRate, 0.02);
    smoothedGain.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (gainDecibels->load()));
}

bool PluvexProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    return (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo())
        && output == layouts.getMainInputChannelSet();
}

float PluvexProcessor::shape (float sample, float driveAmount)
{
    const auto steepness = 1.0f + 19.0f * driveAmount;
    const auto clipped = std::tanh (steepness * sample) / std::tanh (steepness);
    return sample + driveAmount * (clipped - sample);
}

void PluvexProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    const auto driveAmount = drive->load();
    smoothedGain.setTargetValue (juce::Decibels::decibelsToGain (gainDecibels->load()));

    for (auto i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto gain = smoothedGain.getNextValue();

        for (auto channel = 0; channel < getTotalNumOutputChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            samples[i] = gain * shape (samples[i], driveAmount);
        }
    }
}

juce::AudioProcessorEditor* PluvexProcessor::createEditor()
{
    return new PluvexEditor (*this);
}

void PluvexProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destination);
}

void PluvexProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluvexProcessor();
}
