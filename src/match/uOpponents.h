#pragma once
// The five computer opponents, level 1 first: the name a match gives the
// opponent (its board shows it) and the level the menu shows beside it.
//
// This is the one list of them. The menu's choices are made from it, the
// match factory (uMatchFactory) gives each row its class (level n plays
// TAI<n>) and makes fresh and replayed matches by it, and each class takes
// its default name from here. The classes include this file, so the class
// column lives in the factory above them rather than in a row here.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace rkt2 {

struct TOpponent {
    const char* Name;      // as the match names the opponent: "Granny Bot"
    const char* LevelText; // as the menu shows the level: "Beginner"
};

inline constexpr std::array<TOpponent, 5> kOpponents = {{
    {"Granny Bot", "Beginner"},
    {"Hector Volley", "Amateur"},
    {"Greta Topspin", "Semi-Pro"},
    {"Axel Android", "Professional"},
    {"Virtual Quasar", "Champion!"},
}};

constexpr int32_t kOpponentLevels = int32_t(kOpponents.size()); // levels are 1..kOpponentLevels

// The opponent of a level (others are clamped into 1..kOpponentLevels).
constexpr const TOpponent& OpponentOfLevel(int32_t level)
{
    return kOpponents[size_t(std::clamp(level, 1, kOpponentLevels) - 1)];
}

// The menu's line of an opponent: "Granny Bot  (Beginner)".
inline std::string OpponentMenuText(const TOpponent& o)
{
    return std::string(o.Name) + "  (" + o.LevelText + ")";
}

} // namespace rkt2
