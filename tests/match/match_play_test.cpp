// Whole matches, played to their end through the run loop with the scripted
// host's clock: two scripted players, and each computer level against a
// scripted person. Also: the same seed plays the same match, sound reaches a
// real output, and the strength ladder of the five levels.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/Random.h"
#include "audio/Audio.h"
#include "match/MatchTestUtil.h"
#include "match/uAI_1.h"
#include "match/uAI_2.h"
#include "match/uAI_3.h"
#include "match/uAI_4.h"
#include "match/uAI_5.h"
#include "match/uTwoPlayer.h"
#include "support/DisplayFixture.h"

namespace rkt2::test {
namespace {

class MatchPlayTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        TCourtOptions o;
        o.toneSeconds = 0.2;
        world.WriteCourt("Test", o);
    }
    TTestDisplay display{32};
    TMatchWorld world;
};

// Enough frames for any match to 15 at 60 frames per second (about 14 minutes).
constexpr int kMaxFrames = 50000;

TEST_F(MatchPlayTest, TwoScriptedPlayersPlayAMatchToItsEnd)
{
    RandSeed(2024);
    TBotHost host;
    T2PlayerSession s;
    TScriptedBat quick;
    TScriptedBat slow;
    slow.reactFrom = 170; // reacts later: loses more points
    host.Bind(*s.Ball, *s.RightBat, Settings.Keys1, slow);
    host.Bind(*s.Ball, *s.LeftBat, Settings.Keys2, quick);
    ScriptPlay(host, kMaxFrames, 600);

    EXPECT_EQ(s.Run(), result::Exit); // Enter after the result
    ASSERT_TRUE(s.Over);
    const int32_t l = s.LeftScore->Value, r = s.RightScore->Value;
    EXPECT_TRUE((l == 15) != (r == 15)) << l << ":" << r;
    EXPECT_LE(l, 15);
    EXPECT_LE(r, 15);
    EXPECT_EQ(s.MessageBoard->Text, (l == 15 ? s.LeftScore->Text : s.RightScore->Text) + " WON");
    std::printf("two players: %d:%d in %d frames\n", l, r, host.presents);
}

struct TLevelMaker {
    const char* name;
    std::unique_ptr<TAISession> (*make)();
};

template <class T> std::unique_ptr<TAISession> MakeLevel()
{
    return std::make_unique<T>();
}

const TLevelMaker kLevels[] = {{"Level1", &MakeLevel<TAI1>},
                               {"Level2", &MakeLevel<TAI2>},
                               {"Level3", &MakeLevel<TAI3>},
                               {"Level4", &MakeLevel<TAI4>},
                               {"Level5", &MakeLevel<TAI5>}};

class WholeAIMatch : public MatchPlayTest, public ::testing::WithParamInterface<TLevelMaker> {};

TEST_P(WholeAIMatch, PlaysToItsEndAgainstAScriptedPerson)
{
    RandSeed(77);
    TBotHost host;
    auto s = GetParam().make();
    host.Bind(*s->Ball, *s->HumanBat, Settings.Keys1);
    ScriptPlay(host, kMaxFrames, 600);

    EXPECT_EQ(s->Run(), result::Exit);
    ASSERT_TRUE(s->Over);
    const int32_t ai = s->LeftScore->Value, person = s->RightScore->Value;
    EXPECT_TRUE((ai == 15) != (person == 15)) << ai << ":" << person;
    std::printf("%s vs scripted person: %d:%d in %d frames\n", GetParam().name, ai, person, host.presents);
}

INSTANTIATE_TEST_SUITE_P(Levels, WholeAIMatch, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(info.param.name); });

// A fingerprint of everything that moves and counts.
uint64_t StateHash(const TAISession& s)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            h ^= static_cast<const uint8_t*>(p)[i];
            h *= 1099511628211ull;
        }
    };
    for (const TGameObject* o : {static_cast<const TGameObject*>(s.AIBat), static_cast<const TGameObject*>(s.HumanBat),
                                 static_cast<const TGameObject*>(s.Ball)}) {
        mix(&o->Position, sizeof o->Position);
        mix(&o->Velocity, sizeof o->Velocity);
    }
    mix(&s.Ball->Spin, sizeof s.Ball->Spin);
    mix(&s.LeftScore->Value, sizeof(int32_t));
    mix(&s.RightScore->Value, sizeof(int32_t));
    mix(&s.State, 1);
    return h;
}

TEST_F(MatchPlayTest, TheSameSeedPlaysTheSameMatch)
{
    auto play = [&](uint64_t seed) {
        RandSeed(seed);
        TBotHost host;
        TAI5 s;
        host.Bind(*s.Ball, *s.HumanBat, Settings.Keys1);
        ScriptPlay(host, 3000, 0);
        s.Run();
        return StateHash(s);
    };
    const uint64_t a = play(5);
    EXPECT_EQ(play(5), a);
    EXPECT_NE(play(6), a);
}

// ------------------------------------------------------------ real output

class TEnvScope {
  public:
    TEnvScope(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~TEnvScope()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    TEnvScope(const TEnvScope&) = delete;
    TEnvScope& operator=(const TEnvScope&) = delete;

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// Sum of |sample| over the 16-bit output written so far.
int64_t Loudness(const std::string& file)
{
    std::ifstream f(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    int64_t sum = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, bytes.data() + i, 2);
        sum += v < 0 ? -v : v;
    }
    return sum;
}

TEST_F(MatchPlayTest, ABatContactIsHeardOnTheOutput)
{
    TCourtOptions o;
    o.toneSeconds = 1.0;
    world.WriteCourt("Test", o);
    const std::string out = world.Dir() / "output.raw";
    TEnvScope driver("SDL_AUDIODRIVER", "disk");
    TEnvScope file("SDL_DISKAUDIOFILE", out);
    ASSERT_TRUE(AudioInit(44100)) << SDL_GetError();
    {
        RandSeed(3);
        TBotHost host;
        T2PlayerSession s;
        host.Bind(*s.Ball, *s.RightBat, Settings.Keys1);
        host.Bind(*s.Ball, *s.LeftBat, Settings.Keys2);
        // Frame by frame until the first contact with a bat.
        int frames = 0;
        while (s.PlayField->RallyCount == 0 && frames < 2000) {
            s.Frame(0.016f);
            ++frames;
        }
        ASSERT_GT(s.PlayField->RallyCount, 0);
        // The mixer's thread writes the output in real time: wait until the
        // hit has reached the file (returns as soon as it has).
        const uint64_t start = SDL_GetTicks64();
        bool heard = false;
        while (!heard && SDL_GetTicks64() - start < 5000) {
            heard = Loudness(out) > 1000000;
            if (!heard)
                SDL_Delay(2);
        }
        EXPECT_TRUE(heard) << "the output stayed silent after a bat contact";
    }
    AudioFree();
}

// ------------------------------------------------------------ strength ladder

struct TLadderRow {
    int ai = 0;
    int person = 0;
};

// Each level plays `points` points, in matches of several seeds, against the
// same scripted person on the right.
TLadderRow PlayLadder(const TLevelMaker& level, int seeds, int pointsPerSeed)
{
    TLadderRow row;
    for (int seed = 1; seed <= seeds; ++seed) {
        RandSeed(uint64_t(1000 + seed));
        TBotHost host;
        auto s = level.make();
        host.Bind(*s->Ball, *s->HumanBat, Settings.Keys1);
        int frames = 0;
        while (s->LeftScore->Value + s->RightScore->Value < pointsPerSeed && frames < 200000) {
            s->Frame(1.0f / 60);
            ++frames;
        }
        row.ai += s->LeftScore->Value;
        row.person += s->RightScore->Value;
    }
    return row;
}

TEST_F(MatchPlayTest, StrongerLevelsWinALargerShareAgainstTheSameScriptedPerson)
{
    // Points never end the match here; the person's score still counts for
    // level 5's killer return, as in a real match.
    world.WriteConfig("ladder", "[GameConfig]\nPointsToWin=1000\n");
    Settings.AIConfig = {"ladder", "ladder", "ladder", "ladder", "ladder"};
    double share[5] = {};
    std::printf("level  name             AI  person  AI share\n");
    for (int i = 0; i < 5; ++i) {
        const TLadderRow row = PlayLadder(kLevels[i], 4, 20);
        share[i] = double(row.ai) / std::max(1, row.ai + row.person);
        std::printf("%5d  %-15s %4d  %6d  %7.1f%%\n", i + 1, kLevels[i].name, row.ai, row.person, 100 * share[i]);
    }
    EXPECT_GT(share[4], share[0]);
}

} // namespace
} // namespace rkt2::test
