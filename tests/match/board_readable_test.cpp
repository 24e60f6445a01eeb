// The scoreboards as a player reads them on every shipped court: their
// letters stand out from what lies around them (WCAG 2 contrast 4.5 : 1),
// they keep off the court's lines, and the demo's captions too. Real matches
// on the shipped data, drawn by the real match code.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/DirTravel.h"
#include "app/uConsts.h"
#include "gfx/Display.h"
#include "gfx/uGraphicDef.h"
#include "match/uDemoSession.h"
#include "match/uGameSession.h"
#include "match/uTwoPlayer.h"
#include "menu/MenuTestUtil.h"
#include "support/DisplayFixture.h"
#include "support/Readability.h"

namespace rkt2::test {
namespace {

std::vector<std::string> ShippedCourts()
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(ShippedData() + "/Courts"))
        if (e.is_directory())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

uint32_t BgrToRgb(uint32_t c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The board's letters where it stands now: its picture's pixels of the text colour.
TCoverage Letters(const TScore& b)
{
    const int32_t x0 = int32_t(b.Position.x), y0 = int32_t(b.Position.y);
    TCoverage cov(x0, y0, TScore::kWidth, TScore::kHeight);
    const uint32_t letter = BgrToRgb(b.Color);
    for (int32_t y = 0; y < TScore::kHeight; ++y)
        for (int32_t x = 0; x < TScore::kWidth; ++x)
            if (ReadPixel(b.Picture.get(), x, y) == letter)
                cov.set(x0 + x, y0 + y, 255);
    return cov;
}

void ExpectReadable(const TScore& b, const std::string& what)
{
    const TReadability r = MeasureReadability(BackBuffer, Letters(b));
    EXPECT_GT(r.letters, 20) << what;
    EXPECT_EQ(r.letterColor, BgrToRgb(b.Color)) << what;
    EXPECT_EQ(r.dim, 0) << what << " \"" << b.Text << "\": " << r;
}

// Rows of the court that carry a line across the span x0..x1: a row whose
// mean colour stands far from both the rows 5 above and 5 below it.
std::vector<bool> LineRows(const TSurface& court, int32_t x0, int32_t x1)
{
    auto mean = [&](int32_t y) {
        double r = 0, g = 0, b = 0;
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t p = ReadPixel(court.get(), x, y);
            r += (p >> 16) & 0xFF;
            g += (p >> 8) & 0xFF;
            b += p & 0xFF;
        }
        const double n = x1 - x0;
        return std::array<double, 3>{r / n, g / n, b / n};
    };
    auto apart = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) > 100; // a faint grid or a shade is no line
    };
    std::vector<bool> rows(480, false);
    for (int32_t y = 5; y < 475; ++y) {
        const auto m = mean(y);
        rows[size_t(y)] = apart(m, mean(y - 5)) && apart(m, mean(y + 5));
    }
    return rows;
}

// The board's ink (letters and their halo) on the screen keeps 2 px from
// every row of a court line beneath it.
void ExpectClearOfLines(const TScore& b, const TSurface& court, const std::string& what)
{
    int32_t top = 1 << 20, bottom = -1, left = 1 << 20, right = -1;
    for (int32_t y = 0; y < TScore::kHeight; ++y)
        for (int32_t x = 0; x < TScore::kWidth; ++x)
            if (ReadPixel(b.Picture.get(), x, y) != TScore::kKeyColor) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(bottom, top) << what;
    const int32_t px = int32_t(b.Position.x), py = int32_t(b.Position.y);
    const std::vector<bool> lines = LineRows(court, std::max(0, px + left), std::min(640, px + right + 1));
    int found = 0;
    for (bool l : lines)
        found += l;
    ASSERT_GT(found, 0) << what << ": the court's lines are found";
    for (int32_t y = py + top - 2; y <= py + bottom + 2; ++y)
        EXPECT_FALSE(y >= 0 && y < 480 && lines[size_t(y)]) << what << " \"" << b.Text << "\" (rows " << py + top
                                                            << " to " << py + bottom << ") meets a line at row " << y;
}

class ShippedBoards : public DisplayTest, public ::testing::WithParamInterface<std::string> {
  protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        Settings.court = GetParam();
        Settings.SingleName1 = "You";
        Settings.SingleName2 = "Axel Android";
    }
    TMenuWorld world{TMenuWorld::Shipped};
};

void Frames(TSession& s, int n)
{
    for (int i = 0; i < n; ++i)
        s.Frame(1.0f / 60.0f);
}

TEST_P(ShippedBoards, NamesScoresAndResultAreReadable)
{
    T2PlayerSession s;
    Frames(s, 60); // the boards arrive
    ExpectReadable(*s.LeftScore, GetParam() + " left board");
    ExpectReadable(*s.RightScore, GetParam() + " right board");

    for (int i = 0; i < 1000 && !s.Over; ++i)
        s.BallAtBorder(*s.Ball, bdRight);
    ASSERT_TRUE(s.Over);
    Frames(s, 60);
    ExpectReadable(*s.LeftScore, GetParam() + " left board at the end");
    ExpectReadable(*s.MessageBoard, GetParam() + " result");
}

TEST_P(ShippedBoards, CaptionsKeepOffTheCourtsLines)
{
    T2PlayerSession s;
    Frames(s, 60);
    ExpectClearOfLines(*s.LeftScore, s.Background, GetParam() + " left board");
    ExpectClearOfLines(*s.RightScore, s.Background, GetParam() + " right board");
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedBoards, ::testing::ValuesIn(ShippedCourts()),
                         [](const auto& info) { return info.param; });

class DemoBoards : public DisplayTest {
  protected:
    TMenuWorld world{TMenuWorld::Shipped};
};

TEST_F(DemoBoards, CaptionsAreReadableAndKeepOffTheLines)
{
    TDemoSession s;
    Frames(s, 60);
    ExpectReadable(*s.LeftScore, "demo left");
    ExpectReadable(*s.RightScore, "demo right");
    ExpectReadable(*s.MessageBoard, "demo middle"); // the net runs under it
    ExpectClearOfLines(*s.LeftScore, s.Background, "demo left");
    ExpectClearOfLines(*s.RightScore, s.Background, "demo right");
}

} // namespace
} // namespace rkt2::test
