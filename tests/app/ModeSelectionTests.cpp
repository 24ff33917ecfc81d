/*
 * Feeds a table of raw parameter strings to isUninstallCommandLine and compares the chosen mode
 * with the expected one.
 */
#include <gtest/gtest.h>

#include <app/ModeSelection.h>

namespace
{
    struct CommandLineCase
    {
        const char* parameters;
        bool uninstall;

        // GoogleTest finds this by argument-dependent lookup and prints the parameters instead of
        // the bytes of the struct.
        friend void PrintTo (const CommandLineCase& c, std::ostream* os)   { *os << "\"" << c.parameters << "\""; }
    };

    class ModeSelection  : public testing::TestWithParam<CommandLineCase> {};
}

TEST_P (ModeSelection, ChoosesTheModeFromTheParameters)
{
    EXPECT_EQ (isUninstallCommandLine (GetParam().parameters), GetParam().uninstall)
        << "parameters: \"" << GetParam().parameters << "\"";
}

// The switch is found anywhere in the text and in any letter case, so "--uninstall-now" and the
// quoted form count too, while one hyphen, a slash or a split "- -" does not.
INSTANTIATE_TEST_SUITE_P (CommandLines, ModeSelection, testing::Values (
    CommandLineCase { "",                        false },
    CommandLineCase { "--uninstall",             true  },
    CommandLineCase { "--UNINSTALL",             true  },
    CommandLineCase { "--Uninstall",             true  },
    CommandLineCase { "/S --uninstall",          true  },
    CommandLineCase { "--uninstall-now",         true  },
    CommandLineCase { "\"--uninstall\"",         true  },
    CommandLineCase { "-uninstall",              false },
    CommandLineCase { "/uninstall",              false },
    CommandLineCase { "uninstall",               false },
    CommandLineCase { "- -uninstall",            false },
    CommandLineCase { "--install",               false }),
    [] (const auto& testInfo) { return "Case" + std::to_string (testInfo.index); });
