/*
 * Checks how a sound bank turns a text list into numbered entries and plays them at random. The
 * line splitting is tested on plain strings; the fixture then opens audio and writes sine files to
 * a folder, where tests put their lists before building banks. Results are read from the bank's
 * entries and from the sample calls on their handles, where 0 marks a silent entry. Tests of the
 * random choice reseed the shared generator and repeat its draws, so the number and order of
 * Random calls matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Random.h"
#include "audio/AudioTestFiles.h"
#include "audio/uSoundBank.h"

namespace rkt2 {
namespace {

using test::TTempFolder;

// --- list file lines ------------------------------------------------------------

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> names;
};

class BankListLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(BankListLines, OneEntryPerLine)
{
    EXPECT_EQ(SplitBankList(GetParam().text), GetParam().names);
}

// A break ends a line rather than separating two: "a.wav\n\n" ends "a.wav" and then an empty line,
// giving two names, while "" has no line to end and gives none. Empty lines are kept because
// dropping one would shift the index of every entry after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, BankListLines,
    ::testing::Values(SplitCase{.name = "Empty", .text = "", .names = {}},
                      SplitCase{.name = "NoFinalBreak", .text = "a.wav\nb.wav", .names = {"a.wav", "b.wav"}},
                      SplitCase{
                          .name = "OneFinalBreakAddsNothing", .text = "a.wav\nb.wav\n", .names = {"a.wav", "b.wav"}},
                      SplitCase{.name = "TwoFinalBreaksAddASilentEntry", .text = "a.wav\n\n", .names = {"a.wav", ""}},
                      SplitCase{.name = "BlankLineInside", .text = "a.wav\n\nb.wav", .names = {"a.wav", "", "b.wav"}},
                      SplitCase{.name = "OnlyABreak", .text = "\n", .names = {""}},
                      SplitCase{.name = "WindowsLineEnds", .text = "a.wav\r\nb.wav\r\n", .names = {"a.wav", "b.wav"}},
                      SplitCase{.name = "WindowsFolders", .text = "hits\\a.wav", .names = {"hits/a.wav"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- banks on the dummy device -----------------------------------------------------

class SoundBankTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(AudioInit(44100));
        // Long enough to still sound right after a play.
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            test::WriteWav(dir / name, 44100, 1, test::Sine(44100, 1000.0, 1.0));
    }
    // Banks are locals of the test bodies, so they are gone before audio closes here; the folder,
    // a member, outlives both.
    void TearDown() override { AudioFree(); }
    TTempFolder dir{"audio"};
};

TEST_F(SoundBankTest, EveryLineIsAnEntryAndMissingSamplesAreSilent)
{
    // The case differs on purpose, here in "B.WAV" and below in "Hit.SB": both must still find the
    // files written in lower case.
    test::WriteText(dir / "hit.sb", "a.wav\nB.WAV\nmissing.wav\n\n");
    TSoundBank bank(dir.Dir(), "Hit.SB");
    ASSERT_EQ(bank.Count(), 4);
    EXPECT_NE(bank.Entry(0).Handle(), 0u);
    EXPECT_NE(bank.Entry(1).Handle(), 0u);
    EXPECT_EQ(bank.Entry(2).Handle(), 0u);
    EXPECT_EQ(bank.Entry(3).Handle(), 0u); // the blank line names the folder itself
    EXPECT_EQ(bank.Entry(0).Info.NativeRate, 44100);
    EXPECT_EQ(bank.Chance, 100);
    bank.Play(2); // silent entries and indexes out of range do nothing
    bank.Play(4);
    bank.Play(-1);
}

TEST_F(SoundBankTest, MissingListOrFolderGivesAnEmptyBank)
{
    // The first folder exists but holds no such list; the second does not exist at all.
    for (const std::string& folder : {dir.Dir(), dir / "nowhere/"}) {
        TSoundBank bank(folder, "border.sb");
        EXPECT_EQ(bank.Count(), 0);
        // An empty bank draws nothing from the generator: a seeded match goes
        // on with the same draws whether a court has the sound or not.
        RandSeed(5);
        EXPECT_EQ(bank.PlayRandom(), -1);
        bank.SetPan(50);
        bank.SetFrequency(48000);
        EXPECT_EQ(bank.Count(), 0);
        // Had any call above drawn a number, this would be the second draw after the seed and
        // would differ from the first draw taken again below.
        const int32_t next = Random(1000000);
        RandSeed(5);
        EXPECT_EQ(next, Random(1000000));
    }
}

// A list of 100 000 lines (and one without any line break at all) loads in
// bounded time and memory: only the first kMaxBankEntries lines count.
TEST_F(SoundBankTest, HugeListIsCutAtTheEntryBound)
{
    std::string many;
    // Even lines are blank and odd ones name a sample, so entry 0 must be silent and entry 1
    // loaded if the order is kept.
    for (int i = 0; i < 100000; ++i)
        many += (i % 2 ? "a.wav\n" : "\n");
    test::WriteText(dir / "many.sb", many);
    test::WriteText(dir / "long.sb", std::string(3 * 1024 * 1024, 'x'));

    TSoundBank bank(dir.Dir(), "many.sb");
    EXPECT_EQ(bank.Count(), kMaxBankEntries);
    EXPECT_EQ(bank.Entry(0).Handle(), 0u);
    EXPECT_NE(bank.Entry(1).Handle(), 0u);
    TSoundBank longLine(dir.Dir(), "long.sb");
    EXPECT_EQ(longLine.Count(), 1);
    EXPECT_EQ(longLine.Entry(0).Handle(), 0u);
}

TEST_F(SoundBankTest, PlayRandomPlaysEachSampleAboutEvenly)
{
    test::WriteText(dir / "score.sb", "a.wav\nb.wav\nc.wav\n");
    TSoundBank bank(dir.Dir(), "score.sb");
    ASSERT_EQ(bank.Count(), 3);
    // A fixed seed gives the same counts on every run, so the tolerance below cannot fail by
    // chance.
    RandSeed(12345);
    int counts[3] = {0, 0, 0};
    constexpr int kPlays = 3000;
    for (int i = 0; i < kPlays; ++i) {
        const int32_t index = bank.PlayRandom();
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 3);
        ++counts[index];
        ASSERT_TRUE(SampleIsPlaying(bank.Entry(index).Handle()));
    }
    // Each count must lie within 300 of 1000.
    for (int c : counts)
        EXPECT_NEAR(c, kPlays / 3, kPlays / 10);
}

// Deliberate: the chance is drawn even at 100 %, then the index, so a seeded
// match makes the same draws whatever its banks hold.
TEST_F(SoundBankTest, PlayRandomDrawsChanceThenIndex)
{
    test::WriteText(dir / "hit.sb", "a.wav\nb.wav\nc.wav");
    TSoundBank bank(dir.Dir(), "hit.sb");
    RandSeed(99);
    const int32_t played = bank.PlayRandom();

    // Repeats by hand the draws PlayRandom should have made; drawing the index first would hand it
    // the value meant for the chance.
    RandSeed(99);
    const int32_t chance = Random(100);
    const int32_t index = Random(3);
    EXPECT_EQ(played, index);

    // The chance draw decides: it plays only below Chance.
    bank.Chance = chance;
    RandSeed(99);
    EXPECT_EQ(bank.PlayRandom(), -1);
    // The smallest chance that still plays: if the draw was 42, a Chance of 42 gives -1 and 43
    // plays.
    bank.Chance = chance + 1;
    RandSeed(99);
    EXPECT_EQ(bank.PlayRandom(), index);
    // No reseeding needed, as no draw is below 0.
    bank.Chance = 0;
    EXPECT_EQ(bank.PlayRandom(), -1);
}

TEST_F(SoundBankTest, PanAndRateStayForLaterPlays)
{
    test::WriteText(dir / "border.sb", "a.wav\nb.wav\n");
    TSoundBank bank(dir.Dir(), "border.sb");
    bank.SetPan(50);
    bank.SetFrequency(2 * AudioMixRate());
    for (int i = 0; i < 10; ++i) {
        const int32_t index = bank.PlayRandom();
        ASSERT_GE(index, 0);
        const TAudioHandle h = bank.Entry(index).Handle();
        TSampleInfo info;
        ASSERT_TRUE(SampleGetInfo(h, info));
        EXPECT_EQ(info.Pan, 50);
        EXPECT_EQ(info.Rate, 2 * AudioMixRate());
        EXPECT_EQ(bank.Entry(index).Info.Pan, 50);
        // Double rate: half of the one-second sample reaches the mixer.
        EXPECT_NEAR(double(SampleLastPlayedPcm(h).size() / 4), AudioMixRate() / 2.0, 64.0);
    }
    // No play follows, so the new pan must reach the loaded samples at once, not at the next play.
    bank.SetPan(-20);
    TSampleInfo info;
    ASSERT_TRUE(SampleGetInfo(bank.Entry(1).Handle(), info));
    EXPECT_EQ(info.Pan, -20);
    EXPECT_EQ(info.Rate, 2 * AudioMixRate()); // a pan change keeps the rate
}

TEST_F(SoundBankTest, ListOwnsBanksAndFreesTheirSamples)
{
    test::WriteText(dir / "lefthit.sb", "a.wav\n");
    test::WriteText(dir / "Righthit.sb", "b.wav\n");
    // Kept outside the block because the bank pointers die with the list, while the handle's
    // number can still be queried.
    TAudioHandle left = 0;
    {
        TSoundBankList banks;
        TSoundBank* l = banks.AddBank(dir.Dir(), "lefthit.sb");
        TSoundBank* r = banks.AddBank(dir.Dir(), "Righthit.sb");
        // No such list was written, yet the bank is still added and returned, so callers get a
        // usable pointer and the count is 3.
        TSoundBank* none = banks.AddBank(dir.Dir(), "Ace.sb");
        EXPECT_EQ(banks.Count(), 3);
        EXPECT_EQ(none->Count(), 0);
        left = l->Entry(0).Handle();
        ASSERT_NE(left, 0u);
        ASSERT_GE(r->PlayRandom(), 0);
        ASSERT_GE(l->PlayRandom(), 0);
        // The sample is still sounding when the list goes out of scope, so freeing has to cope
        // with a playing sample.
        EXPECT_TRUE(SampleIsPlaying(left));
    }
    TSampleInfo info;
    EXPECT_FALSE(SampleGetInfo(left, info)); // freed with its bank
    EXPECT_FALSE(SampleIsPlaying(left));
}

// Uses no fixture, since SetUp would open audio.
TEST(SoundBankSilent, WithoutAudioEntriesExistButStaySilent)
{
    ASSERT_FALSE(AudioActive());
    TTempFolder dir{"audio"};
    test::WriteWav(dir / "a.wav", 44100, 1, test::Sine(44100, 1000.0, 0.1));
    // The same file named twice makes two entries; duplicates are not merged.
    test::WriteText(dir / "hit.sb", "a.wav\na.wav\n");
    TSoundBank bank(dir.Dir(), "hit.sb");
    ASSERT_EQ(bank.Count(), 2);
    EXPECT_EQ(bank.Entry(0).Handle(), 0u);
    bank.SetPan(30);
    bank.SetFrequency(50000);
    // The pan is kept in the entry even though there is no sample to apply it to.
    EXPECT_EQ(bank.Entry(0).Info.Pan, 30);
    // An index comes back although nothing sounds: only an empty bank or a failed chance draw
    // gives -1.
    EXPECT_GE(bank.PlayRandom(), 0);
}

} // namespace
} // namespace rkt2
