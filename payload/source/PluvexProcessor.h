#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Orvane Pluvex: a soft-clipping drive followed by an output gain.

    At zero drive the effect is a plain gain, so a host can check the level it hears.
*/
class PluvexProcessor  : public juce::AudioProcessor
{
public:
    PluvexProcessor();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override                          { return true; }

    const juce::String getName() const override              { return JucePlugin_Name; }
    bool acceptsMidi() const override                        { return false; }
    bool producesMidi() const override                       { return false; }
    double getTailLengthSeconds() const override             { return 0.0; }

    int getNumPrograms() override                            { return 1; }
    int getCurrentProgram() override                         { return 0; }
    void setCurrentProgram (int) override                    {}
    const juce::String getProgramName (int) override         { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The parameters, which the editor attaches its controls to. */
    juce::AudioProcessorValueTreeState parameters;

    static constexpr const char* gainId = "gain";
    static constexpr const char* driveId = "drive";

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Soft clipping that keeps full scale at full scale; `drive` 0 leaves the signal as it is. */
    static float shape (float sample, float drive);

    std::atomic<float>* gainDecibels = nullptr;
    std::atomic<float>* drive = nullptr;
    juce::SmoothedValue<float> smoothedGain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluvexProcessor)
};
