/*
 * Turns a menu choice or a replay's start into a session the caller owns. Each MakeMatch switches
 * on its own kind enum, and both send the computer case through MakeComputerMatch, which picks the
 * class from a table by level. A null replay pointer on that path marks a fresh match.
 */
#include "match/uMatchFactory.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "match/uAI_1.h"
#include "match/uAI_2.h"
#include "match/uAI_3.h"
#include "match/uAI_4.h"
#include "match/uAI_5.h"
#include "match/uNetSession.h"
#include "match/uOpponents.h"
#include "match/uTwoPlayer.h"

namespace rkt2 {

namespace {

using TOpponentMaker = std::unique_ptr<TGameSession> (*)(const std::string& name, const TReplayStart* replay);

template <class TLevel> std::unique_ptr<TGameSession> MakeOpponent(const std::string& name, const TReplayStart* replay)
{
    return std::make_unique<TLevel>(name, replay);
}

// The class column of the opponents' table (kOpponents), row for row.
constexpr TOpponentMaker kOpponentClasses[] = {
    &MakeOpponent<TAI1>, &MakeOpponent<TAI2>, &MakeOpponent<TAI3>, &MakeOpponent<TAI4>, &MakeOpponent<TAI5>,
};
// Compares the counts only: two rows swapped would still compile and put one opponent's name on
// another's class.
static_assert(std::size(kOpponentClasses) == kOpponents.size(), "one class for every opponent");

std::unique_ptr<TGameSession> MakeComputerMatch(int32_t level, const std::string& name, const TReplayStart* replay)
{
    // Levels count from 1 and rows from 0. With five levels, 0 gives row 0 and 9 gives row 4.
    return kOpponentClasses[std::clamp(level, 1, kOpponentLevels) - 1](name, replay);
}

} // namespace

std::unique_ptr<TGameSession> MakeMatch(TMatchKind kind, int32_t level)
{
    switch (kind) {
    case TMatchKind::TwoPlayers:
        return std::make_unique<T2PlayerSession>();
    case TMatchKind::Computer:
        return MakeComputerMatch(level, OpponentOfLevel(level).Name, nullptr);
    case TMatchKind::HostDouble:
        return std::make_unique<TNetSession>(true, true);
    case TMatchKind::HostSingle:
        return std::make_unique<TNetSession>(true, false);
    case TMatchKind::Join:
        return std::make_unique<TNetSession>(false, true);
    }
    // Reached only by a value that is none of the enumerators, so the caller gets null.
    return nullptr;
}

std::unique_ptr<TGameSession> MakeMatch(const TReplayStart& start)
{
    switch (start.Kind) {
    case TReplayKind::TwoPlayers:
        return std::make_unique<T2PlayerSession>(start);
    case TReplayKind::Computer:
        return MakeComputerMatch(start.Level, start.Setup.Name2, &start);
    default:
        return std::make_unique<TNetSession>(start);
    }
}

} // namespace rkt2
