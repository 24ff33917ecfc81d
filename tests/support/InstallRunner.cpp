/*
    Runs the installer's engine without its window, for the fault tests. What to do comes from
    the environment, which reaches a Windows program under Wine intact in any alphabet:

        RUNNER_PROCEDURE   install or uninstall
        RUNNER_VST3, RUNNER_STANDALONE, RUNNER_DESKTOP, RUNNER_START_MENU   the folders

    The running executable is this program itself, wherever it has been copied. Prints the
    status text and exits with 0 when the procedure succeeded, 1 when it failed.
*/

#include <engine/InstallerEngine.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    juce::File folderFromEnvironment (const char* name)
    {
        const auto path = juce::SystemStats::getEnvironmentVariable (name, {});
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto procedure = juce::SystemStats::getEnvironmentVariable ("RUNNER_PROCEDURE", {});

    const InstallPlaces places { folderFromEnvironment ("RUNNER_VST3"),
                                 folderFromEnvironment ("RUNNER_STANDALONE"),
                                 folderFromEnvironment ("RUNNER_DESKTOP"),
                                 folderFromEnvironment ("RUNNER_START_MENU"),
                                 juce::File::getSpecialLocation (juce::File::currentExecutableFile) };

    if ((procedure != "install" && procedure != "uninstall") || places.vst3Folder == juce::File()
         || places.standaloneFolder == juce::File())
    {
        std::cerr << "install_runner: set RUNNER_PROCEDURE and the RUNNER_ folders\n";
        return 2;
    }

    const auto outcome = procedure == "install" ? InstallerEngine::install (places, InstallerPayloads::embedded())
                                                : InstallerEngine::uninstall (places);

    std::cout << outcome.message << std::endl;
    return outcome.succeeded ? 0 : 1;
}
