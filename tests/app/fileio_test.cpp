// The file unit: bounded reads of regular files and their refusals, the line
// split, the descriptor holder, the atomic write; and the byte codec.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/ByteCodec.h"
#include "app/FileIo.h"
#include "support/FileText.h"
#include "support/TempFolder.h"

namespace rkt2 {
namespace {

namespace fs = std::filesystem;

using test::ReadFile;
using test::WriteFile;

// ---------------------------------------------------------------------------
// Bounded reads

// Every row reads "what" from a folder holding: "ten" (10 bytes),
// "empty", "sub/" (a folder), "pipe" (a FIFO without a writer), links to each.
struct TReadCase {
    // Becomes the last part of the test's name, so gtest needs it unique and made of letters,
    // digits or underscores.
    const char* name;
    const char* what;
    // Most bytes the read may return; a file of exactly this size still passes.
    size_t bound;
    // Decides what happens to a longer file: Refuse gives nothing, TakeHead gives the first bytes
    // up to the bound.
    TOverBound over;
    TReadRefusal refusal;
    const char* content; // what is read when not refused
};

// The rows run under the suite name Files/BoundedRead, apart from the plain BoundedRead tests
// further down.
class BoundedRead : public ::testing::TestWithParam<TReadCase> {};

TEST_P(BoundedRead, GivesTheFileOrSaysWhyNot)
{
    const TReadCase& c = GetParam();
    test::TTempFolder dir{"fileio"};
    WriteFile(dir / "ten", "0123456789");
    WriteFile(dir / "empty", "");
    fs::create_directory(dir / "sub");
    // Nothing ever opens this pipe for writing, so a blocking open for reading would hang the
    // test.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_symlink("ten", dir / "to-ten");
    fs::create_symlink("sub", dir / "to-sub");
    fs::create_symlink("pipe", dir / "to-pipe");
    // /dev/zero never ends, so it has to be refused for its kind and not for its size.
    fs::create_symlink("/dev/zero", dir / "to-zero");
    fs::create_symlink("nowhere", dir / "broken");

    // The text and the byte overload must agree on each row.
    for (const bool asText : {false, true}) {
        // Both outputs start with an 'x', so a refused read that left its output alone would show
        // up below.
        std::vector<uint8_t> bytes{'x'};
        std::string text = "x";
        const TReadResult r = asText ? ReadRegularFile(dir / c.what, c.bound, text, c.over)
                                     : ReadRegularFile(dir / c.what, c.bound, bytes, c.over);
        EXPECT_EQ(r.Refusal, c.refusal) << (asText ? "text" : "bytes");
        EXPECT_EQ(bool(r), c.refusal == TReadRefusal::None);
        const std::string got = asText ? text : std::string(bytes.begin(), bytes.end());
        EXPECT_EQ(got, c.refusal == TReadRefusal::None ? c.content : "") << (asText ? "text" : "bytes");
        // A missing file and a link to nowhere look the same here: opening follows the link, and
        // both end in ENOENT.
        if (c.refusal == TReadRefusal::CannotOpen) {
            EXPECT_EQ(r.Errno, ENOENT);
        }
        // The reported size is the whole file's 10 bytes, not the bound of 9.
        if (c.refusal == TReadRefusal::TooLarge) {
            EXPECT_EQ(r.FileSize, 10u);
        }
    }
}

// The rows around the bound use the same 10-byte file: a bound of 10 gives it whole, and 9 either
// refuses it or gives "012345678", depending on the mode. A bound of 0 is valid too and still
// accepts an empty file.
INSTANTIATE_TEST_SUITE_P(
    Files, BoundedRead,
    ::testing::Values(TReadCase{"Whole", "ten", 100, TOverBound::Refuse, TReadRefusal::None, "0123456789"},
                      TReadCase{"ExactlyTheBound", "ten", 10, TOverBound::Refuse, TReadRefusal::None, "0123456789"},
                      TReadCase{"OneByteOver", "ten", 9, TOverBound::Refuse, TReadRefusal::TooLarge, ""},
                      TReadCase{"OneByteOverTakesTheHead", "ten", 9, TOverBound::TakeHead, TReadRefusal::None,
                                "012345678"},
                      TReadCase{"ZeroBoundTakesNothing", "ten", 0, TOverBound::TakeHead, TReadRefusal::None, ""},
                      TReadCase{"Empty", "empty", 10, TOverBound::Refuse, TReadRefusal::None, ""},
                      TReadCase{"EmptyAtAZeroBound", "empty", 0, TOverBound::Refuse, TReadRefusal::None, ""},
                      TReadCase{"Missing", "missing", 10, TOverBound::Refuse, TReadRefusal::CannotOpen, ""},
                      TReadCase{"BrokenLink", "broken", 10, TOverBound::Refuse, TReadRefusal::CannotOpen, ""},
                      TReadCase{"Folder", "sub", 10, TOverBound::Refuse, TReadRefusal::NotRegular, ""},
                      TReadCase{"LinkToAFolder", "to-sub", 10, TOverBound::Refuse, TReadRefusal::NotRegular, ""},
                      // Opening a FIFO without a writer must not wait for one.
                      TReadCase{"Fifo", "pipe", 10, TOverBound::TakeHead, TReadRefusal::NotRegular, ""},
                      TReadCase{"LinkToAFifo", "to-pipe", 10, TOverBound::TakeHead, TReadRefusal::NotRegular, ""},
                      TReadCase{"LinkToADevice", "to-zero", 10, TOverBound::TakeHead, TReadRefusal::NotRegular, ""},
                      TReadCase{"LinkToAFile", "to-ten", 100, TOverBound::Refuse, TReadRefusal::None, "0123456789"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoundedRead, AFileLongerThanItsSizeSaysStillStopsAtTheBound)
{
    // The kernel's status files say they are empty and hold hundreds of
    // bytes: the size check passes, and the read must still stop at the bound.
    std::string text;
    // FileSize repeats what the file system claims, here 0, while the text holds the 16 bytes
    // really read.
    const TReadResult r = ReadRegularFile("/proc/self/status", 16, text);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.FileSize, 0u);
    EXPECT_EQ(text.size(), 16u);
    EXPECT_EQ(text.substr(0, 5), "Name:");
    // Unbounded, it is read whole, past any first guess of its size.
    ASSERT_TRUE(ReadRegularFile("/proc/self/status", SIZE_MAX, text));
    EXPECT_GT(text.size(), 200u);
    // The Pid line lies beyond the 16 bytes of the first read, so finding it shows that the later
    // part arrived as well.
    EXPECT_NE(text.find("\nPid:"), std::string::npos);
}

TEST(BoundedRead, AFailingReadIsAReadErrorAndGivesNothing)
{
    // A process's own memory file opens as a regular file and refuses a read
    // at offset 0 (nothing is mapped there).
    std::vector<uint8_t> bytes{1, 2, 3};
    // The open and the check for a regular file both pass here, so the failure comes from the read
    // itself. The three seeded bytes must be gone afterwards.
    const TReadResult r = ReadRegularFile("/proc/self/mem", 64, bytes);
    EXPECT_EQ(r.Refusal, TReadRefusal::ReadError);
    EXPECT_EQ(r.Errno, EIO);
    EXPECT_TRUE(bytes.empty());
}

TEST(BoundedRead, LeavesNoDescriptorOpen)
{
    test::TTempFolder dir{"fileio"};
    WriteFile(dir / "ten", "0123456789");
    fs::create_directory(dir / "sub");
    // Listing /proc/self/fd opens a descriptor of its own. It is counted in both calls, so it
    // cancels out in the comparison.
    const auto openCount = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    const auto before = openCount();
    std::string text;
    // Each round takes three ways out: a full read, a file over the bound and a folder. A leak in
    // one of them would add 50 descriptors.
    for (int i = 0; i < 50; ++i) {
        ReadRegularFile(dir / "ten", 100, text);
        ReadRegularFile(dir / "ten", 5, text);
        ReadRegularFile(dir / "sub", 100, text);
    }
    EXPECT_EQ(openCount(), before);
}

// ---------------------------------------------------------------------------
// Lines

struct TLinesCase {
    const char* text;
    std::vector<std::string> lines;
};

// A break ends a line and does not start another, so "a\n" is one line and "a\n\n" is two, the
// second empty. Empty text has no lines at all.
TEST(SplitLines, Table)
{
    const TLinesCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"\n", {""}},
        {"\r\n", {""}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\r\n", {"a", "b"}},
        {"a\r\r\nb", {"a\r", "b"}}, // only the one CR before the break goes
        {"a\rb\n", {"a\rb"}},       // a lone CR is no line break
        {"a\n\r\nb\n", {"a", "", "b"}},
        {"x\r", {"x"}}, // a last line's CR goes as well
    };
    for (const TLinesCase& c : cases) {
        // The pieces are copied into std::string so that they compare with the expected list.
        const auto got = SplitLines(c.text);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.lines) << '"' << c.text << '"';
    }
}

TEST(SplitLines, StopsAtTheLineBound)
{
    // Four lines with a bound of 2 give the first two; the rest is dropped, not joined to the last
    // one. A bound of 0 gives none.
    const auto got = SplitLines("a\nb\nc\nd\n", 2);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(SplitLines("a\nb", 0).empty());
}

// ---------------------------------------------------------------------------
// The descriptor holder

bool IsOpen(int fd)
{
    // F_GETFD changes nothing and fails on a number that is not open, which makes it a harmless
    // probe.
    return fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesWhenItGoesAndNotWhenReleased)
{
    int fd = -1;
    {
        const TUniqueFd f{open("/dev/null", O_RDONLY | O_CLOEXEC)};
        fd = f.get();
        ASSERT_TRUE(f.valid());
        EXPECT_TRUE(IsOpen(fd));
    }
    // Has to be asked before the next open, which may be given the same number again.
    EXPECT_FALSE(IsOpen(fd));

    TUniqueFd a{open("/dev/null", O_RDONLY | O_CLOEXEC)};
    fd = a.get();
    // Ownership moves with the number: b now holds fd, and a has nothing left to close.
    TUniqueFd b{std::move(a)};
    EXPECT_FALSE(a.valid()); // NOLINT(bugprone-use-after-move): moved-from is empty by contract
    EXPECT_EQ(b.get(), fd);
    // After release the number belongs to the test, so the reset that follows must not close it.
    const int kept = b.release();
    EXPECT_FALSE(b.valid());
    b.reset();
    EXPECT_TRUE(IsOpen(kept));
    // Opened while kept is still open, so the two numbers differ and the checks below can tell
    // them apart.
    TUniqueFd c{open("/dev/null", O_RDONLY | O_CLOEXEC)};
    const int replaced = c.get();
    // Assigning closes what c held before and takes over kept.
    c = TUniqueFd{kept};
    EXPECT_FALSE(IsOpen(replaced));
    EXPECT_TRUE(IsOpen(kept));
    // close reports whether it worked and empties the holder, so the second call below has nothing
    // to do.
    EXPECT_TRUE(c.close());
    EXPECT_FALSE(IsOpen(kept));
    EXPECT_TRUE(c.close()); // nothing held: nothing to fail
}

// ---------------------------------------------------------------------------
// Atomic writes (the profile writer's tests in settings_test.cpp save through it too)

TEST(WriteFileAtomically, WritesANewFileAndRefusesWhatIsNoFile)
{
    test::TTempFolder dir{"fileio"};
    // The length is given because a string_view made from the literal alone would stop at the zero
    // byte and hold just "a".
    WriteFileAtomically(dir / "new.bin", std::string_view("a\0b", 3));
    EXPECT_EQ(ReadFile(dir / "new.bin"), std::string("a\0b", 3));
    struct stat st {};
    ASSERT_EQ(stat((dir / "new.bin").c_str(), &st), 0);
    // The finished file must have mode 0644, whatever mode a temporary file had on the way.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    fs::create_directory(dir / "sub");
    // Three names that cannot be written: a folder, a file in a folder that does not exist, and an
    // empty name.
    for (const std::string& name : {dir / "sub", dir / "no-folder/x.bin", std::string()}) {
        try {
            WriteFileAtomically(name, "x");
            // Reached only when nothing was thrown; ADD_FAILURE records it and the loop goes on to
            // the next name.
            ADD_FAILURE() << "no error for \"" << name << '"';
        } catch (const EFileWriteError& e) {
            // The name is in the message as given, so for the empty one the text ends right after
            // "to ".
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + name);
        }
    }
}

// A save killed with kill -9 leaves its temporary file (".Settings.ini." and
// six letters or digits); the next save of that file removes such leftovers,
// but only its own, only regular files, and only ones that have not changed
// for a minute (a younger one may be another game's save in progress).
TEST(WriteFileAtomically, RemovesTheTemporaryFilesThatKilledSavesOfItsFileLeft)
{
    enum TKind { File, Folder, Link };
    struct TCase {
        const char* name;
        TKind kind;
        int ageSeconds; // since its last change
        bool removed;
    };
    // Past the first three rows, each name breaks one condition: too young, another file's name,
    // five or seven characters instead of six, a hyphen among them, no leading dot, '~' for the
    // second dot, a folder, a link. The ages of 120 and 5 seconds lie on either side of the
    // one-minute limit.
    const TCase cases[] = {
        {".Settings.ini.AbC123", File, 3600, true},
        {".Settings.ini.zzzzzz", File, 120, true},
        {".Settings.ini.XXXXXX", File, 86400, true},
        {".Settings.ini.Q1w2E3", File, 5, false}, // written this very moment
        {".Other.ini.AbC123", File, 3600, false}, // another file's
        {".Settings.ini.AbC12", File, 3600, false},
        {".Settings.ini.AbC1234", File, 3600, false},
        {".Settings.ini.AbC-23", File, 3600, false},
        {"Settings.ini.AbC123", File, 3600, false},
        {".Settings.ini~AbC123", File, 3600, false},
        {".Settings.ini.Dir123", Folder, 3600, false},
        {".Settings.ini.Lnk123", Link, 3600, false},
    };
    test::TTempFolder dir{"settings"};
    // Holds the link's target outside the folder being saved to, so a cleanup that followed the
    // link would be noticed there.
    test::TTempFolder elsewhere{"settings"};
    // Taken once, so the ages in the table count from the same moment.
    const auto now = fs::file_time_type::clock::now();
    for (const TCase& c : cases) {
        const std::string path = dir / c.name;
        switch (c.kind) {
        case File:
            WriteFile(path, "left behind");
            break;
        case Folder:
            fs::create_directory(path);
            break;
        case Link:
            WriteFile(elsewhere / c.name, "a file of its own");
            fs::last_write_time(elsewhere / c.name, now - std::chrono::seconds(c.ageSeconds));
            fs::create_symlink(elsewhere / c.name, path);
            break;
        }
        // last_write_time follows links, and the link's target was given its age above.
        if (c.kind != Link)
            fs::last_write_time(path, now - std::chrono::seconds(c.ageSeconds));
    }
    WriteFile(dir / "Settings.ini", "[A]\nk=1\n");
    // The save under test: it has to replace the content and clear the leftovers in one call.
    WriteFileAtomically(dir / "Settings.ini", "[A]\nk=2\n");
    EXPECT_EQ(ReadFile(dir / "Settings.ini"), "[A]\nk=2\n");
    // symlink_status looks at the link itself; plain exists would follow it and answer for the
    // target.
    for (const TCase& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed) << c.name;
    EXPECT_EQ(ReadFile(elsewhere / ".Settings.ini.Lnk123"), "a file of its own");
}

// ---------------------------------------------------------------------------
// The byte codec

TEST(ByteCodec, FixedWidthIntegersHaveTheirByteOrder)
{
    // Eight different bytes, so a swapped or skipped one changes the result. Read low byte first,
    // 01 23 gives 0x2301; high byte first, 0x0123.
    const uint8_t bytes[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(bytes::GetLE16(bytes), 0x2301u);
    EXPECT_EQ(bytes::GetLE32(bytes), 0x67452301u);
    EXPECT_EQ(bytes::GetLE64(bytes), 0xEFCDAB8967452301ull);
    EXPECT_EQ(bytes::GetBE16(bytes), 0x0123u);
    EXPECT_EQ(bytes::GetBE32(bytes), 0x01234567u);

    uint8_t out[8] = {};
    bytes::PutLE64(out, 0xEFCDAB8967452301ull);
    EXPECT_EQ(std::memcmp(out, bytes, 8), 0);
    // Cleared again so that the two shorter writes can be told from what PutLE64 left behind.
    std::fill(std::begin(out), std::end(out), 0);
    bytes::PutLE32(out, 0x67452301u);
    // Writes 89 AB at offsets 4 and 5, which continues the pattern; offset 6 must stay 0.
    bytes::PutLE16(out + 4, 0xAB89u);
    EXPECT_EQ(std::memcmp(out, bytes, 6), 0);
    EXPECT_EQ(out[6], 0);
    bytes::PutBE32(out, 0x01234567u);
    EXPECT_EQ(std::memcmp(out, bytes, 4), 0);

    std::vector<uint8_t> grown;
    bytes::AppendLE16(grown, 0x2301u);
    // Appended low byte first as 45 67 89 AB, right behind the 01 23 of the 16-bit value.
    bytes::AppendLE32(grown, 0xAB896745u);
    EXPECT_EQ(grown, std::vector<uint8_t>(bytes, bytes + 6));
    grown.clear();
    bytes::AppendLE64(grown, 0xEFCDAB8967452301ull);
    EXPECT_EQ(grown, std::vector<uint8_t>(bytes, bytes + 8));
    grown.clear();
    bytes::AppendF32(grown, -1.5f); // 0xBFC00000
    EXPECT_EQ(grown, (std::vector<uint8_t>{0x00, 0x00, 0xC0, 0xBF}));
}

struct TVarintCase {
    uint32_t value;
    std::vector<uint8_t> bytes;
};

// Each byte carries seven bits, lowest group first, and its top bit says that more follow. 300 is
// 2 * 128 + 44, so 44 with the top bit set gives 0xAC, then 0x02. The rows sit where the length
// grows: 127 takes one byte and 128 two, 16383 two and 16384 three.
TEST(ByteCodec, VarintsAtTheirBoundaries)
{
    const TVarintCase cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {300, {0xAC, 0x02}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x80, 0x80, 0x01}},
        {(1u << 28) - 1, {0xFF, 0xFF, 0xFF, 0x7F}},
        {1u << 28, {0x80, 0x80, 0x80, 0x80, 0x01}},
        {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const TVarintCase& c : cases) {
        std::vector<uint8_t> out{0xAA}; // appended after what is there
        bytes::AppendVarint(out, c.value);
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 1, out.end()), c.bytes) << c.value;
        // Starts behind the 0xAA, so reading from a position other than 0 is covered too.
        size_t pos = 1;
        // A value that no row uses, so a GetVarint that left it untouched would fail.
        uint32_t v = 12345;
        EXPECT_EQ(bytes::GetVarint(out, pos, v), bytes::TGet::Ok) << c.value;
        EXPECT_EQ(v, c.value);
        // pos must end just behind the number, where a next read would start.
        EXPECT_EQ(pos, out.size());
    }
}

struct TBadVarintCase {
    std::vector<uint8_t> bytes;
    bytes::TGet result;
};

// Five bytes offer 35 bits for a 32-bit value, so the fifth may use just its low four: 0x0F
// passes, while 0x10 would set bit 32. Bytes that stop while the top bit still promises more are
// Truncated.
TEST(ByteCodec, BrokenVarintsAreRefused)
{
    const TBadVarintCase cases[] = {
        {{}, bytes::TGet::Truncated},
        {{0x80}, bytes::TGet::Truncated},
        {{0xFF, 0xFF, 0xFF, 0xFF}, bytes::TGet::Truncated},
        {{0x80, 0x80, 0x80, 0x80, 0x10}, bytes::TGet::TooLarge}, // bit 32
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, bytes::TGet::TooLarge},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, bytes::TGet::TooLarge}, // a sixth byte
    };
    for (const TBadVarintCase& c : cases) {
        size_t pos = 0;
        // Preset to 7 to show that a refused read sets the value to 0.
        uint32_t v = 7;
        EXPECT_EQ(bytes::GetVarint(c.bytes, pos, v), c.result) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(v, 0u);
    }
}

TEST(ByteCodec, ReaderChecksWhatIsLeftBeforeEachRead)
{
    // Eleven bytes, read in order: one for U8, two for U16, two for Take, four for the float and
    // two for the varint.
    const std::vector<uint8_t> b = {0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00, 0xC0, 0xBF, 0x96, 0x01};
    bytes::TByteReader r(b);
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    // Not 0, so the check after the refused read proves that the value was cleared.
    uint64_t u64 = 9;
    float f = 0;
    EXPECT_TRUE(r.U8(u8));
    EXPECT_EQ(u8, 0x01);
    EXPECT_TRUE(r.U16(u16));
    EXPECT_EQ(u16, 0x0302);
    EXPECT_EQ(r.Left(), 8u);
    const auto two = r.Take(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], 0x04);
    EXPECT_FALSE(r.U64(u64)); // 8 wanted, 6 left: nothing taken
    EXPECT_EQ(u64, 0u);
    EXPECT_EQ(r.Left(), 6u);
    // Asking for 7 of the 6 bytes left gives an empty span, not a short one, and the position
    // stays.
    EXPECT_TRUE(r.Take(7).empty());
    EXPECT_EQ(r.Left(), 6u);
    EXPECT_TRUE(r.F32(f));
    EXPECT_EQ(f, -1.5f);
    // 0x96 0x01 is 22 + 1 * 128 = 150, and it uses up the last two bytes.
    EXPECT_TRUE(r.Varint(u32) == bytes::TGet::Ok);
    EXPECT_EQ(u32, 150u);
    EXPECT_EQ(r.Left(), 0u);
    // At the end each kind of read fails in its own way: false, an empty span, and Truncated.
    EXPECT_FALSE(r.U8(u8));
    EXPECT_TRUE(r.Take(1).empty());
    EXPECT_TRUE(r.Varint(u32) == bytes::TGet::Truncated);
}

} // namespace
} // namespace rkt2
