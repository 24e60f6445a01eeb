// The rollback match's messages, byte by byte: the input message and the
// state hash message, written and read back, and what another machine may
// send instead (the fuzzer runs the same readers).

#include "net/RollbackWire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <cstring>
#include <vector>

namespace rkt2 {
namespace {

// Builds a message whose fields betray a misplaced byte: no byte repeats within or between the
// three 32-bit numbers, so a swapped order or field shows up. The tests encode it and compare the
// result with fixed bytes or with what the reader gives back.
TInputMsg Sample(uint8_t bats, uint8_t count)
{
    TInputMsg m;
    m.Bats = bats;
    m.Count = count;
    m.FirstFrame = 0x01020304;
    m.Ack = 0x0A0B0C0D;
    m.SenderFrame = 0x11223344;
    // Neighbouring cells get different values. For two bats and three frames the rows are 1,4 then
    // 8,11 then 15,18; later frames pass 31 and wrap under the mask, so the values stay ones the
    // writer leaves unchanged.
    for (uint32_t f = 0; f < count; ++f)
        for (uint32_t b = 0; b < bats; ++b)
            m.Buttons[f][b] = uint8_t((f * 7 + b * 3 + 1) & kButtonMask);
    return m;
}

TEST(RollbackWire, InputMessageLayoutIsFixed)
{
    const TInputBytes e = EncodeInput(Sample(2, 3));
    ASSERT_EQ(e.Size, 16u + 3 * 2);
    // Type 16, bats, frame count and an unused byte, then first frame, ack and sender frame, each
    // low byte first. The buttons follow frame by frame, both bats of a frame together.
    const uint8_t expected[] = {16,   2,    3,    0,    0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B,
                                0x0A, 0x44, 0x33, 0x22, 0x11, 1,    4,    8,    11,   15,   18};
    // Must stop the test on a mismatch, or the memcmp below could read past the end of the
    // expected array.
    ASSERT_EQ(sizeof expected, e.Size);
    EXPECT_EQ(0, std::memcmp(e.Bytes.data(), expected, e.Size));
}

TEST(RollbackWire, InputMessageRoundTrips)
{
    for (uint8_t bats : {1, 2})
        for (uint8_t count : {1, 2, 17, 32}) {
            const TInputMsg m = Sample(bats, count);
            const TInputBytes e = EncodeInput(m);
            EXPECT_EQ(e.Size, kInputHeaderSize + uint32_t(count) * bats);
            // The reader is told the bats of its own match and compares them with the message, so
            // the same number goes to both sides here.
            const auto d = DecodeInput(e.Bytes.data(), e.Size, bats);
            ASSERT_TRUE(d) << int(bats) << " bats, " << int(count) << " frames";
            EXPECT_EQ(d->Count, count);
            EXPECT_EQ(d->FirstFrame, m.FirstFrame);
            EXPECT_EQ(d->Ack, m.Ack);
            EXPECT_EQ(d->SenderFrame, m.SenderFrame);
            for (uint32_t f = 0; f < count; ++f)
                for (uint32_t b = 0; b < bats; ++b)
                    EXPECT_EQ(d->Buttons[f][b], m.Buttons[f][b]);
        }
}

TEST(RollbackWire, HostileInputMessagesAreRefused)
{
    const TInputBytes good = EncodeInput(Sample(2, 4)); // 24 bytes
    // One damaged message: the good one cut or padded to a size, then at most one byte or the
    // first frame overwritten. Fields left out keep defaults that change nothing.
    struct TCase {
        const char* name;
        uint32_t size;           // bytes given to the reader
        int32_t at = -1;         // byte changed (-1 none)
        uint8_t value = 0;       // its new value
        uint8_t matchBats = 2;   // bats per machine of the reading match
        bool frameAtEnd = false; // first frame 0xFFFFFFFE (a run of 4 passes 2^32)
    };
    // The size must be exactly the header plus count times bats: 23 and 25 bytes are both refused
    // where 24 is right, and a count of 5 would need 26.
    const TCase cases[] = {
        {.name = "empty", .size = 0},
        {.name = "header cut", .size = 15},
        {.name = "header only", .size = 16},
        {.name = "one byte short", .size = 23},
        {.name = "one byte long", .size = 25},
        {.name = "classic setup type", .size = 24, .at = 0, .value = 0},
        {.name = "hash message type", .size = 24, .at = 0, .value = 17},
        {.name = "classic state type", .size = 24, .at = 0, .value = 1},
        {.name = "no frames", .size = 24, .at = 2, .value = 0},
        {.name = "more frames than the size", .size = 24, .at = 2, .value = 5},
        {.name = "more frames than allowed", .size = 24, .at = 2, .value = 33},
        {.name = "zero bats", .size = 24, .at = 1, .value = 0},
        {.name = "three bats", .size = 24, .at = 1, .value = 3},
        {.name = "bats of another match", .size = 24, .matchBats = 1},
        {.name = "reader of a match of three", .size = 24, .matchBats = 3},
        {.name = "run past the last frame", .size = 24, .frameAtEnd = true},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> b(good.Bytes.begin(), good.Bytes.begin() + good.Size);
        // Resizing comes before the patch, so a case that changes a byte must keep a size above
        // its index; growing adds zeros.
        b.resize(c.size, 0);
        if (c.at >= 0)
            b[size_t(c.at)] = c.value;
        if (c.frameAtEnd)
            b[4] = 0xFE, b[5] = b[6] = b[7] = 0xFF;
        // The empty case passes a null pointer with size 0, which the reader must refuse without
        // touching it.
        EXPECT_FALSE(DecodeInput(b.empty() ? nullptr : b.data(), c.size, c.matchBats)) << c.name;
    }
    // The last run that fits is taken: frames 0xFFFFFFFB .. 0xFFFFFFFE.
    std::vector<uint8_t> b(good.Bytes.begin(), good.Bytes.begin() + good.Size);
    // First frame plus count is 0xFFFFFFFF here, which still fits in 32 bits.
    b[4] = 0xFB, b[5] = b[6] = b[7] = 0xFF;
    EXPECT_TRUE(DecodeInput(b.data(), good.Size, 2));
}

TEST(RollbackWire, ButtonBitsAreMasked)
{
    // Bits above fire, and an unused header byte, mean nothing.
    TInputBytes e = EncodeInput(Sample(1, 2));
    e.Bytes[3] = 0xFF;
    e.Bytes[16] = 0xFF;
    // With one bat the second frame's buttons are at byte 17. 0xE4 is 11100100 in binary; its low
    // five bits give 4.
    e.Bytes[17] = 0xE4;
    const auto d = DecodeInput(e.Bytes.data(), e.Size, 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Buttons[0][0], 31);
    EXPECT_EQ(d->Buttons[1][0], 4);
    // The writer masks too, and keeps its counts within what decodes.
    TInputMsg m = Sample(1, 1);
    m.Buttons[0][0] = 0xF0;
    m.Count = 200;
    m.Bats = 9;
    const TInputBytes w = EncodeInput(m);
    // 200 frames are cut to the maximum and 9 bats to 2. Decoding below then shows that the header
    // carries the reduced counts too, since it has to agree with the size.
    EXPECT_EQ(w.Size, kInputHeaderSize + kMaxInputFrames * 2);
    const auto back = DecodeInput(w.Bytes.data(), w.Size, 2);
    ASSERT_TRUE(back);
    // 0xF0 loses its top three bits and keeps 0x10.
    EXPECT_EQ(back->Buttons[0][0], 0x10);
}

TEST(RollbackWire, HashMessage)
{
    const auto e = EncodeHash({.Frame = 0x0102, .Hash = 0x1122334455667788ull});
    // Type 17 and three zero bytes, then the 32-bit frame and the 64-bit hash, low byte first.
    const uint8_t expected[] = {17, 0, 0, 0, 0x02, 0x01, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(0, std::memcmp(e.data(), expected, sizeof expected));
    const auto d = DecodeHash(e.data(), kHashMsgSize);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Frame, 0x0102u);
    EXPECT_EQ(d->Hash, 0x1122334455667788ull);
    // Like the input message, the hash is taken at its exact size: a byte less, nothing at all or
    // a byte more is refused.
    EXPECT_FALSE(DecodeHash(e.data(), kHashMsgSize - 1));
    EXPECT_FALSE(DecodeHash(nullptr, 0));
    auto wrong = e;
    // The size stays right, so the type byte alone must cause the refusal.
    wrong[0] = mtRollbackInput;
    EXPECT_FALSE(DecodeHash(wrong.data(), kHashMsgSize));
    std::vector<uint8_t> longer(e.begin(), e.end());
    longer.push_back(0);
    EXPECT_FALSE(DecodeHash(longer.data(), uint32_t(longer.size())));
}

// The hello: its bytes, the version read back as written, and what a
// machine could send in its place refused.
TEST(RollbackWire, HelloMessage)
{
    const auto e = EncodeHello({.Protocol = 1, .Bats = 2, .Seed = 0x0102030405060708ull, .GameVersion = "2.0"});
    // The seed fills bytes 4 to 11, low byte first, and the version text starts at byte 12, closed
    // by a zero. The rest of the version field is not compared.
    const uint8_t head[] = {18, 1, 2, 0, 8, 7, 6, 5, 4, 3, 2, 1, '2', '.', '0', 0};
    EXPECT_EQ(0, std::memcmp(e.data(), head, sizeof head));
    const auto d = DecodeHello(e.data(), kHelloMsgSize);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Seed, 0x0102030405060708ull);
    EXPECT_EQ(d->GameVersion, "2.0");
    EXPECT_EQ(d->Bats, 2);

    struct TCase {
        const char* what;
        // A function rather than an offset and value, because some cases change the length and one
        // overwrites the whole version field.
        std::function<void(std::vector<uint8_t>&)> change;
    } const cases[] = {
        {"short", [](auto& b) { b.pop_back(); }},
        {"long", [](auto& b) { b.push_back(0); }},
        {"another type", [](auto& b) { b[0] = mtRollbackHash; }},
        {"no bats", [](auto& b) { b[2] = 0; }},
        {"three bats", [](auto& b) { b[2] = 3; }},
        {"a version without its end", [](auto& b) { std::fill(b.begin() + 12, b.end(), uint8_t('9')); }},
        {"a control character in the version", [](auto& b) { b[13] = '\n'; }},
    };
    for (const TCase& c : cases) {
        // Each case starts from a fresh copy, so the changes do not add up.
        std::vector<uint8_t> b(e.begin(), e.end());
        c.change(b);
        EXPECT_FALSE(DecodeHello(b.data(), uint32_t(b.size()))) << c.what;
    }
    // Written from a version too long or not printable, it still reads.
    const auto odd = EncodeHello({.GameVersion = std::string(100, 'x') + "\x01"});
    const auto back = DecodeHello(odd.data(), kHelloMsgSize);
    ASSERT_TRUE(back);
    // The text is cut one short of the field to leave room for the closing zero that the reader
    // insists on.
    EXPECT_EQ(back->GameVersion, std::string(kHelloVersionField - 1, 'x'));
    // The discovery tag tells versions apart.
    EXPECT_NE(VersionTag("2.0"), VersionTag("2.1"));
    // The tag depends on the characters and not on where they are stored, so separate copies of
    // one version agree.
    EXPECT_EQ(VersionTag("2.0"), VersionTag(std::string("2.0")));
}

} // namespace
} // namespace rkt2
