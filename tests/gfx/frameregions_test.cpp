/*
 * Checks how drawn rectangles are merged, clipped and tracked from frame to frame, so that a frame
 * restores and presents only what changed. The frame tests follow one cycle: begin a backdrop,
 * which says whether it must be drawn whole or fills a list of regions to restore, report what is
 * drawn, then take the damage to present. The order matters, because regions pass from one frame
 * to the next. Two tables put one event between frames, to see when the tracker must fall back to
 * a whole frame and when the last frame may be kept undrawn.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "gfx/FrameRegions.h"

namespace rkt2 {
namespace {

// Every pixel of a 512 x 512 area: whether a list of rectangles covers it.
std::vector<bool> Covered(const std::vector<TRegion>& rects)
{
    // One flag per pixel at y * 512 + x, so rectangles must lie within 0 to 511 on both axes. A
    // rectangle with zero width or height sets nothing.
    std::vector<bool> c(512 * 512, false);
    for (const TRegion& r : rects)
        for (int32_t y = r.y; y < r.y + r.h; ++y)
            for (int32_t x = r.x; x < r.x + r.w; ++x)
                c[size_t(y * 512 + x)] = true;
    return c;
}

TEST(CoalesceRegions, KeepsEveryPixelMergesNeighboursAndKeepsFarOnesApart)
{
    const std::vector<TRegion> in = {
        {0, 0, 10, 10},   {5, 5, 10, 10}, // overlapping: one
        {150, 150, 8, 8},                 // far: its own
        {0, 180, 4, 4},   {0, 180, 4, 4}, // the same twice: one
        {3, 3, 0, 9},                     // empty: nothing
    };
    // The limit of 8 is above the number of inputs, so whatever merges here does so by overlap or
    // equality, not to meet the count.
    const std::vector<TRegion> out = CoalesceRegions(in, 8);
    // The overlapping pair becomes its bounding box: right and bottom edges are max(10, 5 + 10) =
    // 15. Vector equality also fixes the order of the results.
    EXPECT_EQ(out, (std::vector<TRegion>{{0, 0, 15, 15}, {150, 150, 8, 8}, {0, 180, 4, 4}}));
    const std::vector<bool> before = Covered(in), after = Covered(out);
    // Checked one way only, since merging may add pixels: (12, 2) lies in the merged 15 x 15 box
    // but in neither input. Losing one would leave stale pixels on the screen.
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i]) {
            ASSERT_TRUE(after[i]) << "pixel " << i % 512 << "," << i / 512 << " lost";
        }
    }
}

TEST(CoalesceRegions, MergesDownToTheCountCheapestFirst)
{
    // None near enough to merge freely; the two nearest merge first.
    const std::vector<TRegion> in = {{0, 0, 40, 40}, {300, 0, 40, 40}, {0, 300, 40, 40}, {0, 400, 40, 40}};
    EXPECT_EQ(CoalesceRegions(in, 4), in);
    // The last two are 60 pixels apart (340 to 400), and their box runs from y 300 to 440, hence
    // the height of 140. That adds 40 x 60 = 2400 pixels, far less than any other pair would.
    EXPECT_EQ(CoalesceRegions(in, 3), (std::vector<TRegion>{{0, 0, 40, 40}, {300, 0, 40, 40}, {0, 300, 40, 140}}));
    EXPECT_EQ(CoalesceRegions(in, 1), (std::vector<TRegion>{{0, 0, 340, 440}}));
}

TEST(ClipRegion, CutsToTheBounds)
{
    // The right and bottom edges stay where they were: -5 + 10 = 5, so cutting at 0 must shrink
    // the size as well as move the corner.
    EXPECT_EQ(ClipRegion({-5, -5, 10, 10}, 640, 480), (TRegion{0, 0, 5, 5}));
    EXPECT_EQ(ClipRegion({630, 470, 20, 20}, 640, 480), (TRegion{630, 470, 10, 10}));
    EXPECT_TRUE(ClipRegion({700, 0, 20, 20}, 640, 480).Empty());
}

// A table row's test name: its description's letters and digits.
std::string CaseName(const char* what)
{
    // GoogleTest rejects spaces and punctuation in parameter names, and names within a suite must
    // differ, so descriptions must still differ once stripped. The cast is needed because isalnum
    // is undefined for negative char values.
    std::string name;
    for (const char* p = what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}

// Two pictures, told apart by their addresses.
int pictureA = 0, pictureB = 0;

class FrameRegionsTest : public ::testing::Test {
  protected:
    // The bounds are 640 x 480, so the rectangles used by these tests all lie inside and come back
    // unclipped.
    void SetUp() override { f.SetBounds(640, 480); }
    // A backdrop picture; answers whether it had to be drawn whole.
    bool Backdrop(const void* picture = &pictureA) { return f.BeginBackdrop(picture, 0, true, restore); }
    TFrameRegions f;
    // Output lists, kept as members so they are reused over several frames: restore is filled when
    // a backdrop begins, damage when the frame is presented.
    std::vector<TRegion> restore, damage;
};

TEST_F(FrameRegionsTest, AFrameRestoresAndPresentsWhatTheLastOneAndItselfDrew)
{
    EXPECT_TRUE(Backdrop()) << "the first frame is whole";
    f.Drawn({10, 10, 8, 8}); // the ball
    EXPECT_TRUE(f.TakeDamage(damage));

    EXPECT_FALSE(Backdrop());
    EXPECT_EQ(restore, (std::vector<TRegion>{{10, 10, 8, 8}})) << "where the ball was";
    f.Drawn({200, 300, 8, 8}); // the ball, far on
    EXPECT_FALSE(f.TakeDamage(damage));
    // Damage joins what was restored with what was newly drawn. Without the first rectangle the
    // old ball would stay visible on the screen.
    EXPECT_EQ(damage, (std::vector<TRegion>{{10, 10, 8, 8}, {200, 300, 8, 8}})) << "where it was and where it is";

    // Nothing is drawn in this third frame, so its damage is just the region restored from the
    // second.
    EXPECT_FALSE(Backdrop());
    EXPECT_EQ(restore, (std::vector<TRegion>{{200, 300, 8, 8}})) << "only the last frame's";
    EXPECT_FALSE(f.TakeDamage(damage));
    EXPECT_EQ(damage, (std::vector<TRegion>{{200, 300, 8, 8}}));
}

TEST_F(FrameRegionsTest, TwoBackdropsBeforeAPresentRestoreBothDrawingsAndPresentAll)
{
    Backdrop();
    f.TakeDamage(damage);
    Backdrop();
    f.Drawn({0, 0, 4, 4});
    Backdrop(); // a replay stepping twice in one frame
    // Restoring looks back to the previous backdrop, while damage gathers until it is taken. The 4
    // x 4 at the origin is therefore restored here and still presented below.
    EXPECT_EQ(restore, (std::vector<TRegion>{{0, 0, 4, 4}}));
    f.Drawn({100, 100, 4, 4});
    EXPECT_FALSE(f.TakeDamage(damage));
    EXPECT_EQ(damage, (std::vector<TRegion>{{0, 0, 4, 4}, {100, 100, 4, 4}}));
}

struct TWholeCase {
    const char* what;
    // A plain function pointer, so the rows can use only lambdas without captures. The list is
    // scratch space for the calls a row makes.
    void (*between)(TFrameRegions& f, std::vector<TRegion>& restore);
    bool wholeBackdrop; // the next backdrop is drawn whole
};

class FrameRegionsWhole : public FrameRegionsTest, public ::testing::WithParamInterface<TWholeCase> {};

TEST_P(FrameRegionsWhole, TheNextFrameIsWhole)
{
    // One complete, presented frame comes first; without the row's event the next backdrop would
    // be restored in parts.
    Backdrop();
    f.Drawn({10, 10, 8, 8});
    f.TakeDamage(damage);
    GetParam().between(f, restore);
    EXPECT_EQ(Backdrop(), GetParam().wholeBackdrop) << GetParam().what;
    EXPECT_TRUE(f.TakeDamage(damage)) << GetParam().what << ": presented whole";
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameRegionsWhole,
    ::testing::Values(
        TWholeCase{"another picture",
                   [](TFrameRegions& f, std::vector<TRegion>& r) {
                       // The back buffer now holds the other picture, so restoring parts of the
                       // first one over it would mix the two.
                       f.BeginBackdrop(&pictureB, 0, true, r);
                       f.TakeDamage(r);
                   },
                   true},
        TWholeCase{"a colour, then the picture again",
                   [](TFrameRegions& f, std::vector<TRegion>& r) {
                       f.BeginBackdrop(nullptr, 1ull << 32, true, r);
                       f.TakeDamage(r);
                   },
                   true},
        TWholeCase{"the picture changed", [](TFrameRegions& f, std::vector<TRegion>&) { f.Forget(&pictureA); }, true},
        TWholeCase{"invalidated", [](TFrameRegions& f, std::vector<TRegion>&) { f.Invalidate(); }, true},
        TWholeCase{"region drawing off", [](TFrameRegions& f, std::vector<TRegion>&) { f.SetEnabled(false); }, true},
        TWholeCase{"a picture that cannot be restored in parts",
                   [](TFrameRegions& f, std::vector<TRegion>& r) {
                       // The address is the same as before, yet a frame begun with false gives the
                       // next one nothing to restore from.
                       f.BeginBackdrop(&pictureA, 0, false, r);
                       f.TakeDamage(r);
                   },
                   true}),
    [](const auto& info) { return CaseName(info.param.what); });

// A frame may be kept instead of drawn only while the back buffer still
// holds the last one the session drew.
struct THoldCase {
    const char* what;
    void (*between)(TFrameRegions& f, std::vector<TRegion>& scratch); // after the session's frame was presented
    bool held;
};

class FrameRegionsHold : public FrameRegionsTest, public ::testing::WithParamInterface<THoldCase> {};

TEST_P(FrameRegionsHold, KeepsTheLastFrameOnlyWhileTheBackBufferHoldsIt)
{
    Backdrop();
    f.TakeDamage(damage);
    Backdrop(); // the session's frame: the backdrop restored in parts, a text drawn
    f.Drawn({100, 100, 40, 12});
    // Read before the damage is taken, so it numbers the frame still being drawn. HoldFrame later
    // gets it to tell whether that frame is still the latest one.
    const uint64_t drawnAt = f.Frames();
    f.TakeDamage(damage);
    GetParam().between(f, restore);
    ASSERT_EQ(f.HoldFrame(&pictureA, drawnAt), GetParam().held) << GetParam().what;
    // The remaining checks apply only to a frame that was kept.
    if (!GetParam().held)
        return;
    EXPECT_FALSE(f.TakeDamage(damage)) << "a kept frame is not compared whole";
    EXPECT_TRUE(damage.empty()) << "nor in parts";
    // Held twice running, then drawn: the text of the last drawn frame is
    // still restored.
    EXPECT_TRUE(f.HoldFrame(&pictureA, f.Frames() - 1));
    f.TakeDamage(damage);
    EXPECT_FALSE(Backdrop());
    // The two held frames drew nothing, but they must not replace the record of the text, or it
    // would never be erased.
    EXPECT_EQ(restore, (std::vector<TRegion>{{100, 100, 40, 12}}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameRegionsHold,
    ::testing::Values(
        THoldCase{"nothing since", [](TFrameRegions&, std::vector<TRegion>&) {}, true},
        THoldCase{"another screen presented over the same backdrop",
                  [](TFrameRegions& f, std::vector<TRegion>& r) {
                      // The picture is the same one, so its address alone cannot show that the
                      // back buffer has changed; the frame number has to.
                      f.BeginBackdrop(&pictureA, 0, true, r);
                      f.Drawn({300, 300, 10, 10});
                      f.TakeDamage(r);
                  },
                  false},
        THoldCase{"another backdrop presented",
                  [](TFrameRegions& f, std::vector<TRegion>& r) {
                      f.BeginBackdrop(&pictureB, 0, true, r);
                      f.TakeDamage(r);
                  },
                  false},
        THoldCase{"something drawn, not yet presented",
                  [](TFrameRegions& f, std::vector<TRegion>&) {
                      // No backdrop and no present here: a single reported drawing is enough to
                      // make the kept frame out of date.
                      f.Drawn({0, 0, 4, 4});
                  },
                  false},
        THoldCase{"a backdrop begun, not yet presented",
                  [](TFrameRegions& f, std::vector<TRegion>& r) { f.BeginBackdrop(&pictureA, 0, true, r); }, false},
        THoldCase{"invalidated", [](TFrameRegions& f, std::vector<TRegion>&) { f.Invalidate(); }, false},
        THoldCase{"region drawing off", [](TFrameRegions& f, std::vector<TRegion>&) { f.SetEnabled(false); }, false},
        THoldCase{"the picture changed", [](TFrameRegions& f, std::vector<TRegion>&) { f.Forget(&pictureA); }, false}),
    [](const auto& info) { return CaseName(info.param.what); });

TEST_F(FrameRegionsTest, AFrameWithoutABackdropIsPresentedWhole)
{
    Backdrop();
    f.TakeDamage(damage);
    Backdrop();
    f.TakeDamage(damage);
    // Something wrote the back buffer without a backdrop first (a status
    // picture over the last frame, or pixels written directly).
    f.Drawn({1, 1, 2, 2});
    // Whole even though only a 2 x 2 region was reported, because no backdrop began this frame.
    // The region is still recorded, so the next backdrop restores just that.
    EXPECT_TRUE(f.TakeDamage(damage));
    EXPECT_FALSE(Backdrop()) << "the backdrop is still known";
    EXPECT_EQ(restore, (std::vector<TRegion>{{1, 1, 2, 2}}));
}

TEST_F(FrameRegionsTest, ForgettingAnotherPictureChangesNothing)
{
    Backdrop();
    f.TakeDamage(damage);
    f.Forget(&pictureB);
    // A colour backdrop is begun with a null picture, so null is a value the tracker meets;
    // forgetting it must not drop the picture in use.
    f.Forget(nullptr);
    EXPECT_FALSE(Backdrop());
}

} // namespace
} // namespace rkt2
