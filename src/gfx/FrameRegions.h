#pragma once
// Region drawing: a frame costs what changed.
//
// Design note
// - A session draws a frame as a backdrop (a still picture covering the whole
//   frame, or a plain colour) with moving things over it: ball, bats, boards,
//   the menu's texts, its gliding message and focus mark. Every drawing call
//   onto the back buffer reports the rectangle it touched.
// - The back buffer is kept from one frame to the next. Where nothing was
//   drawn over the backdrop it still shows the backdrop, so the next frame's
//   backdrop is restored only where things were drawn since (`dirty`), and
//   the things are drawn again in their order: the picture is the one a
//   whole backdrop would give, pixel for pixel.
// - Presenting compares with the last presented picture, and copies to the
//   screen, only inside the rectangles touched since the last present
//   (`damage`: what was restored and what was drawn).
// - A whole frame is drawn and compared where that cannot be known: the
//   first frame, a backdrop other than the last one or one whose picture
//   changed, a frame that drew no backdrop at all (a caller that writes
//   pixels itself), and after Invalidate (a new window surface, a test
//   switching modes). With region drawing off every frame is whole: the
//   picture is the same, only slower.
//
// This unit is only the bookkeeping (no SDL): the display owns one and the
// drawing calls report to it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rkt2 {

// A rectangle of the back buffer, px.
struct TRegion {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
    int64_t Area() const { return Empty() ? 0 : int64_t(w) * h; }
    bool operator==(const TRegion&) const = default;
};

// The part of r inside a bounds of w x h at the origin (empty when none is).
TRegion ClipRegion(const TRegion& r, int32_t w, int32_t h);
// The smallest rectangle holding both (an empty one adds nothing).
TRegion BoundingRegion(const TRegion& a, const TRegion& b);

// Merges rectangles that overlap or nearly touch, while the merged one wastes
// at most kSlack px beyond the two it replaces, then, while more than maxCount
// are left, the pair whose merge wastes least. Every pixel of the input is in
// the output. Order of the output is by top, then left.
std::vector<TRegion> CoalesceRegions(std::vector<TRegion> rects, size_t maxCount);

class TFrameRegions {
  public:
    // Merged rectangles per frame at most: a frame of a match touches about a
    // dozen; beyond this many the X server's per-rectangle cost outweighs the
    // pixels saved.
    static constexpr size_t kMaxRegions = 24;

    void SetEnabled(bool on);
    bool Enabled() const { return enabled_; }
    // The size of the back buffer the rectangles are clipped to.
    void SetBounds(int32_t w, int32_t h);
    // The next backdrop is drawn whole and the next present compares all.
    void Invalidate();
    // The backdrop `identity` (a picture, or a colour) is about to be drawn;
    // `eligible` false when it cannot be restored in parts (a keyed or
    // stretched picture). Answers true when it must be drawn whole; else the
    // rectangles to restore it in are in `restore`.
    bool BeginBackdrop(const void* picture, uint64_t colour, bool eligible, std::vector<TRegion>& restore);
    // The picture of `identity` changes or goes away: it is no longer known
    // as the backdrop in the back buffer.
    void Forget(const void* picture);
    bool IsBackdrop(const void* picture) const { return known_ && picture_ == picture && picture != nullptr; }
    // Something was drawn over the backdrop in r.
    void Drawn(const TRegion& r);
    // Presents taken so far (TakeDamage calls): what was drawn in the frame
    // before this one was drawn under Frames() - 1.
    uint64_t Frames() const { return frames_; }
    // The frame about to be presented is the last one again: the session that
    // drew frame `lastFrame` (Frames() when it drew) over the backdrop
    // `picture` draws nothing this time. True, and the present then compares
    // nothing, only while the back buffer still holds that frame: region
    // drawing on, that backdrop known, that frame the last presented, and
    // nothing drawn, restored or invalidated since.
    bool HoldFrame(const void* picture, uint64_t lastFrame);
    // What to present: true when the whole picture must be compared; else the
    // rectangles that may have changed since the last present are in `damage`
    // (none: nothing changed). Starts the next frame's count.
    bool TakeDamage(std::vector<TRegion>& damage);

  private:
    void Bound(std::vector<TRegion>& list);

    bool enabled_ = true;
    int32_t w_ = 0, h_ = 0;
    bool known_ = false; // the back buffer holds the backdrop outside dirty_
    const void* picture_ = nullptr;
    uint64_t colour_ = 0;
    std::vector<TRegion> dirty_;  // drawn over the backdrop since it was last restored there
    std::vector<TRegion> damage_; // touched since the last present
    bool wholeDamage_ = true;     // the next present compares everything
    bool regionFrame_ = false;    // a backdrop was restored in parts since the last present
    uint64_t frames_ = 0;
};

} // namespace rkt2
