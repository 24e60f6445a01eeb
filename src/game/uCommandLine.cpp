/*
 * Turns the arguments into one command by the first of them, then checks how many there are.
 * Nothing is printed or opened here: a refusal travels back as a result holding its reason, which
 * main prints ahead of the usage text.
 */
#include "uCommandLine.h"

namespace rkt2 {

const char* const kUsage = "Usage: RKT2 [--version | --help | --replay FILE | --verify-replay FILE]\n"
                           "A bat-and-ball tennis game. Started without arguments it opens its window.\n"
                           "  --replay FILE         watch a recorded match (Space pauses, Right doubles the\n"
                           "                        speed, Left halves it, Escape ends)\n"
                           "  --verify-replay FILE  play a recorded match headless as fast as it goes and\n"
                           "                        check its end: exit 0 it matches, 1 it differs, 2 the\n"
                           "                        file is not a playable replay\n"
                           "Any other argument prints this on stderr and ends with exit code 2.\n"
                           "Every match is recorded into \"replays/\" beside the settings (the newest 20\n"
                           "are kept; RecordReplays=0 in \"Settings.ini\" turns it off).\n"
                           "Settings: \"Settings.ini\" beside the program when it runs from its own folder,\n"
                           "else $XDG_CONFIG_HOME/rkt2/ (~/.config/rkt2/). RKT2_Tweak edits them.\n";

TCommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    TCommandLine line;
    // Returns the default, Play; past this point args[0] exists.
    if (args.empty())
        return line;
    const std::string& option = args[0];
    // Replaces the whole result, so a refusal carries no file, and returns a copy of it for the
    // caller to pass on.
    auto wrong = [&](std::string why) {
        line = TCommandLine{.command = TCommand::Wrong, .file = {}, .error = std::move(why)};
        return line;
    };
    if (option == "--version" || option == "--help" || option == "-h") {
        if (args.size() > 1)
            return wrong(option + " takes no argument (\"" + args[1] + "\" given)");
        line.command = option == "--version" ? TCommand::Version : TCommand::Help;
        return line;
    }
    if (option == "--replay" || option == "--verify-replay") {
        // Two counts the option itself: "--replay" alone or with two files is refused. The name is
        // taken as it stands, so "--replay --help" asks for a file called "--help".
        if (args.size() != 2)
            return wrong(option + " needs one replay file");
        line.command = option == "--replay" ? TCommand::Replay : TCommand::VerifyReplay;
        line.file = args[1];
        return line;
    }
    // A lone "-" or an empty argument is no option and falls to the last message.
    if (option.size() > 1 && option[0] == '-')
        return wrong("unknown option " + option);
    return wrong("unexpected argument \"" + option + "\"");
}

} // namespace rkt2
