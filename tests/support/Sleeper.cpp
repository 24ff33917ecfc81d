/*
    Stand-in for an installed application in the tests: notes that it was started, in a
    file next to itself named after it with ".started" appended, then runs for the number of
    seconds given (60 by default) unless it is ended first. With a file as the second
    argument it keeps that file open for writing meanwhile, which on Windows keeps others from
    deleting it, as a host that has loaded a plug-in does.
*/

#include <juce_core/juce_core.h>

int main (int argc, char** argv)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto seconds = argc > 1 ? std::atoi (argv[1]) : 60;
    std::unique_ptr<juce::FileOutputStream> held;

    if (argc > 2)
        held = std::make_unique<juce::FileOutputStream> (juce::File (juce::CharPointer_UTF8 (argv[2])));

    self.getSiblingFile (self.getFileName() + ".started").replaceWithText ("started");
    juce::Thread::sleep (seconds * 1000);
    return 0;
}
