#include "SilentOptions.h"

namespace
{
    const juce::String silentOption { "--silent" };
    const juce::String uninstallOption { "--uninstall" };
    const juce::String allowDowngradeOption { "--allow-downgrade" };
    const juce::String logOption { "--log=" };
    const juce::String formatsOption { "--formats=" };

    /** The folder option of a plug-in format: "--vst3-folder=", "--clap-folder=", ... */
    juce::String folderOptionOf (PayloadKind kind)
    {
        return "--" + PayloadKinds::keyNameOf (kind) + "-folder=";
    }

    /** Each plug-in format's folder option and where it goes. */
    struct FolderOption
    {
        PayloadKind kind;
        juce::String SilentOptions::* folder;
    };

    const FolderOption folderOptions[] { { PayloadKind::vst3, &SilentOptions::vst3Folder },
                                         { PayloadKind::clap, &SilentOptions::clapFolder },
                                         { PayloadKind::aax,  &SilentOptions::aaxFolder },
                                         { PayloadKind::lv2,  &SilentOptions::lv2Folder } };

    /** Takes the list of a --formats= option; returns an error text, or empty. */
    juce::String takeFormats (const juce::String& argument, std::optional<std::vector<PayloadKind>>& formats)
    {
        if (formats.has_value())
            return "Option --formats is given more than once.";

        juce::StringArray names;
        names.addTokens (argument.substring (formatsOption.length()), ",", {});
        std::vector<PayloadKind> kinds;

        for (const auto& name : names)
        {
            const auto kind = PayloadKinds::fromKeyName (name.trim());

            if (! kind.has_value())
                return "Unknown format \"" + name + "\" in --formats. Formats: vst3, clap, aax, lv2, standalone.";

            if (std::find (kinds.begin(), kinds.end(), *kind) == kinds.end())
                kinds.push_back (*kind);
        }

        if (kinds.empty())
            return "Option --formats needs at least one of vst3, clap, aax, lv2, standalone.";

        formats = kinds;
        return {};
    }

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

KindFolders SilentOptions::pluginFolders() const
{
    KindFolders folders;

    for (const auto& option : folderOptions)
        if ((this->*option.folder).isNotEmpty())
            folders.push_back ({ option.kind, juce::File (this->*option.folder) });

    return folders;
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
        else if (startsWithOption (argument, logOption))
            error = takePath (argument, logOption, options.logFile);
        else if (startsWithOption (argument, formatsOption))
            error = takeFormats (argument, options.formats);
        else if (const auto* option = std::find_if (std::begin (folderOptions), std::end (folderOptions),
                                                    [&argument] (const FolderOption& o) { return startsWithOption (argument, folderOptionOf (o.kind)); });
                 option != std::end (folderOptions))
            error = takePath (argument, folderOptionOf (option->kind), options.*(option->folder));
        else
            error = "Unknown option \"" + argument + "\". Options: --silent, --uninstall, --formats=<list>, --vst3-folder=<folder>, "
                    "--clap-folder=<folder>, --aax-folder=<folder>, --lv2-folder=<folder>, --log=<file>, --allow-downgrade.";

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
    else if (options.uninstall && ! options.pluginFolders().empty())
        options.error = "Option " + folderOptionOf (options.pluginFolders().front().kind).dropLastCharacters (1)
                      + " applies only to an install; the uninstall finds the plug-in where it was installed.";
    else if (options.uninstall && options.formats.has_value())
        options.error = "Option --formats applies only to an install; the uninstall removes every format that was installed.";
    else if (options.uninstall && options.allowDowngrade)
        options.error = "Option --allow-downgrade applies only to an install.";

    return options;
}
