#include "gfx/FrameRegions.h"

#include <algorithm>
#include <limits>

namespace rkt2 {

namespace {

// px a merge may cover beyond the two rectangles it replaces: two nearby
// things (a bat and the ball at it, a text and its focus mark) are then
// restored, compared and sent as one.
constexpr int64_t kSlack = 2048;
// Rectangles kept per list before they are merged down (a frame that draws
// many things, or many frames without a present).
constexpr size_t kListBound = 64;

} // namespace

TRegion ClipRegion(const TRegion& r, int32_t w, int32_t h)
{
    if (r.Empty())
        return {};
    const int64_t x0 = std::max<int64_t>(r.x, 0), y0 = std::max<int64_t>(r.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(r.x) + r.w, w), y1 = std::min<int64_t>(int64_t(r.y) + r.h, h);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

TRegion BoundingRegion(const TRegion& a, const TRegion& b)
{
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<TRegion> CoalesceRegions(std::vector<TRegion> rects, size_t maxCount)
{
    std::erase_if(rects, [](const TRegion& r) { return r.Empty(); });
    // Cheap merges first: overlapping or nearly touching pairs.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < rects.size(); ++i) {
            for (size_t j = i + 1; j < rects.size();) {
                const TRegion both = BoundingRegion(rects[i], rects[j]);
                if (both.Area() <= rects[i].Area() + rects[j].Area() + kSlack) {
                    rects[i] = both;
                    rects.erase(rects.begin() + std::ptrdiff_t(j));
                    merged = true;
                } else {
                    ++j;
                }
            }
        }
    }
    // Then down to the count, the least wasteful merge each time.
    maxCount = std::max<size_t>(maxCount, 1);
    while (rects.size() > maxCount) {
        size_t bi = 0, bj = 1;
        int64_t best = std::numeric_limits<int64_t>::max();
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const int64_t waste = BoundingRegion(rects[i], rects[j]).Area() - rects[i].Area() - rects[j].Area();
                if (waste < best) {
                    best = waste;
                    bi = i;
                    bj = j;
                }
            }
        rects[bi] = BoundingRegion(rects[bi], rects[bj]);
        rects.erase(rects.begin() + std::ptrdiff_t(bj));
    }
    std::sort(rects.begin(), rects.end(),
              [](const TRegion& a, const TRegion& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return rects;
}

void TFrameRegions::SetEnabled(bool on)
{
    enabled_ = on;
    Invalidate();
}

void TFrameRegions::SetBounds(int32_t w, int32_t h)
{
    w_ = w;
    h_ = h;
    Invalidate();
}

void TFrameRegions::Invalidate()
{
    known_ = false;
    picture_ = nullptr;
    dirty_.clear();
    damage_.clear();
    wholeDamage_ = true;
    regionFrame_ = false;
}

bool TFrameRegions::BeginBackdrop(const void* picture, uint64_t colour, bool eligible, std::vector<TRegion>& restore)
{
    restore.clear();
    if (!enabled_ || !eligible || !known_ || picture != picture_ || colour != colour_) {
        // Drawn whole: the back buffer is the backdrop everywhere afterwards.
        known_ = enabled_ && eligible;
        picture_ = picture;
        colour_ = colour;
        dirty_.clear();
        damage_.clear();
        wholeDamage_ = true;
        return true;
    }
    restore = CoalesceRegions(std::move(dirty_), kMaxRegions);
    dirty_.clear();
    if (!wholeDamage_)
        damage_.insert(damage_.end(), restore.begin(), restore.end());
    Bound(damage_);
    regionFrame_ = true;
    return false;
}

void TFrameRegions::Forget(const void* picture)
{
    if (picture != nullptr && picture == picture_)
        Invalidate();
}

void TFrameRegions::Drawn(const TRegion& r)
{
    const TRegion c = ClipRegion(r, w_, h_);
    if (c.Empty())
        return;
    dirty_.push_back(c);
    Bound(dirty_);
    if (!wholeDamage_) {
        damage_.push_back(c);
        Bound(damage_);
    }
}

bool TFrameRegions::HoldFrame(const void* picture, uint64_t lastFrame)
{
    if (!enabled_ || !IsBackdrop(picture) || frames_ != lastFrame + 1 || wholeDamage_ || regionFrame_ ||
        !damage_.empty())
        return false;
    // Nothing changes: the present compares no rectangle. What was drawn over
    // the backdrop stays in `dirty_` for the next frame that draws.
    regionFrame_ = true;
    return true;
}

bool TFrameRegions::TakeDamage(std::vector<TRegion>& damage)
{
    damage.clear();
    // A frame that restored no backdrop in parts may have been written by
    // other means than the drawing calls: it is compared whole.
    const bool whole = !enabled_ || wholeDamage_ || !regionFrame_;
    if (!whole)
        damage = CoalesceRegions(std::move(damage_), kMaxRegions);
    damage_.clear();
    wholeDamage_ = false;
    regionFrame_ = false;
    ++frames_;
    return whole;
}

void TFrameRegions::Bound(std::vector<TRegion>& list)
{
    if (list.size() > kListBound)
        list = CoalesceRegions(std::move(list), kMaxRegions);
}

} // namespace rkt2
