/*
 * Checks how the arguments of a silent run are recognised and parsed. A table drives the first
 * test: each row's arguments are expanded, isSilentCommandLine decides whether the row goes
 * further, and parseSilentOptions then yields either usable values or an error message. The second
 * test covers what the table has no columns for: the list of formats and the folder of each
 * plug-in kind.
 */
#include <gtest/gtest.h>

#include <app/SilentOptions.h>

namespace
{
    // "@" stands for an absolute folder of the system the test runs on.
    const auto absolute = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Plug-ins here").getFullPathName();

    // Used on the arguments and on the expected paths alike, so both sides of a comparison name
    // the same folder. With "@/setup.log" the option has to come back exactly as it was written,
    // with the slash unchanged.
    juce::String expand (const char* text)   { return juce::String (text).replace ("@", absolute); }

    // A row with an error text has only that text checked, and a row that is not silent only its
    // silent flag. The other columns of such rows are placeholders: "--silent --uninstall
    // --uninstall" expects an error and leaves uninstall at false.
    struct OptionsCase
    {
        std::vector<const char*> arguments;
        bool silent;
        bool uninstall;
        const char* vst3Folder;
        const char* logFile;
        const char* error;      // a part of the message; empty when the options are usable
        // Last and with a default, so that only the rows about downgrading need to give it.
        bool allowDowngrade = false;

        friend void PrintTo (const OptionsCase& c, std::ostream* os)
        {
            for (const auto* argument : c.arguments)
                *os << "[" << argument << "] ";
        }
    };

    class SilentOptionsParsing  : public testing::TestWithParam<OptionsCase> {};
}

TEST_P (SilentOptionsParsing, ReadsTheArgumentsOrRefusesThem)
{
    const auto& c = GetParam();
    juce::StringArray arguments;

    for (const auto* argument : c.arguments)
        arguments.add (expand (argument));

    // Checked for every row, including those that the parser then refuses: an unknown option
    // beside --silent still makes the run a silent one.
    EXPECT_EQ (isSilentCommandLine (arguments), c.silent);

    // The parser is for silent runs only, so the other rows end here.
    if (! c.silent)
        return;

    const auto options = parseSilentOptions (arguments);

    // An empty text begins with its terminating zero, which marks a row whose options must be
    // usable.
    if (*c.error == 0)
    {
        // Compared with an empty string rather than tested for emptiness, so that a failure prints
        // the message.
        EXPECT_EQ (options.error, juce::String());
        EXPECT_EQ (options.uninstall, c.uninstall);
        EXPECT_EQ (options.vst3Folder, expand (c.vst3Folder));
        EXPECT_EQ (options.logFile, expand (c.logFile));
        EXPECT_EQ (options.allowDowngrade, c.allowDowngrade);
    }
    else
    {
        // Looks for a part of the message, so a row can name just the words that matter to it.
        EXPECT_TRUE (options.error.contains (c.error)) << options.error;
    }
}

// Options match in any letter case but as whole words: "--uninstall-now" is an unknown option
// here, although isUninstallCommandLine accepts it. A switch given twice is refused even when the
// second one repeats the same value.
INSTANTIATE_TEST_SUITE_P (CommandLines, SilentOptionsParsing, testing::Values (
    // Without --silent the window's runs read nothing but their own switch.
    OptionsCase { {},                                            false, false, "", "", "" },
    OptionsCase { { "--uninstall", "--bogus" },                  false, false, "", "", "" },
    OptionsCase { { "--silent-ish" },                            false, false, "", "", "" },

    OptionsCase { { "--silent" },                                true,  false, "", "", "" },
    OptionsCase { { "--SILENT", "--Uninstall" },                 true,  true,  "", "", "" },
    OptionsCase { { "--uninstall", "--silent" },                 true,  true,  "", "", "" },
    OptionsCase { { "--silent", "--vst3-folder=@" },             true,  false, "@", "", "" },
    OptionsCase { { "--VST3-Folder=@", "--silent" },             true,  false, "@", "", "" },
    OptionsCase { { "--silent", "--log=@/setup.log" },           true,  false, "", "@/setup.log", "" },
    OptionsCase { { "--silent", "--uninstall", "--log=@" },      true,  true,  "", "@", "" },
    OptionsCase { { "--silent", "--allow-downgrade" },           true,  false, "", "", "", true },
    OptionsCase { { "--Allow-Downgrade", "--silent" },           true,  false, "", "", "", true },

    OptionsCase { { "--silent", "--bogus" },                     true,  false, "", "", "Unknown option \"--bogus\"" },
    OptionsCase { { "--silent", "/S" },                          true,  false, "", "", "Unknown option \"/S\"" },
    OptionsCase { { "--silent", "--uninstall-now" },             true,  false, "", "", "Unknown option \"--uninstall-now\"" },
    OptionsCase { { "--silent", "" },                            true,  false, "", "", "Unknown option \"\"" },
    OptionsCase { { "--silent", "--vst3-folder" },               true,  false, "", "", "Unknown option" },
    OptionsCase { { "--silent", "--vst3-folder=" },              true,  false, "", "", "needs an absolute path" },
    OptionsCase { { "--silent", "--vst3-folder=plugins" },       true,  false, "", "", "needs an absolute path, not \"plugins\"" },
    OptionsCase { { "--silent", "--log=setup.log" },             true,  false, "", "", "--log needs an absolute path" },
    OptionsCase { { "--silent", "--log=@", "--log=@" },          true,  false, "", "", "--log is given more than once" },
    OptionsCase { { "--silent", "--silent" },                    true,  false, "", "", "--silent is given more than once" },
    OptionsCase { { "--silent", "--uninstall", "--UNINSTALL" },  true,  false, "", "", "--uninstall is given more than once" },
    OptionsCase { { "--silent", "--uninstall", "--vst3-folder=@" }, true, false, "", "", "applies only to an install" },
    OptionsCase { { "--silent", "--allow-downgrade", "--ALLOW-DOWNGRADE" }, true, false, "", "", "--allow-downgrade is given more than once" },
    OptionsCase { { "--silent", "--uninstall", "--allow-downgrade" }, true, false, "", "", "--allow-downgrade applies only to an install" },
    OptionsCase { { "--silent", "--formats=vst3,midi" },         true,  false, "", "", "Unknown format \"midi\" in --formats" },
    OptionsCase { { "--silent", "--formats=" },                  true,  false, "", "", "--formats needs at least one" },
    OptionsCase { { "--silent", "--formats=clap", "--formats=vst3" }, true, false, "", "", "--formats is given more than once" },
    OptionsCase { { "--silent", "--uninstall", "--formats=clap" }, true, false, "", "", "--formats applies only to an install" },
    OptionsCase { { "--silent", "--lv2-folder=lv2" },            true,  false, "", "", "--lv2-folder needs an absolute path" },
    OptionsCase { { "--silent", "--uninstall", "--clap-folder=@" }, true, false, "", "", "--clap-folder applies only to an install" }),
    [] (const auto& testInfo) { return "Case" + std::to_string (testInfo.index); });

TEST (SilentOptions, ReadTheFormatsAndTheirFolders)
{
    // Mixed letter case, a space after a comma and a format named twice must all be accepted.
    const auto options = parseSilentOptions ({ "--silent", "--Formats=CLAP, vst3,clap", "--clap-folder=" + absolute + "/clap",
                                               "--AAX-Folder=" + absolute + "/aax", "--lv2-folder=" + absolute + "/lv2" });

    ASSERT_EQ (options.error, juce::String());
    ASSERT_TRUE (options.formats.has_value());
    // Formats keep the order of their first mention and appear once each: "CLAP, vst3,clap" gives
    // clap, then vst3.
    EXPECT_EQ (*options.formats, (std::vector<PayloadKind> { PayloadKind::clap, PayloadKind::vst3 }));

    const auto folders = options.pluginFolders();
    // A folder is kept for each kind that was given one, whether or not --formats names that kind:
    // aax and lv2 are not in the list above, yet their folders count.
    EXPECT_EQ (folders.size(), 3u);
    EXPECT_EQ (PayloadKinds::folderIn (folders, PayloadKind::clap), juce::File (absolute + "/clap"));
    EXPECT_EQ (PayloadKinds::folderIn (folders, PayloadKind::aax), juce::File (absolute + "/aax"));
    EXPECT_EQ (PayloadKinds::folderIn (folders, PayloadKind::lv2), juce::File (absolute + "/lv2"));
    // A kind without a folder option gives an empty File, although vst3 is among the formats
    // chosen.
    EXPECT_EQ (PayloadKinds::folderIn (folders, PayloadKind::vst3), juce::File());
    // Without --formats the optional stays empty, which keeps "nothing was said" apart from a
    // list.
    EXPECT_FALSE (parseSilentOptions ({ "--silent" }).formats.has_value());
}
