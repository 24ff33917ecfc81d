#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "TestEnvironment.h"

// Every test runs with JUCE's message manager and desktop initialised, as the installer does.
int main (int argc, char** argv)
{
    TestEnvironment::prepare();
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
