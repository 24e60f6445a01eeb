// The network match's messages: their bytes at the offsets the other machine
// expects, and the checks that keep a broken or hostile sender's numbers out
// of the match.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "match/uNetMessages.h"
#include "sim/uGameObject.h"

namespace rkt2 {
namespace {

// Comparisons with NaN are false, so a range check written as "below the minimum or above the
// maximum" would let it through. Infinity does fail such a check. The tests below send both,
// because a decoder has to refuse either one.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Puts the number together byte by byte, lowest first, so the result doesn't depend on the test
// machine's byte order or on alignment. Each byte is widened before its shift, since shifting a
// plain int by 24 could run into the sign bit. Bytes D4 01 00 00 give 212 + 256 = 468.
uint32_t U32At(const uint8_t* p, size_t off)
{
    return uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 | uint32_t(p[off + 3]) << 24;
}

// Reinterprets the bits rather than converting the value: 0.25f travels as the bytes 00 00 80 3E.
// The state message needs this too, as its floats start at odd offsets such as 1 and 13.
float F32At(const uint8_t* p, size_t off)
{
    return std::bit_cast<float>(U32At(p, off));
}

// A setup that passes ValidConfig, so a test can spoil one field and know that this field caused
// the refusal. Keep it valid when changing it. The twelve area numbers all differ, so two swapped
// edges show up at their offsets.
TMatchSetup SampleSetup()
{
    TMatchSetup m;
    m.IsDouble = true;
    m.Config.PointsToWin = 7;
    m.Config.BatReflectionFactor = 0.25f;
    m.Config.BatWidth = 18;
    m.Config.BatHeight = 64;
    m.Config.BallMaxSpeed = 900.5f;
    m.Config.BallChangeColor = false;
    m.Config.BallSize = 12;
    m.Config.BallCrazySpin = true;
    m.Config.SpinThreshold = 33.0f;
    m.Config.PlayArea = {1, 11, 639, 469};
    m.Config.LeftArea = {2, 12, 160, 468};
    m.Config.RightArea = {480, 13, 638, 467};
    m.Court = "Clay";
    m.Name1 = "Ann";
    m.Name2 = "Bob";
    return m;
}

// Checks the encoder against literal offsets first and the round trip second. A round trip alone
// would still pass if encoder and decoder moved a field together, yet the other machine would then
// read the wrong bytes.
TEST(NetMessages, SetupFieldsSitAtTheirOffsets)
{
    const TMatchSetup m = SampleSetup();
    const TSetupBytes b = EncodeSetup(m);
    const uint8_t* p = b.data();
    EXPECT_EQ(p[0], mtSetup);
    EXPECT_EQ(p[1], 1);                  // IsDouble
    EXPECT_EQ(p[2] | p[3], 0);           // unused
    EXPECT_EQ(U32At(p, 4), 7u);          // PointsToWin
    EXPECT_EQ(F32At(p, 8), 0.25f);       // BatReflectionFactor, little-endian single
    // The 4 is the start of the configuration block, after the type, the flag and two zero bytes;
    // the second number is the offset inside the block.
    EXPECT_EQ(U32At(p, 4 + 24), 18u);    // BatWidth
    EXPECT_EQ(U32At(p, 4 + 28), 64u);    // BatHeight
    EXPECT_EQ(F32At(p, 4 + 44), 900.5f); // BallMaxSpeed
    EXPECT_EQ(p[4 + 72], 0);             // BallChangeColor
    EXPECT_EQ(U32At(p, 4 + 76), 12u);    // BallSize
    EXPECT_EQ(p[4 + 80], 1);             // BallCrazySpin
    EXPECT_EQ(F32At(p, 4 + 92), 33.0f);  // SpinThreshold
    EXPECT_EQ(U32At(p, 4 + 96), 1u);     // PlayArea.Left
    EXPECT_EQ(U32At(p, 4 + 124), 468u);  // LeftArea.Bottom
    // 4 + 140 = 144, and the field's four bytes end at 147, so the court name begins at 148.
    EXPECT_EQ(U32At(p, 4 + 140), 467u);  // RightArea.Bottom, the block's last field
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 148), "Clay");
    // Name fields lie 129 bytes apart, 128 characters and a terminator: 148 + 129 = 277, 277 + 129
    // = 406, and 406 + 129 = 535 is the first byte after the last name.
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 277), "Ann");
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 406), "Bob");
    EXPECT_EQ(p[535], 0);

    const auto back = DecodeSetup(p, kMatchSetupSize);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Config, m.Config);
    EXPECT_TRUE(back->IsDouble);
    EXPECT_EQ(back->Court, "Clay");
    EXPECT_EQ(back->Name1, "Ann");
    EXPECT_EQ(back->Name2, "Bob");
}

TEST(NetMessages, StateScoreAndServedFieldsSitAtTheirOffsets)
{
    TStateMsg s;
    // The inputs 5 and 10 are binary 0101 and 1010, so between them the two bats use all four
    // request bits.
    s.A = {{10.5f, 20.0f}, {-30.0f, 40.0f}, 5};
    s.B = {{11.0f, 21.0f}, {31.0f, -41.0f}, 10};
    s.BallPosition = {300.0f, 200.0f};
    s.BallVelocity = {-500.0f, 12.0f};
    const TStateBytes b = EncodeState(s);
    EXPECT_EQ(b[0], mtState);
    // The fields are packed without padding after the type byte. Bat A takes 1 to 17 (four floats
    // and its input byte), bat B 18 to 34, and the ball's four floats 35 to 50.
    EXPECT_EQ(F32At(b.data(), 1), 10.5f);
    EXPECT_EQ(F32At(b.data(), 13), 40.0f);
    EXPECT_EQ(b[17], 5);
    EXPECT_EQ(F32At(b.data(), 18), 11.0f);
    EXPECT_EQ(F32At(b.data(), 30), -41.0f);
    EXPECT_EQ(b[34], 10);
    EXPECT_EQ(F32At(b.data(), 35), 300.0f);
    EXPECT_EQ(F32At(b.data(), 47), 12.0f);
    EXPECT_EQ(b[51], 0);
    // Both flags are set so that bat B and the ball are decoded too; without them those parts are
    // not read.
    const auto back = DecodeState(b.data(), kStateMsgSize, true, true);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->A.Position, s.A.Position);
    EXPECT_EQ(back->B.Velocity, s.B.Velocity);
    EXPECT_EQ(back->B.Input, 10);
    EXPECT_EQ(back->BallVelocity, s.BallVelocity);

    const TScoreBytes sc = EncodeScore({3, 14, stRightBat2});
    EXPECT_EQ(sc[0], mtScore);
    EXPECT_EQ(U32At(sc.data(), 4), 3u);
    EXPECT_EQ(U32At(sc.data(), 8), 14u);
    EXPECT_EQ(sc[12], stRightBat2);
    // The OR is zero only if every one of these padding bytes is zero.
    EXPECT_EQ(sc[1] | sc[2] | sc[3] | sc[13] | sc[14] | sc[15], 0);

    const TServedBytes sv = EncodeServed();
    EXPECT_EQ(sv[0], mtServed);
    EXPECT_EQ(sv[1], 1);
}

TEST(NetMessages, OnlyTheExactSizeOfAKnownTypeIsAccepted)
{
    // Indexed by the type byte, so the order must follow the message types' values 0 to 3.
    const uint32_t sizes[] = {kMatchSetupSize, kStateMsgSize, kScoreMsgSize, kServedMsgSize};
    // As large as the largest size claimed below, so no claimed size reaches past real memory.
    std::vector<uint8_t> buf(65536, 0);
    for (uint8_t type = 0; type < 4; ++type) {
        buf[0] = type;
        const uint32_t n = sizes[type];
        EXPECT_EQ(MessageType(buf.data(), n), type);
        for (const uint32_t bad : {0u, 1u, n - 1, n + 1, 65536u}) {
            // n - 1 and n + 1 can never equal n; the guard only matters if a message's real size
            // is one of the fixed numbers in the list.
            if (bad != n) {
                EXPECT_FALSE(MessageType(buf.data(), bad)) << int(type) << " size " << bad;
            }
        }
    }
    for (const uint8_t type : {uint8_t(4), uint8_t(255)}) {
        buf[0] = type;
        for (const uint32_t n : sizes)
            EXPECT_FALSE(MessageType(buf.data(), n));
    }
    // A null pointer must be turned down before the type byte is read, even with a small,
    // plausible size.
    EXPECT_FALSE(MessageType(nullptr, 2));
}

TEST(NetMessages, NamesAreReadToTheirTerminatorOrCutAt128)
{
    TSetupBytes b = EncodeSetup(SampleSetup());
    std::memset(b.data() + 277, 'x', kNameFieldSize); // name 1 without a terminator...
    // Replaces the B of Bob. Name 2 must then read "Yob", while name 1 stops at 128 characters
    // instead of running on into it.
    b[406] = 'Y';                                     // ...running into name 2
    const auto m = DecodeSetup(b.data(), kMatchSetupSize);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Name1, std::string(128, 'x'));
    EXPECT_EQ(m->Name2, "Yob");

    TMatchSetup longNames = SampleSetup();
    longNames.Name1 = std::string(300, 'n');
    const TSetupBytes lb = EncodeSetup(longNames);
    EXPECT_EQ(lb[277 + 128], 0); // cut and terminated inside its field
    EXPECT_EQ(lb[406], 'B');     // the next field untouched
}

// A refused court name doesn't refuse the message: the setup still decodes, with "Classic" in its
// place. An empty name stays empty, and two dots in a row are refused even inside a word. The 200
// characters are cut to 128 and then pass.
TEST(NetMessages, ACourtNameFromTheNetworkIsAFolderNameNeverAPath)
{
    struct TCase {
        std::string sent;
        std::string used;
    };
    const TCase cases[] = {
        {"Clay", "Clay"},
        {"My Court 2", "My Court 2"},
        {"", ""},
        {"../../etc", "Classic"},
        {"..", "Classic"},
        {"a..b", "Classic"},
        {"/etc/passwd", "Classic"},
        {"Clay/../../x", "Classic"},
        {"a\\b", "Classic"},
        {"tab\there", "Classic"},
        {"del\x7f", "Classic"},
        {std::string(200, 'c'), std::string(128, 'c')},
    };
    for (const TCase& c : cases) {
        TMatchSetup m = SampleSetup();
        m.Court = c.sent;
        const TSetupBytes b = EncodeSetup(m);
        const auto back = DecodeSetup(b.data(), kMatchSetupSize);
        ASSERT_TRUE(back) << c.sent;
        EXPECT_EQ(back->Court, c.used) << c.sent;
    }
    // No terminator at all: the 128 characters kept, then checked.
    TSetupBytes b = EncodeSetup(SampleSetup());
    // Dots fill the whole field, so the name that is kept contains ".." and fails the check.
    std::memset(b.data() + 148, '.', kNameFieldSize);
    EXPECT_EQ(DecodeSetup(b.data(), kMatchSetupSize)->Court, "Classic");
}

// Unlike a bad court name, one bad number here refuses the whole setup.
TEST(NetMessages, AnUnusableConfigurationIsRefused)
{
    struct TCase {
        const char* what;
        std::function<void(TGameConfig&)> spoil;
    };
    const TCase cases[] = {
        {"PointsToWin 0", [](TGameConfig& c) { c.PointsToWin = 0; }},
        {"PointsToWin negative", [](TGameConfig& c) { c.PointsToWin = -5; }},
        {"BatWidth 0", [](TGameConfig& c) { c.BatWidth = 0; }},
        {"BatWidth wider than the court", [](TGameConfig& c) { c.BatWidth = 641; }},
        {"BatHeight taller than the court", [](TGameConfig& c) { c.BatHeight = 481; }},
        {"BallSize negative", [](TGameConfig& c) { c.BallSize = -16; }},
        {"BallSize huge", [](TGameConfig& c) { c.BallSize = 1 << 30; }},
        {"PlayArea beyond the right edge", [](TGameConfig& c) { c.PlayArea.Right = 641; }},
        {"PlayArea above the top", [](TGameConfig& c) { c.PlayArea.Top = -1; }},
        {"LeftArea inside out",
         [](TGameConfig& c) {
             // Left 170 lies beyond right 0.
             c.LeftArea = {170, 10, 0, 470};
         }},
        {"RightArea empty",
         [](TGameConfig& c) {
             // Left and right are both 470, so the area has no width.
             c.RightArea = {470, 10, 470, 470};
         }},
        {"BallMaxSpeed NaN", [](TGameConfig& c) { c.BallMaxSpeed = kNaN; }},
        {"BatAccel infinite", [](TGameConfig& c) { c.BatAccel = kInf; }},
        {"BallSpinFactor huge", [](TGameConfig& c) { c.BallSpinFactor = 1e30f; }},
        {"BatDamp hugely negative", [](TGameConfig& c) { c.BatDamp = -1e30f; }},
        {"SpinThreshold NaN", [](TGameConfig& c) { c.SpinThreshold = kNaN; }},
        {"ServeLock infinite", [](TGameConfig& c) { c.ServeLock = -kInf; }},
    };
    // The unspoiled configurations must pass first; otherwise the refusals below would prove
    // nothing about the spoiled field.
    EXPECT_TRUE(ValidConfig(TGameConfig{}));
    EXPECT_TRUE(ValidConfig(SampleSetup().Config));
    for (const TCase& c : cases) {
        TMatchSetup m = SampleSetup();
        c.spoil(m.Config);
        EXPECT_FALSE(ValidConfig(m.Config)) << c.what;
        // The spoiled setup is encoded as well, to show that DecodeSetup itself refuses what
        // arrives and doesn't rely on the sender having checked.
        const TSetupBytes b = EncodeSetup(m);
        EXPECT_FALSE(DecodeSetup(b.data(), kMatchSetupSize)) << c.what;
    }
}

TEST(NetMessages, StateNumbersOutsideTheCourtOrNotFiniteAreRefused)
{
    TStateMsg good;
    good.A = {{10, 200}, {0, 300}, brUp};
    good.B = {{150, 400}, {0, -300}, brDown};
    good.BallPosition = {320, 240};
    good.BallVelocity = {-400, 50};
    struct TCase {
        const char* what;
        std::function<void(TStateMsg&)> spoil;
        // isDouble makes the decoder read bat B, and withBall makes it read the ball. A bad number
        // in a part that is not read must not cost the message, so the same NaN is accepted in one
        // row and refused in another.
        bool isDouble;
        bool withBall;
        bool accepted;
    };
    const TCase cases[] = {
        {"good single", [](TStateMsg&) {}, false, false, true},
        {"good double with ball", [](TStateMsg&) {}, true, true, true},
        {"bat A x NaN", [](TStateMsg& m) { m.A.Position.x = kNaN; }, false, false, false},
        {"bat A y infinite", [](TStateMsg& m) { m.A.Position.y = kInf; }, false, false, false},
        {"bat A far right", [](TStateMsg& m) { m.A.Position.x = 1e9f; }, false, false, false},
        {"bat A far above", [](TStateMsg& m) { m.A.Position.y = -5000; }, false, false, false},
        {"bat A speed huge", [](TStateMsg& m) { m.A.Velocity.y = 1e12f; }, false, false, false},
        {"bat A speed NaN", [](TStateMsg& m) { m.A.Velocity.x = kNaN; }, false, false, false},
        {"bat B NaN, single: not read", [](TStateMsg& m) { m.B.Position.x = kNaN; }, false, false, true},
        {"bat B NaN, double", [](TStateMsg& m) { m.B.Position.x = kNaN; }, true, false, false},
        {"bat B speed infinite, double", [](TStateMsg& m) { m.B.Velocity.y = -kInf; }, true, false, false},
        {"ball NaN, at the host: not read", [](TStateMsg& m) { m.BallPosition.x = kNaN; }, false, false, true},
        {"ball NaN, at the client", [](TStateMsg& m) { m.BallPosition.x = kNaN; }, false, true, false},
        {"ball speed huge, at the client", [](TStateMsg& m) { m.BallVelocity.x = 3e38f; }, false, true, false},
        {"slightly outside the court", [](TStateMsg& m) { m.BallPosition.x = -40; }, false, true, true},
    };
    for (const TCase& c : cases) {
        TStateMsg m = good;
        c.spoil(m);
        const TStateBytes b = EncodeState(m);
        const auto got = DecodeState(b.data(), kStateMsgSize, c.isDouble, c.withBall);
        EXPECT_EQ(got.has_value(), c.accepted) << c.what;
        if (got && !c.withBall) {
            // The sender did fill in a ball at 320, 240, but a receiver that doesn't read it gets
            // a zero vector, not the sent numbers.
            EXPECT_EQ(got->BallPosition, TVector2D{}) << c.what;
        }
    }
    // Request bits that do not exist are dropped.
    TStateMsg m = good;
    // All eight bits are sent and only the low four come back: 0xFF becomes 0x0F.
    m.A.Input = 0xFF;
    const TStateBytes b = EncodeState(m);
    EXPECT_EQ(DecodeState(b.data(), kStateMsgSize, false, false)->A.Input, 0x0F);
}

// Counts start at 0 and serve targets run from 1 to 4, so 0 and 5 test both edges. The smallest
// int32 is included because it has no positive counterpart, which would defeat a check that
// negates it.
TEST(NetMessages, ScoresMustBeCountsAndTheServeTargetABat)
{
    struct TCase {
        TScoreMsg m;
        bool accepted;
    };
    const TCase cases[] = {
        {{0, 0, 1}, true},    {{14, 15, 4}, true},
        {{-1, 0, 1}, false},  {{0, -7, 3}, false},
        {{0, 0, 0}, false},   {{0, 0, 5}, false},
        {{0, 0, 255}, false}, {{std::numeric_limits<int32_t>::min(), 0, 1}, false},
    };
    for (const TCase& c : cases) {
        const TScoreBytes b = EncodeScore(c.m);
        EXPECT_EQ(DecodeScore(b.data(), kScoreMsgSize).has_value(), c.accepted)
            << c.m.LeftPoints << ":" << c.m.RightPoints << " t" << int(c.m.ServeTarget);
    }
}

} // namespace
} // namespace rkt2
