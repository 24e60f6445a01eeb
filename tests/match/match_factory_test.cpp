// The match factory and the opponents' table: every kind and level makes its
// own class of session under the right name, for a fresh match and for a
// replay's start alike.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "match/MatchTestUtil.h"
#include "match/uAI_1.h"
#include "match/uAI_2.h"
#include "match/uAI_3.h"
#include "match/uAI_4.h"
#include "match/uAI_5.h"
#include "match/uMatchFactory.h"
#include "match/uTwoPlayer.h"
#include "support/DisplayFixture.h"

namespace rkt2::test {
namespace {

// Sessions on a silent court of their own (sounds play no part here).
class MatchFactory : public ::testing::Test {
  protected:
    MatchFactory()
    {
        TCourtOptions silent;
        silent.sounds = false;
        world.WriteCourt("Test", silent);
    }
    TTestDisplay display{32};
    TMatchWorld world;
};

// The computer's levels, each with its class and the name its board shows
// (the boards show capitals). Levels outside 1..5 are clamped.
struct TLevelRow {
    int32_t level;
    const std::type_info& type;
    int32_t playedLevel;
    const char* board;
};
const TLevelRow kLevelRows[] = {
    {1, typeid(TAI1), 1, "GRANNY BOT"},     {2, typeid(TAI2), 2, "HECTOR VOLLEY"},
    {3, typeid(TAI3), 3, "GRETA TOPSPIN"},  {4, typeid(TAI4), 4, "AXEL ANDROID"},
    {5, typeid(TAI5), 5, "VIRTUAL QUASAR"}, {0, typeid(TAI1), 1, "GRANNY BOT"},
    {9, typeid(TAI5), 5, "VIRTUAL QUASAR"},
};

TEST_F(MatchFactory, EveryLevelIsItsOwnClassUnderTheTablesName)
{
    for (const TLevelRow& r : kLevelRows) {
        SCOPED_TRACE(r.level);
        const std::unique_ptr<TGameSession> s = MakeMatch(TMatchKind::Computer, r.level);
        ASSERT_TRUE(s);
        EXPECT_EQ(typeid(*s), r.type);
        auto* ai = dynamic_cast<TAISession*>(s.get());
        ASSERT_NE(ai, nullptr);
        EXPECT_EQ(ai->Level, r.playedLevel);
        EXPECT_EQ(ai->LeftScore->Text, r.board);
        EXPECT_EQ(ai->RightScore->Text, "YOU");
    }
    const std::unique_ptr<TGameSession> two = MakeMatch(TMatchKind::TwoPlayers);
    EXPECT_EQ(typeid(*two), typeid(T2PlayerSession));
}

// A replay's start makes the recorded level's class under the recorded name
// (not the table's: a recording keeps the name its board showed).
TEST_F(MatchFactory, AReplaysStartMakesTheRecordedLevelUnderTheRecordedName)
{
    for (const TLevelRow& r : kLevelRows) {
        if (r.level != r.playedLevel)
            continue; // a replay's level is checked when it is read
        SCOPED_TRACE(r.level);
        TReplayStart start;
        start.Kind = TReplayKind::Computer;
        start.Level = uint8_t(r.level);
        start.Setup.Court = "Test";
        start.SoundCourt = "Test";
        start.Setup.Name2 = "Recorded " + std::to_string(r.level);
        const std::unique_ptr<TGameSession> s = MakeMatch(start);
        ASSERT_TRUE(s);
        EXPECT_EQ(typeid(*s), r.type);
        auto* ai = dynamic_cast<TAISession*>(s.get());
        ASSERT_NE(ai, nullptr);
        EXPECT_EQ(ai->Level, r.level);
        EXPECT_EQ(ai->LeftScore->Text, "RECORDED " + std::to_string(r.level));
    }
    TReplayStart two;
    two.Setup.Court = two.SoundCourt = "Test";
    two.Setup.Name1 = "Ann";
    two.Setup.Name2 = "Bob";
    const std::unique_ptr<TGameSession> s = MakeMatch(two);
    EXPECT_EQ(typeid(*s), typeid(T2PlayerSession));
    EXPECT_EQ(s->RightScore->Text, "ANN");
    EXPECT_EQ(s->LeftScore->Text, "BOB");
}

} // namespace
} // namespace rkt2::test
