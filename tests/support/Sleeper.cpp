/*
    Stand-in for an installed application in the tests: notes that it was started, in a
    file next to itself named after it with ".started" appended, then runs for the number of
    seconds given (60 by default) unless it is ended first. Asked to close, it notes that in a
    ".closed" file and ends, unless its second argument is "ignores-close". Any other second
    argument names a file that it keeps open for writing meanwhile, which on Windows keeps
    others from deleting it, as a host that has loaded a plug-in does.
*/

#include "Sleeper.h"

#include <juce_core/juce_core.h>

int main (int argc, char** argv)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto seconds = argc > 1 ? std::atoi (argv[1]) : 60;
    const auto option = argc > 2 ? juce::String (juce::CharPointer_UTF8 (argv[2])) : juce::String();
    const auto honoursCloseRequests = option != "ignores-close";
    std::unique_ptr<juce::FileOutputStream> held;

    if (option.isNotEmpty() && honoursCloseRequests)
        held = std::make_unique<juce::FileOutputStream> (juce::File (option));

    const auto noteStart = [&self] { self.getSiblingFile (self.getFileName() + ".started").replaceWithText ("started"); };

    if (sleepUntilAskedToClose (seconds, honoursCloseRequests, noteStart))
        self.getSiblingFile (self.getFileName() + ".closed").replaceWithText ("closed on request");

    return 0;
}
