// The game's command line: the options it knows, and every other argument a
// refusal (the program then prints the usage on stderr and ends with 2).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/uCommandLine.h"

namespace rkt2 {
namespace {

// One command line with the outcome it must give. Fields that do not apply to a row are empty
// strings.
struct TLineCase {
    const char* name;
    std::vector<std::string> args;
    TCommand command;
    std::string file;
    const char* errorSays; // a part of the error, for Wrong
    // gtest finds this by argument-dependent lookup and prints the row's name in place of the
    // struct's contents.
    friend void PrintTo(const TLineCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLine : public ::testing::TestWithParam<TLineCase> {};

TEST_P(CommandLine, ReadsWhatItKnowsAndRefusesTheRest)
{
    const TLineCase& c = GetParam();
    const TCommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.command, c.command);
    // A refused line must leave the file empty even if it held a file name, as the MistypedVerify
    // row does with b.rkr.
    EXPECT_EQ(line.file, c.file);
    if (c.command == TCommand::Wrong)
        EXPECT_NE(line.error.find(c.errorSays), std::string::npos) << line.error;
    else
        EXPECT_EQ(line.error, "");
}

// The first problem decides the message: "--bogus --version" complains about --bogus, while
// "--version --bogus" complains that --version takes no argument. A good option does not rescue a
// bad line in either order.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        TLineCase{"Nothing", {}, TCommand::Play, "", ""},
        TLineCase{"Version", {"--version"}, TCommand::Version, "", ""},
        TLineCase{"Help", {"--help"}, TCommand::Help, "", ""}, TLineCase{"ShortHelp", {"-h"}, TCommand::Help, "", ""},
        TLineCase{"Replay", {"--replay", "a.rkr"}, TCommand::Replay, "a.rkr", ""},
        TLineCase{"VerifyReplay", {"--verify-replay", "b.rkr"}, TCommand::VerifyReplay, "b.rkr", ""},
        TLineCase{"UnknownOption", {"--bogus"}, TCommand::Wrong, "", "unknown option --bogus"},
        TLineCase{"MistypedVerify", {"--verfy-replay", "b.rkr"}, TCommand::Wrong, "", "unknown option --verfy-replay"},
        TLineCase{"SingleDash", {"-x"}, TCommand::Wrong, "", "unknown option -x"},
        TLineCase{"CaseMatters", {"--Version"}, TCommand::Wrong, "", "unknown option --Version"},
        TLineCase{"BareArgument", {"game.rkr"}, TCommand::Wrong, "", "game.rkr"},
        TLineCase{"ReplayWithoutFile", {"--replay"}, TCommand::Wrong, "", "--replay needs one replay file"},
        TLineCase{"VerifyWithTwoFiles",
                  {"--verify-replay", "a", "b"},
                  TCommand::Wrong,
                  "",
                  "--verify-replay needs one replay file"},
        TLineCase{"VersionWithMore", {"--version", "--bogus"}, TCommand::Wrong, "", "--version takes no argument"},
        TLineCase{"GoodOptionAfterBad", {"--bogus", "--version"}, TCommand::Wrong, "", "unknown option --bogus"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, UsageNamesEveryOption)
{
    // FILE is part of the search, so the usage has to show that the option takes a file. "--replay
    // FILE" does not occur inside "--verify-replay FILE", so one cannot stand in for the other.
    for (const char* option : {"--version", "--help", "--replay FILE", "--verify-replay FILE"})
        EXPECT_NE(std::string(kUsage).find(option), std::string::npos) << option;
}

} // namespace
} // namespace rkt2
