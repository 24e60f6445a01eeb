// The simulation of a rollback match: its snapshots restore everything a
// frame reads and writes, and the rollback engine driving it with late
// inputs ends in exactly the state, and reports exactly the events, of a run
// with every input on time. Seeded random buttons play real rallies: serves,
// contacts, points.

#include "match/uMatchSim.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "match/uGameSession.h"

namespace rkt2 {
namespace {

using TBatButtons = std::array<uint8_t, kMaxSimBats>;

// Buttons held for a few frames at a time; fire often, so serves come soon.
std::vector<TFrameButtons> Script(uint32_t seed, uint32_t frames)
{
    std::mt19937 rng(seed);
    std::vector<TFrameButtons> out(frames);
    TFrameButtons held{};
    for (uint32_t f = 0; f < frames; ++f) {
        if (rng() % 5 == 0)
            for (uint8_t& b : held)
                b = uint8_t(rng() % 16 | (rng() % 3 == 0 ? ibFire : 0));
        out[f] = held;
    }
    return out;
}

// Players who follow the ball up and down, now and then smash or spin, and
// serve at once: rallies with contacts of every kind, and points.
struct TChasers {
    std::mt19937 rng;
    std::array<int32_t, kMaxSimBats> lazy = {}; // frames a bat still stands idle
    TBatButtons Next(const TMatchSim& sim)
    {
        TBatButtons out{};
        const TBall& ball = sim.Ball();
        for (int32_t i = 0; i < sim.BatCount(); ++i) {
            const TBat& bat = sim.Field().Bat(i);
            const float dy = (ball.Position.y + ball.Height / 2.0f) - (bat.Position.y + bat.Height / 2.0f);
            uint8_t b = ibFire;
            int32_t& idle = lazy[size_t(i)];
            if (idle == 0 && rng() % 45 == 0)
                idle = 40; // a lapse: the ball gets past now and then
            if (idle > 0)
                --idle;
            else
                b |= dy > 8 ? ibDown : dy < -8 ? ibUp : 0;
            if (rng() % 6 == 0)
                b |= rng() % 2 == 0 ? ibLeft : ibRight;
            out[size_t(i)] = b;
        }
        return out;
    }
};

// One machine's buttons of a frame, from each bat's (bat order LeftBat1,
// RightBat1, RightBat2, LeftBat2).
TFrameButtons SideButtons(const TBatButtons& b, bool right)
{
    return right ? TFrameButtons{b[1], b[2]} : TFrameButtons{b[0], b[3]};
}

TMatchSetup MatchSetup(bool isDouble)
{
    TMatchSetup s;
    s.IsDouble = isDouble;
    s.Config.PointsToWin = 50; // the match goes on for the whole run
    return s;
}

bool SameEvent(const TSimEvent& a, const TSimEvent& b)
{
    return a.Kind == b.Kind && a.A == b.A && a.B == b.B &&
           std::bit_cast<uint32_t>(a.X) == std::bit_cast<uint32_t>(b.X) &&
           std::bit_cast<uint32_t>(a.Y) == std::bit_cast<uint32_t>(b.Y);
}

void Append(std::vector<TSimEvent>& to, const TSimEvents& e)
{
    for (int32_t i = 0; i < e.Count; ++i)
        to.push_back(e.Items[size_t(i)]);
}

int32_t CountOf(const std::vector<TSimEvent>& v, TSimEventKind k)
{
    int32_t n = 0;
    for (const TSimEvent& e : v)
        n += e.Kind == k ? 1 : 0;
    return n;
}

struct TSnapCase {
    bool isDouble;
    uint32_t back; // frames between the snapshot and the check
};

class MatchSimSnapshot : public ::testing::TestWithParam<TSnapCase> {};

// Run N frames keeping every snapshot; go back k frames, step the same
// buttons again: the same state, by the replays' hash and by every field.
// The snapshot is also loaded into a second simulation that has played
// something else: a field the snapshot forgets shows there.
TEST_P(MatchSimSnapshot, RestoringAndSteppingAgainGivesTheSameState)
{
    const TSnapCase& c = GetParam();
    constexpr uint32_t kFrames = 2400; // 40 s
    TMatchSim sim(MatchSetup(c.isDouble), 99);
    TChasers players{.rng = std::mt19937(11)};
    std::vector<TBatButtons> played(kFrames);
    auto buttons = [&](uint32_t f) { return played[f]; };
    ASSERT_EQ(sim.BatCount(), c.isDouble ? 4 : 2);
    std::vector<TMatchSnapshot> snaps(kFrames + 1);
    std::vector<uint64_t> hash(kFrames + 1), full(kFrames + 1);
    std::vector<TSimEvent> events;
    for (uint32_t f = 0; f <= kFrames; ++f) {
        sim.Save(snaps[f]);
        hash[f] = sim.Hash();
        full[f] = sim.FullHash();
        EXPECT_EQ(SnapshotHash(snaps[f]), full[f]);
        if (f < kFrames) {
            played[f] = players.Next(sim);
            sim.Step(played[f]);
            Append(events, sim.Events());
        }
    }
    // The run must cover what a snapshot has to hold.
    ASSERT_GE(CountOf(events, TSimEventKind::Point), 3);
    ASSERT_GE(CountOf(events, TSimEventKind::Served), 3);
    ASSERT_GE(CountOf(events, TSimEventKind::Hit), 1);
    ASSERT_GE(CountOf(events, TSimEventKind::Border), 1);

    TMatchSim other(MatchSetup(c.isDouble), 5);
    const auto noise = Script(77, 300);
    for (uint32_t f = 0; f < 300; ++f)
        other.Step({noise[f][0], noise[f][1], noise[f][0], noise[f][1]});

    int32_t changed = 0;
    for (uint32_t at = c.back; at <= kFrames; at += 37) {
        const uint32_t from = at - c.back;
        changed += hash[from] != hash[at] ? 1 : 0;
        for (TMatchSim* s : {&sim, &other}) {
            s->Load(snaps[from]);
            ASSERT_EQ(s->Hash(), hash[from]);
            ASSERT_EQ(s->FullHash(), full[from]);
            for (uint32_t f = from; f < at; ++f)
                s->Step(buttons(f));
            ASSERT_EQ(s->Frame(), at);
            ASSERT_EQ(s->Hash(), hash[at]) << (s == &sim ? "same" : "other") << " simulation, frame " << at;
            ASSERT_EQ(s->FullHash(), full[at]) << (s == &sim ? "same" : "other") << " simulation, frame " << at;
        }
    }
    EXPECT_GT(changed, 20) << "the checks must span frames in which the state changes";
}

INSTANTIATE_TEST_SUITE_P(Back, MatchSimSnapshot,
                         ::testing::Values(TSnapCase{false, 1}, TSnapCase{false, 6}, TSnapCase{false, 12},
                                           TSnapCase{true, 1}, TSnapCase{true, 6}, TSnapCase{true, 12}),
                         [](const auto& info) {
                             return std::string(info.param.isDouble ? "double" : "single") + "_back" +
                                    std::to_string(info.param.back);
                         });

TEST(MatchSim, TheSeedDecidesAndNothingOutsideDraws)
{
    // Same seed and buttons: the same match, even when the process's
    // generator is drawn from in between (as the sounds do).
    const auto in = Script(3, 600);
    TMatchSim a(MatchSetup(true), 1234), b(MatchSetup(true), 1234), c(MatchSetup(true), 1235);
    for (uint32_t f = 0; f < 600; ++f) {
        const TBatButtons bb{in[f][0], in[f][1], in[f][1], in[f][0]};
        a.Step(bb);
        Random(100);
        b.Step(bb);
        c.Step(bb);
    }
    EXPECT_EQ(a.FullHash(), b.FullHash());
    EXPECT_NE(a.FullHash(), c.FullHash()) << "another seed serves otherwise";
}

struct TLateCase {
    uint32_t late; // frames the other machine's inputs come late: the rollback's depth
    bool isDouble;
    bool isHost;
};

class MatchSimRollback : public ::testing::TestWithParam<TLateCase> {};

// The other machine's input of one frame; it holds this machine's inputs
// up to the same frame.
TInputMsg OneFrame(uint32_t frame, const TFrameButtons& b, uint8_t bats)
{
    TInputMsg m;
    m.Ack = frame + 1;
    m.Bats = bats;
    m.Count = 1;
    m.FirstFrame = frame;
    m.Buttons[0] = b;
    return m;
}

// The other machine's inputs come `late` frames late, through the engine:
// every change of them is a wrong guess undone by a rollback of that depth.
// The end is the state of the run that had them on time, and the events of
// the confirmed frames, each frame's once, are that run's events: no sound
// twice, no point that is taken back.
TEST_P(MatchSimRollback, ALateInputGivesTheStateOfOneOnTime)
{
    const TLateCase& c = GetParam();
    constexpr uint32_t kFrames = 2400; // 40 s
    const uint8_t bats = c.isDouble ? 2 : 1;
    std::vector<TFrameButtons> local(kFrames + 1), remote(kFrames + 1);

    // On time: one simulation steps each frame with both machines' buttons.
    TMatchSim onTime(MatchSetup(c.isDouble), 7);
    TSimRollbackGame onTimeGame(onTime, c.isHost);
    TChasers players{.rng = std::mt19937(21)};
    std::vector<TSimEvent> expected;
    for (uint32_t f = 0; f <= kFrames; ++f) {
        const TBatButtons b = players.Next(onTime);
        local[f] = SideButtons(b, c.isHost);
        remote[f] = SideButtons(b, !c.isHost);
        onTimeGame.AdvanceFrame(f, local[f], remote[f]);
        if (f < kFrames)
            Append(expected, onTime.Events());
    }
    ASSERT_GE(CountOf(expected, TSimEventKind::Point), 3);

    TMatchSim sim(MatchSetup(c.isDouble), 7);
    TSimRollbackGame game(sim, c.isHost);
    TRollbackEngine engine(game, bats, 0);
    std::vector<TSimEvent> confirmed; // as a session sounds them
    uint32_t heard = 0;
    auto hear = [&](uint32_t upTo) {
        for (; heard < upTo && heard < kFrames; ++heard)
            Append(confirmed, game.EventsOf(heard));
    };
    for (uint32_t f = 0; f < kFrames; ++f) {
        if (f >= c.late)
            engine.Receive(OneFrame(f - c.late, remote[f - c.late], bats));
        ASSERT_TRUE(engine.Advance(local[f])) << "frame " << f;
        ASSERT_FALSE(engine.RollbackPending());
        hear(engine.ConfirmedFrames());
    }
    for (uint32_t f = kFrames - c.late; f <= kFrames; ++f)
        engine.Receive(OneFrame(f, remote[f], bats));
    ASSERT_TRUE(engine.Advance(local[kFrames]));
    hear(engine.ConfirmedFrames());

    EXPECT_EQ(engine.Stats().MaxDepth, c.late);
    EXPECT_GT(engine.Stats().Rollbacks, 10u);
    EXPECT_EQ(sim.Frame(), onTime.Frame());
    EXPECT_EQ(sim.Hash(), onTime.Hash());
    EXPECT_EQ(sim.FullHash(), onTime.FullHash());
    EXPECT_EQ(sim.LeftPoints() + sim.RightPoints(), CountOf(expected, TSimEventKind::Point));

    ASSERT_EQ(confirmed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_TRUE(SameEvent(confirmed[i], expected[i])) << "event " << i;
}

INSTANTIATE_TEST_SUITE_P(Late, MatchSimRollback,
                         ::testing::Values(TLateCase{1, false, true}, TLateCase{6, false, false},
                                           TLateCase{12, false, true}, TLateCase{1, true, false},
                                           TLateCase{6, true, true}, TLateCase{12, true, false}),
                         [](const auto& info) {
                             return std::string("late") + std::to_string(info.param.late) +
                                    (info.param.isDouble ? "_double" : "_single") +
                                    (info.param.isHost ? "_host" : "_client");
                         });

// Two machines exchange inputs and, every second, the hash of the confirmed
// state, each message arriving `lag` frames after it was sent. Played
// fairly they never disagree. Once one machine computes otherwise (a bat
// accelerates 1 % harder there; a mere change of the state would be undone
// by its next rollback), both find out at the next second and name the
// same frame.
TEST(MatchSimDesync, HashesOfConfirmedStatesAgreeUntilAMachineDiffers)
{
    constexpr uint32_t kLag = 5;
    constexpr uint32_t kFrames = 1500;
    struct TMachine {
        TMatchSim sim{MatchSetup(true), 31};
        TSimRollbackGame game;
        TRollbackEngine engine;
        TDesyncCheck check;
        TChasers players;
        bool host;
        TMachine(bool isHost, uint32_t seed)
            : game(sim, isHost), engine(game, 2, 1), players{.rng = std::mt19937(seed)}, host(isHost)
        {
        }
    };
    for (const bool corrupt : {false, true}) {
        TMachine a(true, 1), b(false, 2);
        struct TInFlight {
            uint32_t due;
            TMachine* to;
            std::optional<TInputMsg> input;
            std::optional<THashMsg> hash;
        };
        std::vector<TInFlight> wire;
        for (uint32_t t = 0; t < kFrames; ++t) {
            for (size_t i = 0; i < wire.size();) {
                if (wire[i].due <= t) {
                    if (wire[i].input)
                        wire[i].to->engine.Receive(*wire[i].input);
                    if (wire[i].hash)
                        wire[i].to->check.Receive(*wire[i].hash);
                    wire.erase(wire.begin() + std::ptrdiff_t(i));
                } else {
                    ++i;
                }
            }
            if (corrupt && t == 500)
                a.sim.Field().Bat(0).Accel *= 1.01f;
            for (TMachine* m : {&a, &b}) {
                TMachine* other = m == &a ? &b : &a;
                m->engine.Advance(SideButtons(m->players.Next(m->sim), m->host));
                if (const auto h = m->check.Poll(m->game, m->engine.ConfirmedFrames()))
                    wire.push_back({t + kLag, other, std::nullopt, *h});
                wire.push_back({t + kLag, other, m->engine.InputMessage(), std::nullopt});
            }
        }
        EXPECT_GE(a.check.Compared(), kFrames / TDesyncCheck::kInterval - 2);
        EXPECT_GE(b.check.Compared(), kFrames / TDesyncCheck::kInterval - 2);
        if (!corrupt) {
            EXPECT_FALSE(a.check.DesyncFrame());
            EXPECT_FALSE(b.check.DesyncFrame());
        } else {
            ASSERT_TRUE(a.check.DesyncFrame());
            ASSERT_TRUE(b.check.DesyncFrame());
            EXPECT_EQ(*a.check.DesyncFrame(), 540u);
            EXPECT_EQ(*b.check.DesyncFrame(), 540u);
        }
    }
}

TEST(MatchSimDesync, MessagesOfOtherFramesAreIgnored)
{
    TMatchSim sim(MatchSetup(false), 3);
    TSimRollbackGame game(sim, true);
    TDesyncCheck check;
    for (uint32_t f = 0; f <= 61; ++f) {
        game.SaveState(f);
        game.AdvanceFrame(f, {}, {});
    }
    // Nonsense first: frames that are no second, frame 0, a second never played.
    check.Receive({.Frame = 61, .Hash = 1});
    check.Receive({.Frame = 0, .Hash = 1});
    check.Receive({.Frame = 600, .Hash = 1});
    const auto own = check.Poll(game, 61);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->Frame, 60u);
    EXPECT_EQ(check.Compared(), 0u);
    EXPECT_FALSE(check.DesyncFrame());
    check.Receive(*own);
    EXPECT_EQ(check.Compared(), 1u);
    EXPECT_FALSE(check.DesyncFrame());
    check.Receive({.Frame = 60, .Hash = own->Hash ^ 1});
    EXPECT_EQ(check.DesyncFrame(), std::optional<uint32_t>(60));
}

} // namespace
} // namespace rkt2
