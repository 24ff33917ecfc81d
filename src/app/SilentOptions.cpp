#include "SilentOptions.h"

namespace
{
    const juce::String silentOption { "--silent" };
    const juce::String uninstallOption { "--uninstall" };
    const juce::String allowDowngradeOption { "--allow-downgrade" };
    const juce::String vst3FolderOption { "--vst3-folder=" };
    const juce::String logOption { "--log=" };

    bool startsWithOption (const juce::String& argument, const juce::String& option)
    {
        return argument.startsWithIgnoreCase (option);
    }

    /** Takes the path of a --name=<path> option; returns an error text, or empty. */
    juce::String takePath (const juce::String& argument, const juce::String& option, juce::String& path)
    {
        const auto name = option.dropLastCharacters (1);

        if (path.isNotEmpty())
            return "Option " + name + " is given more than once.";

        const auto value = argument.substring (option.length());

        if (! juce::File::isAbsolutePath (value))
            return "Option " + name + " needs an absolute path, not \"" + value + "\".";

        path = value;
        return {};
    }
}

bool isSilentCommandLine (const juce::StringArray& arguments)
{
    for (const auto& argument : arguments)
        if (argument.equalsIgnoreCase (silentOption))
            return true;

    return false;
}

SilentOptions parseSilentOptions (const juce::StringArray& arguments)
{
    SilentOptions options;
    auto silentCount = 0, uninstallCount = 0, downgradeCount = 0;

    for (const auto& argument : arguments)
    {
        juce::String error;

        if (argument.equalsIgnoreCase (silentOption))
            ++silentCount;
        else if (argument.equalsIgnoreCase (uninstallOption))
            ++uninstallCount;
        else if (argument.equalsIgnoreCase (allowDowngradeOption))
            ++downgradeCount;
        else if (startsWithOption (argument, vst3FolderOption))
            error = takePath (argument, vst3FolderOption, options.vst3Folder);
        else if (startsWithOption (argument, logOption))
            error = takePath (argument, logOption, options.logFile);
        else
            error = "Unknown option \"" + argument + "\". Options: --silent, --uninstall, --vst3-folder=<folder>, --log=<file>, --allow-downgrade.";

        if (error.isNotEmpty() && options.error.isEmpty())
            options.error = error;
    }

    options.uninstall = uninstallCount > 0;
    options.allowDowngrade = downgradeCount > 0;

    if (options.error.isNotEmpty())
        return options;

    if (silentCount > 1 || uninstallCount > 1 || downgradeCount > 1)
        options.error = "Option " + juce::String (silentCount > 1 ? silentOption : uninstallCount > 1 ? uninstallOption : allowDowngradeOption)
                      + " is given more than once.";
    else if (options.uninstall && options.vst3Folder.isNotEmpty())
        options.error = "Option --vst3-folder applies only to an install; the uninstall finds the plug-in where it was installed.";
    else if (options.uninstall && options.allowDowngrade)
        options.error = "Option --allow-downgrade applies only to an install.";

    return options;
}
