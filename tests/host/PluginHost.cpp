/*
    A small VST3 host for the tests: it scans the places where hosts look for VST3 plug-ins
    (~/.vst3 on Linux, Common Files\VST3 on Windows), prints every plug-in it finds, and for
    "Orvane Pluvex" creates an instance, sets its parameters and measures what a block of
    audio becomes. One JSON object per line:

        {"plugin": name, "manufacturer": ..., "file": ..., "category": ...}
        {"created": true, "editor": true, "parameters": [names...]}    or  {"created": false, "error": ...}
        {"set": [gain, drive], "gain": text, "drive": text, "rms": ..., "peak": ...}

    Exits with 0 once the scan is done; what was found is for the caller to judge.

        plugin_host --hold [<file>]

    keeps the plug-in loaded once it has measured it, as a host that the user leaves open does,
    and says so ({"holding": true}); once <file> exists (without one: until it is killed) it
    measures the plug-in once more with the code it loaded first and ends.
*/

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    void printJson (const juce::var& object)
    {
        std::cout << juce::JSON::toString (object, true) << std::endl;
    }

    juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto object = std::make_unique<juce::DynamicObject>();

        for (const auto& [name, value] : properties)
            object->setProperty (name, value);

        return object.release();
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (64) == name)
                return parameter;

        return nullptr;
    }

    struct Level
    {
        float rms = 0.0f;
        float peak = 0.0f;
    };

    /** A 1 kHz sine of amplitude 0.5 through the plug-in; the last block is measured, after the gain has settled. */
    Level process (juce::AudioPluginInstance& instance)
    {
        const auto channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        auto phase = 0.0;

        for (auto block = 0; block < 16; ++block)
        {
            buffer.clear();

            for (auto i = 0; i < blockSize; ++i)
            {
                const auto sample = (float) (0.5 * std::sin (phase));
                phase += juce::MathConstants<double>::twoPi * 1000.0 / sampleRate;

                for (auto channel = 0; channel < instance.getTotalNumInputChannels(); ++channel)
                    buffer.setSample (channel, i, sample);
            }

            instance.processBlock (buffer, midi);
        }

        return { buffer.getRMSLevel (0, 0, blockSize), buffer.getMagnitude (0, 0, blockSize) };
    }

    void measure (juce::AudioPluginInstance& instance)
    {
        auto* gain = findParameter (instance, "Gain");
        auto* drive = findParameter (instance, "Drive");

        if (gain == nullptr || drive == nullptr)
            return;

        const std::pair<const char*, const char*> settings[] { { "0", "0" }, { "-6", "0" }, { "6", "0" }, { "0", "1" } };

        for (const auto& [gainText, driveText] : settings)
        {
            gain->setValueNotifyingHost (gain->getValueForText (gainText));
            drive->setValueNotifyingHost (drive->getValueForText (driveText));
            const auto level = process (instance);

            printJson (makeObject ({ { "set", juce::Array<juce::var> { gainText, driveText } },
                                     { "gain", gain->getCurrentValueAsText() },
                                     { "drive", drive->getCurrentValueAsText() },
                                     { "rms", level.rms },
                                     { "peak", level.peak } }));
        }
    }

    /** Holds the instance, and with it the plug-in's binary, until `release` exists. */
    void hold (juce::AudioPluginInstance& instance, const juce::File& release)
    {
        printJson (makeObject ({ { "holding", true } }));

        while (release == juce::File() || ! release.exists())
            juce::Thread::sleep (50);

        const auto level = process (instance);
        printJson (makeObject ({ { "released", true }, { "rms", level.rms }, { "peak", level.peak } }));
    }

    void load (juce::VST3PluginFormat& format, const juce::PluginDescription& description,
               bool holding, const juce::File& release)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

        if (instance == nullptr)
        {
            printJson (makeObject ({ { "created", false }, { "error", error } }));
            return;
        }

        juce::Array<juce::var> names;

        for (auto* parameter : instance->getParameters())
            names.add (parameter->getName (64));

        printJson (makeObject ({ { "created", true }, { "editor", instance->hasEditor() }, { "parameters", names } }));

        instance->enableAllBuses();
        instance->setPlayConfigDetails (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels(), sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        measure (*instance);

        if (holding)
            hold (*instance, release);

        instance->releaseResources();
    }
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto holding = argc > 1 && juce::String (argv[1]) == "--hold";
    const auto release = holding && argc > 2 ? juce::File (juce::String::fromUTF8 (argv[2])) : juce::File();
    juce::VST3PluginFormat format;

    for (const auto& file : format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true, false))
    {
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile (descriptions, file);

        for (const auto* description : descriptions)
        {
            printJson (makeObject ({ { "plugin", description->name },
                                     { "manufacturer", description->manufacturerName },
                                     { "file", description->fileOrIdentifier },
                                     { "category", description->category } }));

            if (description->name == "Orvane Pluvex")
                load (format, *description, holding, release);
        }
    }

    return 0;
}
