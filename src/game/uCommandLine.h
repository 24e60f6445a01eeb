#pragma once
// The game's command line: what it asks for, read before anything starts, so
// that a mistyped option ends with the usage instead of a game nobody asked for.

#include <string>
#include <vector>

namespace rkt2 {

enum class TCommand {
    Play,         // no arguments: the game
    Version,      // --version
    Help,         // --help, -h
    Replay,       // --replay FILE
    VerifyReplay, // --verify-replay FILE
    Wrong,        // anything else: `error` says what, the usage follows on stderr
};

struct TCommandLine {
    TCommand command = TCommand::Play;
    std::string file;  // the replay of Replay and VerifyReplay
    std::string error; // for Wrong
};

// `args` without the program's own name.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text --help prints (and a wrong command line prints on stderr).
extern const char* const kUsage;

} // namespace rkt2
