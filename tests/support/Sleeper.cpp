/*
    Stand-in for an installed application in the tests: notes that it was started, in a
    file next to itself named after it with ".started" appended, then runs for the number of
    seconds given (60 by default) unless it is ended first.
*/

#include <juce_core/juce_core.h>

int main (int argc, char** argv)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    self.getSiblingFile (self.getFileName() + ".started").replaceWithText ("started");

    const auto seconds = argc > 1 ? std::atoi (argv[1]) : 60;
    juce::Thread::sleep (seconds * 1000);
    return 0;
}
