/*
    Stand-in for an installed application in the tests: notes that it was started, in a
    file next to itself named after it with ".started" appended, then runs for the number of
    seconds given (60 by default) unless it is ended first. Asked to close, it notes how in a
    ".closed" file ("close request" or "SIGTERM") and ends. Its second argument
    "ignores-close" makes it ignore every request, "ignores-first-close" the first one through
    its window; any other names a file that it keeps open for writing meanwhile, which on
    Windows keeps others from deleting it, as a host that has loaded a plug-in does.
*/

#include "Sleeper.h"

#include <juce_core/juce_core.h>

int main (int argc, char** argv)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto seconds = argc > 1 ? std::atoi (argv[1]) : 60;
    const auto option = argc > 2 ? juce::String (juce::CharPointer_UTF8 (argv[2])) : juce::String();
    const auto answer = option == "ignores-close"         ? CloseRequests::ignored
                        : option == "ignores-first-close" ? CloseRequests::firstIgnored
                                                          : CloseRequests::honoured;
    std::unique_ptr<juce::FileOutputStream> held;

    if (option.isNotEmpty() && ! option.startsWith ("ignores-"))
        held = std::make_unique<juce::FileOutputStream> (juce::File (option));

    const auto noteStart = [&self] { self.getSiblingFile (self.getFileName() + ".started").replaceWithText ("started"); };
    const auto ending = sleepUntilAskedToClose (seconds, answer, noteStart);

    if (ending != Ending::timeUp)
        self.getSiblingFile (self.getFileName() + ".closed").replaceWithText (ending == Ending::closeRequest ? "close request" : "SIGTERM");

    return 0;
}
