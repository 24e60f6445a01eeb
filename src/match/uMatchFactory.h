#pragma once
// The match factory: every kind of match is made here, a fresh one for the
// menu's choice and the recorded one for a replay's start, so that the two
// can never build a different session for the same kind.
//
// It is the top of match/: it includes every kind of match and nothing in
// match/ includes it; the entry (game/) and playback (replay/) use it from
// above.

#include <cstdint>
#include <memory>

#include "match/uReplaySeam.h"

namespace rkt2 {

class TGameSession;

enum class TMatchKind : uint8_t {
    TwoPlayers, // two players at this keyboard
    Computer,   // against the computer opponent of a level (uOpponents)
    HostDouble, // a network match this machine hosts, two against two
    HostSingle, // ... one against one
    Join,       // a network match this machine joins
};

// A fresh match of the kind; `level` (1..5, others clamped) only against the
// computer, whose opponent is named as the opponents' table names it.
std::unique_ptr<TGameSession> MakeMatch(TMatchKind kind, int32_t level = 1);

// The recorded kind of match, built from a replay's start: its courts, setup
// and names. The generator is the caller's to restore first.
std::unique_ptr<TGameSession> MakeMatch(const TReplayStart& start);

} // namespace rkt2
