#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include <SDL.h>

#include "GfxTestFiles.h"
#include "gfx/Surfaces.h"
#include "support/DisplayFixture.h"

namespace rkt2 {
namespace {

using test::ColorDistance;
using test::ReadPixel;

// Left half red, right half blue; easy to recognise stretched or not.
uint32_t Halves(int x, int w)
{
    return x < w / 2 ? 0xFF0000u : 0x0000FFu;
}

class PictureTest : public test::DisplayTest, public ::testing::WithParamInterface<int32_t> {
  protected:
    int32_t Bits() const override { return GetParam(); }
    test::TTempFolder dir{"gfx"};
};

struct TFileCase {
    const char* name; // file name as written on disk
    bool jpeg;
};

TEST_P(PictureTest, LoadsBothKindsInAnyCase)
{
    for (const TFileCase& c : {TFileCase{"plain.bmp", false}, TFileCase{"CAPS.BMP", false},
                               TFileCase{"plain.jpg", true}, TFileCase{"Caps.JPG", true}}) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / c.name;
        auto pixel = [](int x, int) { return Halves(x, 64); };
        ASSERT_TRUE(c.jpeg ? test::WriteJpeg(file, 64, 32, pixel) : test::WriteBmp(file, 64, 32, pixel));
        TSurface s;
        ASSERT_TRUE(LoadPicture(s, file));
        ASSERT_TRUE(s);
        EXPECT_EQ(s.get()->w, 64);
        EXPECT_EQ(s.get()->h, 32);
        EXPECT_EQ(s.get()->format->format, BackBuffer->format->format);
        EXPECT_LE(ColorDistance(ReadPixel(s.get(), 5, 5), 0xFF0000), 12);
        EXPECT_LE(ColorDistance(ReadPixel(s.get(), 60, 20), 0x0000FF), 12);
    }
}

TEST_P(PictureTest, NameIsMatchedWithoutRegardToCase)
{
    ASSERT_TRUE(test::WriteBmp(dir / "Court.bmp", 8, 8, [](int, int) { return 0x00FF00u; }));
    TSurface s;
    EXPECT_TRUE(LoadPicture(s, dir / "cOURT.Bmp"));
    EXPECT_TRUE(s);
}

TEST_P(PictureTest, OtherExtensionsAreNotLoaded)
{
    // Real JPEG content: the refusal is by the name alone.
    for (const char* name : {"a.jpeg", "a.png", "a.JPEG", "a", "a.gif"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(test::WriteJpeg(dir / name, 8, 8, [](int, int) { return 0xFFFFFFu; }));
        TSurface s;
        EXPECT_FALSE(LoadPicture(s, dir / name));
        EXPECT_FALSE(s);
    }
}

TEST_P(PictureTest, StretchesIntoAnExistingSurface)
{
    for (bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg ? "jpg" : "bmp");
        const std::string file = dir / (jpeg ? "small.jpg" : "small.bmp");
        auto pixel = [](int x, int) { return Halves(x, 320); };
        ASSERT_TRUE(jpeg ? test::WriteJpeg(file, 320, 240, pixel) : test::WriteBmp(file, 320, 240, pixel));
        TSurface s;
        ASSERT_TRUE(CreateSurface(s, 640, 480));
        FillSurface(s, 0x00FF00);
        EXPECT_FALSE(LoadPicture(s, file)); // loaded, but the answer is false
        EXPECT_EQ(s.get()->w, 640);
        // Every corner and both sides of the seam are picture, no green left.
        for (auto [x, y, color] : {std::tuple{0, 0, 0xFF0000u},
                                   {310, 479, 0xFF0000u},
                                   {330, 0, 0x0000FFu},
                                   {639, 479, 0x0000FFu},
                                   {639, 0, 0x0000FFu},
                                   {0, 479, 0xFF0000u}})
            EXPECT_LE(ColorDistance(ReadPixel(s.get(), x, y), color), 12) << x << "," << y;
    }
}

// A damaged file raises EPictureError naming the file and leaves s alone.
struct TBadFile {
    const char* name;
    const char* file;
    // Writes the damaged file from a good one of `good` bytes.
    std::vector<char> (*damage)(std::vector<char> good);
};

TEST_P(PictureTest, DamagedFilesRaiseAndLeaveTheSurface)
{
    const TBadFile cases[] = {
        {"missing bmp", "missing.bmp", nullptr},
        {"missing jpg", "missing.jpg", nullptr},
        {"empty jpg", "empty.jpg", [](std::vector<char>) { return std::vector<char>{}; }},
        {"empty bmp", "empty.bmp", [](std::vector<char>) { return std::vector<char>{}; }},
        {"truncated jpg", "cut.jpg",
         [](std::vector<char> g) { return std::vector<char>(g.begin(), g.begin() + long(g.size() / 2)); }},
        {"truncated bmp", "cut.bmp",
         [](std::vector<char> g) { return std::vector<char>(g.begin(), g.begin() + long(g.size() / 2)); }},
        {"garbage jpg", "noise.jpg",
         [](std::vector<char> g) {
             for (size_t i = 0; i < g.size(); ++i)
                 g[i] = char(i * 131 + 7);
             return g;
         }},
        {"corrupt jpg body", "body.jpg",
         [](std::vector<char> g) {
             // Keep the headers, overwrite the middle of the entropy data with marker bytes.
             for (size_t i = g.size() / 2; i < g.size() / 2 + 64; ++i)
                 g[i] = char(0xFF);
             return g;
         }},
        {"huge bmp header", "huge.bmp",
         [](std::vector<char> g) {
             g[18] = g[19] = g[20] = 0x00, g[21] = 0x01; // width 16777216
             return g;
         }},
        {"huge jpg header", "huge.jpg",
         [](std::vector<char> g) {
             // The SOF0 marker holds height and width after 5 bytes.
             for (size_t i = 0; i + 8 < g.size(); ++i)
                 if (uint8_t(g[i]) == 0xFF && uint8_t(g[i + 1]) == 0xC0) {
                     g[i + 5] = char(0x7F), g[i + 6] = char(0xFF);
                     break;
                 }
             return g;
         }},
    };
    for (const TBadFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / c.file;
        if (c.damage) {
            const std::string good = dir / (std::string("good_") + c.file);
            const bool jpeg = std::string(c.file).ends_with(".jpg");
            auto pixel = [](int x, int y) { return uint32_t(x * 2) << 16 | uint32_t(y * 3) << 8 | 0x40u; };
            ASSERT_TRUE(jpeg ? test::WriteJpeg(good, 100, 80, pixel) : test::WriteBmp(good, 100, 80, pixel));
            test::WriteBytes(file, c.damage(test::ReadBytes(good)));
        }
        TSurface s;
        ASSERT_TRUE(CreateSurface(s, 10, 10));
        FillSurface(s, 0x00FF00);
        SDL_Surface* before = s.get();
        try {
            LoadPicture(s, file);
            ADD_FAILURE() << "no error";
        } catch (const EPictureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
        }
        EXPECT_EQ(s.get(), before);
        EXPECT_EQ(ReadPixel(s.get(), 5, 5), 0x00FF00u);

        TSurface empty;
        EXPECT_THROW(LoadPicture(empty, file), EPictureError);
        EXPECT_FALSE(empty);
    }
}

// Headers claiming a picture of millions of pixels in a file of a few
// hundred bytes: refused from the header, before anything is allocated for
// them. The bitmap was found by fuzzing (SDL cleared memory for seconds before
// it failed); a JPEG header can claim the same.
TEST_P(PictureTest, HeaderClaimingMorePixelsThanTheFileHoldsIsRefusedAtOnce)
{
    for (const char* fixture : {"fuzz_claims_more_pixels.bmp", "claims_more_pixels.jpg"}) {
        SCOPED_TRACE(fixture);
        TSurface s;
        try {
            LoadPicture(s, std::string(RKT2_SOURCE_DIR "/tests/gfx/fixtures/") + fixture);
            ADD_FAILURE() << "no error";
        } catch (const EPictureError& e) {
            EXPECT_NE(std::string(e.what()).find("shorter than its picture"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(s);
    }
}

// Names that open like files but are none: never waited on, never decoded.
TEST_P(PictureTest, PipesFoldersAndDevicesAreMissingPictures)
{
    ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "folder.bmp");
    std::filesystem::create_symlink("/dev/zero", dir / "zero.jpg");
    std::filesystem::create_symlink("nowhere.jpg", dir / "broken.jpg");
    for (const char* name : {"pipe.jpg", "folder.bmp", "zero.jpg", "broken.jpg"}) {
        SCOPED_TRACE(name);
        TSurface s;
        try {
            LoadPicture(s, dir / name);
            ADD_FAILURE() << "no error";
        } catch (const EPictureError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
        EXPECT_FALSE(s);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, PictureTest, ::testing::Values(16, 32));

TEST(PictureHeadless, LoadsWithoutDisplayAsXrgb)
{
    test::TTempFolder dir{"gfx"};
    ASSERT_TRUE(test::WriteBmp(dir / "p.bmp", 3, 2, [](int, int) { return 0x123456u; }));
    TSurface s;
    ASSERT_TRUE(LoadPicture(s, dir / "p.bmp"));
    EXPECT_EQ(s.get()->format->format, uint32_t(SDL_PIXELFORMAT_RGB888));
    EXPECT_EQ(ReadPixel(s.get(), 2, 1), 0x123456u);
}

} // namespace
} // namespace rkt2
