/*
 * Decides how the picture reaches the window, where it sits there, which parts of it need copying
 * and when a paced present is due. The choice and the layout are pure functions of their
 * arguments. The copying has two routes, a whole multiple and a fitted size, both ending in row
 * routines that widen 16-bit pixels to 32. TChangedRowCopier stands in front of them with a kept
 * copy of the last picture, which its whole scan and its region scan share: a whole scan has to
 * fill it before regions can be compared against it. TPresentPacer is independent of the rest and
 * carries its time grid from call to call.
 */
#include "gfx/DisplayPresent.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rkt2 {

namespace {

bool ContainsNoCase(std::string_view text, std::string_view word)
{
    // std::tolower is undefined for negative values, so a char above 127 has to pass through
    // unsigned char first.
    auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

bool IsHeadlessDriver(std::string_view driver)
{
    return driver == "dummy" || driver == "offscreen";
}

} // namespace

// Finds the word anywhere in the string and in any case, so extra text around the name does no
// harm. An empty string gives false, which is why ChoosePresentPath tests for emptiness
// separately.
bool IsSoftwareGl(std::string_view glRenderer)
{
    for (std::string_view word : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"})
        if (ContainsNoCase(glRenderer, word))
            return true;
    return false;
}

// A forced choice is settled before the driver or the device is looked at, so "texture" is worth a
// probe even on a headless driver. Unforced, it takes both a real video driver and a GPU device.
bool WorthProbingRenderer(const TPresentFacts& facts)
{
    if (facts.forced == "surface")
        return false;
    if (facts.forced == "texture")
        return true;
    return !IsHeadlessDriver(facts.videoDriver) && facts.gpuDevice;
}

// The order of the tests matters: a forced texture path wins with whatever renderer was obtained,
// software included, and the later tests apply to the unforced case.
TPresentPath ChoosePresentPath(const TPresentFacts& facts)
{
    if (facts.forced == "texture" && !facts.renderer.empty())
        return TPresentPath::Texture;
    // A forced "texture" gets this far only when no renderer was obtained, so the window surface
    // is what remains.
    if (!WorthProbingRenderer(facts) || facts.forced == "texture")
        return TPresentPath::WindowSurface;
    if (facts.renderer.empty() || facts.renderer == "software")
        return TPresentPath::WindowSurface;
    // A GL renderer that cannot say what it runs on is taken for software:
    // the window surface is never slow, the wrong texture path is.
    const bool gl = facts.renderer.rfind("opengl", 0) == 0;
    // The prefix test above takes in "opengles2" as well as "opengl". Renderers of other kinds
    // skip this check and get the texture path.
    if (gl && (facts.glRenderer.empty() || IsSoftwareGl(facts.glRenderer)))
        return TPresentPath::WindowSurface;
    return TPresentPath::Texture;
}

// Returns the size, centred position and scale of the picture; a scale of 0 means the size is no
// whole multiple. 640 x 480 in 1920 x 1080 gives k = min(3, 2) = 2: with wholeOnly that is 1280 x
// 960 at (320, 60) and scale 2, otherwise 1440 x 1080 at (240, 0) and scale 0. A size of zero or
// less returns the layout as constructed.
TPictureLayout FitPicture(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, bool wholeOnly)
{
    TPictureLayout l;
    if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0)
        return l;
    const int32_t k = std::min(dstW / srcW, dstH / srcH);
    // Comparing cross products finds the limiting side without fractions, and 64 bits keep the
    // products from overflowing. Here 1920 * 480 exceeds 1080 * 640, so the height limits and the
    // width follows from it.
    if (k >= 1 && !wholeOnly) {
        // As large as fits; a whole multiple only when the window makes it one.
        if (int64_t(dstW) * srcH <= int64_t(dstH) * srcW) {
            l.w = dstW;
            l.h = int32_t(int64_t(dstW) * srcH / srcW);
        } else {
            l.h = dstH;
            l.w = int32_t(int64_t(dstH) * srcW / srcH);
        }
        // Both sides must match, because only an exact multiple can be drawn by repeating pixels:
        // 1280 x 960 gives 2, 1440 x 1080 gives 0.
        l.scale = (l.w == srcW * k && l.h == srcH * k) ? k : 0;
    } else if (k >= 1) {
        l.scale = k;
        l.w = srcW * k;
        l.h = srcH * k;
    } else {
        // The picture is larger than the target on at least one side, so it shrinks even when
        // wholeOnly was asked for: 640 x 480 in 320 x 480 becomes 320 x 240 at (0, 120).
        l.scale = 0;
        // Shrink to the smaller side's ratio.
        if (int64_t(dstW) * srcH <= int64_t(dstH) * srcW) {
            l.w = dstW;
            l.h = int32_t(int64_t(dstW) * srcH / srcW);
        } else {
            l.h = dstH;
            l.w = int32_t(int64_t(dstH) * srcW / srcH);
        }
    }
    l.x = (dstW - l.w) / 2;
    l.y = (dstH - l.h) / 2;
    return l;
}

namespace {

// One frame is 300 000 pixels, sixty times a second: the widening runs eight
// pixels at a time on SSE2 (every x86-64 has it), the same arithmetic as
// Expand565 in 16-bit lanes.
#if defined(__SSE2__)
inline void Expand8(const uint16_t* src, __m128i& lo, __m128i& hi)
{
    // Multiplying by 2106 and shifting by 8 stretches 5 bits to 8: 31 * 2106 = 65286, which still
    // fits an unsigned 16-bit lane, and >> 8 gives 255. Green is g6 * 4 plus the high half of g6 *
    // 3121, so 63 gives 252 + 3 = 255.
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i five = _mm_set1_epi16(0x1F);
    const __m128i r = _mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(p, 11), _mm_set1_epi16(2106)), 8);
    const __m128i g6 = _mm_and_si128(_mm_srli_epi16(p, 5), _mm_set1_epi16(0x3F));
    const __m128i g = _mm_add_epi16(_mm_slli_epi16(g6, 2), _mm_mulhi_epu16(g6, _mm_set1_epi16(3121)));
    const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(p, five), _mm_set1_epi16(2106)), 8);
    const __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b); // low half of each pixel
    // Interleaving puts red in the upper 16 bits over green and blue, giving 0x00RRGGBB on this
    // little-endian target; lo holds pixels 0 to 3 and hi pixels 4 to 7.
    lo = _mm_unpacklo_epi16(gb, r);
    hi = _mm_unpackhi_epi16(gb, r);
}
#endif

// The framebuffer is written once and read by someone else (the X server):
// stores that bypass the cache spare reading each line in before writing it.
void Row565(const uint16_t* __restrict src, uint32_t* __restrict dst, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    // Streaming stores fault on an address that is not a multiple of 16. Each step writes 32
    // bytes, so testing the start of the row is enough.
    if ((reinterpret_cast<uintptr_t>(dst) & 15) == 0) {
        for (; i + 8 <= n; i += 8) {
            __m128i lo, hi;
            Expand8(src + i, lo, hi);
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), lo);
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 4), hi);
        }
    }
    // Does the whole row when dst is unaligned, as with a region starting at an odd column; after
    // the streamed loop fewer than 8 pixels remain and it is skipped.
    for (; i + 8 <= n; i += 8) {
        __m128i lo, hi;
        Expand8(src + i, lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), hi);
    }
#endif
    for (; i < n; ++i)
        dst[i] = Expand565(src[i]);
}

// Uses ordinary stores, since CopyPictureToXrgb reads the finished row straight back to fill the
// one below it.
void Row565x2(const uint16_t* __restrict src, uint32_t* __restrict dst, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        __m128i lo, hi;
        Expand8(src + i, lo, hi);
        auto* out = reinterpret_cast<__m128i*>(dst + 2 * i);
        // Pairing a register with itself doubles each pixel: lo = a b c d becomes a a b b, then c
        // c d d. Eight source pixels fill four registers, 16 pixels in all.
        _mm_storeu_si128(out, _mm_unpacklo_epi32(lo, lo));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(lo, lo));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(hi, hi));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(hi, hi));
    }
#endif
    for (; i < n; ++i) {
        const uint32_t p = Expand565(src[i]);
        dst[2 * i] = p;
        dst[2 * i + 1] = p;
    }
}

void Row8888(const uint32_t* __restrict src, uint32_t* __restrict dst, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    if ((reinterpret_cast<uintptr_t>(dst) & 15) == 0) {
        for (; i + 4 <= n; i += 4)
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    }
#endif
    // Copies the last 0 to 3 pixels after streaming, or the whole row when dst was unaligned and i
    // is still 0.
    std::memcpy(dst + i, src + i, size_t(n - i) * 4);
}

void Row8888x2(const uint32_t* __restrict src, uint32_t* __restrict dst, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        dst[2 * i] = src[i];
        dst[2 * i + 1] = src[i];
    }
}

// A row widened into a buffer that is read again at once (the fitted copy
// picks its pixels from it): ordinary stores, so it stays in the cache.
void Row565Cached(const uint16_t* __restrict src, uint32_t* __restrict dst, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        __m128i lo, hi;
        Expand8(src + i, lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), hi);
    }
#endif
    for (; i < n; ++i)
        dst[i] = Expand565(src[i]);
}

// Handles factors of 3 and up, and picks the pixel format at compile time so the loop carries no
// test for it.
template <typename P> void RowScaled(const P* __restrict src, uint32_t* __restrict dst, int32_t n, int32_t k)
{
    for (int32_t i = 0; i < n; ++i) {
        uint32_t p;
        if constexpr (sizeof(P) == 2)
            p = Expand565(src[i]);
        else
            p = src[i];
        for (int32_t j = 0; j < k; ++j)
            dst[i * k + j] = p;
    }
}

} // namespace

// Pitches are in bytes, and dst must have room for w * scale pixels on each of h * scale rows. A
// source of 2 bytes per pixel is read as RGB565, any other as 32-bit pixels copied unchanged.
void CopyPictureToXrgb(const void* src, int32_t srcPitch, int32_t srcBytesPerPixel, int32_t w, int32_t h, void* dst,
                       int32_t dstPitch, int32_t scale)
{
    if (w <= 0 || h <= 0 || scale < 1)
        return;
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    const size_t rowBytes = size_t(w) * size_t(scale) * 4;
    for (int32_t y = 0; y < h; ++y, s += srcPitch) {
        auto* out = reinterpret_cast<uint32_t*>(d);
        if (srcBytesPerPixel == 2) {
            const auto* in = reinterpret_cast<const uint16_t*>(s);
            if (scale == 1)
                Row565(in, out, w);
            else if (scale == 2)
                Row565x2(in, out, w);
            else
                RowScaled(in, out, w, scale);
        } else {
            const auto* in = reinterpret_cast<const uint32_t*>(s);
            if (scale == 1)
                Row8888(in, out, w);
            else if (scale == 2)
                Row8888x2(in, out, w);
            else
                RowScaled(in, out, w, scale);
        }
        // The other rows of a magnified pixel row are copies of the first.
        uint8_t* first = d;
        // d moves on before the loop and after each copy, so it ends on the first row of the next
        // picture row: with scale 3 that is one step here and two in the loop.
        d += dstPitch;
        for (int32_t j = 1; j < scale; ++j, d += dstPitch)
            std::memcpy(d, first, rowBytes);
    }
#if defined(__SSE2__)
    _mm_sfence(); // the streamed rows are out before anyone is told to read them
#endif
}

// dst is the top left of the whole fitted picture, not of the rows asked for, since y below counts
// from the picture's top. A row range reaching outside the source is refused whole, not clipped.
void CopyPictureRowsFitted(const void* src, int32_t srcPitch, int32_t srcBytesPerPixel, int32_t w, int32_t h,
                           int32_t y0, int32_t n, void* dst, int32_t dstPitch, int32_t dstW, int32_t dstH)
{
    if (w <= 0 || h <= 0 || dstW <= 0 || dstH <= 0 || n <= 0 || y0 < 0 || y0 + n > h)
        return;
    // Which source column each framebuffer column shows.
    std::vector<int32_t> columns(static_cast<size_t>(dstW));
    for (int32_t x = 0; x < dstW; ++x)
        columns[size_t(x)] = int32_t(int64_t(x) * w / dstW);
    const TRowSpan rows = FittedRows(y0, n, h, dstH);
    // 16-bit rows are widened once, then picked from: each source pixel is
    // widened once instead of once for every framebuffer pixel showing it.
    std::vector<uint32_t> widened(srcBytesPerPixel == 2 ? static_cast<size_t>(w) : 0);
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    int32_t lastSource = -1;
    const uint8_t* lastRow = nullptr;
    for (int32_t y = rows.first; y < rows.first + rows.count; ++y) {
        // The same floor mapping as in FittedRows, so the rows visited are exactly those showing
        // y0 to y0 + n - 1. The two formulas must change together.
        const int32_t sy = int32_t(int64_t(y) * h / dstH);
        auto* out = d + size_t(y) * size_t(dstPitch);
        // lastSource starts at -1, which no source row equals, so lastRow is set before it is
        // first read.
        if (sy == lastSource) {
            // Magnified: this row repeats the one above.
            std::memcpy(out, lastRow, size_t(dstW) * 4);
            continue;
        }
        const uint8_t* in = s + size_t(sy) * size_t(srcPitch);
        auto* o = reinterpret_cast<uint32_t*>(out);
        if (srcBytesPerPixel == 2) {
            Row565Cached(reinterpret_cast<const uint16_t*>(in), widened.data(), w);
            for (int32_t x = 0; x < dstW; ++x)
                o[x] = widened[size_t(columns[size_t(x)])];
        } else {
            const auto* p = reinterpret_cast<const uint32_t*>(in);
            for (int32_t x = 0; x < dstW; ++x)
                o[x] = p[columns[size_t(x)]];
        }
        lastSource = sy;
        lastRow = out;
    }
}

// Inverts the floor mapping by rounding up: with h = 480 and dstH = 1080, source row 1 starts at
// (1080 + 479) / 480 = 3 and row 2 at 5, so row 1 covers framebuffer rows 3 and 4. Neighbouring
// spans meet without gap or overlap. When shrinking, a span can be empty: with dstH = 240, source
// row 1 gives a count of 0.
TRowSpan FittedRows(int32_t y0, int32_t n, int32_t h, int32_t dstH)
{
    if (h <= 0 || dstH <= 0 || n <= 0)
        return {};
    // Framebuffer row y shows source row floor(y * h / dstH).
    auto firstShowing = [&](int64_t sy) { return int32_t((sy * dstH + h - 1) / h); };
    const int32_t first = firstShowing(y0);
    return {first, firstShowing(int64_t(y0) + n) - first};
}

// dst must still hold what earlier calls wrote, because unchanged rows outside the bands are not
// written again. The bands returned count picture rows before scaling, are empty when nothing
// changed, and last until the next call reuses the vector.
const std::vector<TChangedRowCopier::TBand>& TChangedRowCopier::Copy(const void* src, int32_t srcPitch,
                                                                     int32_t srcBytesPerPixel, int32_t w, int32_t h,
                                                                     void* dst, int32_t dstPitch, int32_t scale)
{
    bands_.clear();
    if (w <= 0 || h <= 0 || scale < 1)
        return bands_;
    FindBands(src, srcPitch, srcBytesPerPixel, w, h);
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    // Whole bands (with the unchanged rows inside them) are copied: the
    // framebuffer then matches the picture on every row a band covers.
    for (const TBand& b : bands_)
        CopyPictureToXrgb(s + size_t(b.y) * size_t(srcPitch), srcPitch, srcBytesPerPixel, w, b.h,
                          d + size_t(b.y) * size_t(scale) * size_t(dstPitch), dstPitch, scale);
    return bands_;
}

const std::vector<TChangedRowCopier::TBand>& TChangedRowCopier::CopyFitted(const void* src, int32_t srcPitch,
                                                                           int32_t srcBytesPerPixel, int32_t w,
                                                                           int32_t h, void* dst, int32_t dstPitch,
                                                                           int32_t dstW, int32_t dstH)
{
    bands_.clear();
    if (w <= 0 || h <= 0 || dstW <= 0 || dstH <= 0)
        return bands_;
    FindBands(src, srcPitch, srcBytesPerPixel, w, h);
    for (const TBand& b : bands_)
        CopyPictureRowsFitted(src, srcPitch, srcBytesPerPixel, w, h, b.y, b.h, dst, dstPitch, dstW, dstH);
    return bands_;
}

// Compares each row with the kept copy and gathers the changed ones into bands, in rising order.
// Kept rows are updated here, before anything reaches the framebuffer, so a caller that skips the
// copy afterwards loses those changes.
void TChangedRowCopier::FindBands(const void* src, int32_t srcPitch, int32_t srcBytesPerPixel, int32_t w, int32_t h)
{
    constexpr int32_t kJoinGap = 8;  // rows: nearer bands are sent as one
    constexpr size_t kMaxBands = 16; // more are joined into the last
    const int32_t rowBytes = w * srcBytesPerPixel;
    // A new size makes the kept picture meaningless. With valid_ false each row counts as changed,
    // so the result is a single band over the full height.
    if (rowBytes != rowBytes_ || h != rows_) {
        last_.assign(size_t(rowBytes) * size_t(h), 0);
        rowBytes_ = rowBytes;
        rows_ = h;
        valid_ = false;
    }
    const auto* s = static_cast<const uint8_t*>(src);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = s + size_t(y) * size_t(srcPitch);
        uint8_t* kept = last_.data() + size_t(y) * size_t(rowBytes);
        if (valid_ && std::memcmp(row, kept, size_t(rowBytes)) == 0)
            continue;
        std::memcpy(kept, row, size_t(rowBytes));
        // With a change on row 10 the band ends at 11: row 18 is 7 away and joins it as rows 10 to
        // 18, while row 19 would be 8 away and start a new band.
        if (!bands_.empty() && y - (bands_.back().y + bands_.back().h) < kJoinGap)
            bands_.back().h = y + 1 - bands_.back().y;
        else if (bands_.size() == kMaxBands)
            bands_.back().h = y + 1 - bands_.back().y;
        else
            bands_.push_back({y, 1});
    }
    valid_ = true;
}

// Needs a kept picture of the same size and format, which the callers check with Valid. Changes
// outside the given regions are neither reported nor stored, so a later whole scan still finds
// them.
void TChangedRowCopier::FindChanged(const void* src, int32_t srcPitch, int32_t srcBytesPerPixel, int32_t w, int32_t h,
                                    const std::vector<TRegion>& regions)
{
    constexpr int32_t kJoinGap = 8; // rows: nearer runs of a region are copied as one
    changed_.clear();
    const auto* s = static_cast<const uint8_t*>(src);
    for (const TRegion& given : regions) {
        const TRegion r = ClipRegion(given, w, h);
        if (r.Empty())
            continue;
        const size_t offset = size_t(r.x) * size_t(srcBytesPerPixel);
        const size_t bytes = size_t(r.w) * size_t(srcBytesPerPixel);
        int32_t runStart = -1, runEnd = -1; // rows [runStart, runEnd] hold a change
        for (int32_t y = r.y; y < r.y + r.h; ++y) {
            const uint8_t* row = s + size_t(y) * size_t(srcPitch) + offset;
            uint8_t* kept = last_.data() + size_t(y) * size_t(rowBytes_) + offset;
            if (std::memcmp(row, kept, bytes) == 0)
                continue;
            // Storing at once also keeps overlapping regions from reporting the same change twice:
            // the second one finds the shared pixels already equal.
            std::memcpy(kept, row, bytes);
            // Matches the joining rule of FindBands: after a change on row 10, row 18 extends the
            // run and row 19 closes it.
            if (runStart >= 0 && y - runEnd > kJoinGap) {
                changed_.push_back({r.x, runStart, r.w, runEnd + 1 - runStart});
                runStart = -1;
            }
            if (runStart < 0)
                runStart = y;
            runEnd = y;
        }
        if (runStart >= 0)
            changed_.push_back({r.x, runStart, r.w, runEnd + 1 - runStart});
    }
}

// Copies each changed rectangle at its own width, offset in both pictures. An empty result can
// mean that nothing changed or that Valid refused the kept picture, so a caller has to tell these
// apart beforehand.
const std::vector<TRegion>& TChangedRowCopier::CopyRegions(const void* src, int32_t srcPitch, int32_t srcBytesPerPixel,
                                                           int32_t w, int32_t h, const std::vector<TRegion>& regions,
                                                           void* dst, int32_t dstPitch, int32_t scale)
{
    changed_.clear();
    if (!Valid(w, h, srcBytesPerPixel) || scale < 1)
        return changed_;
    FindChanged(src, srcPitch, srcBytesPerPixel, w, h, regions);
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    for (const TRegion& r : changed_)
        CopyPictureToXrgb(s + size_t(r.y) * size_t(srcPitch) + size_t(r.x) * size_t(srcBytesPerPixel), srcPitch,
                          srcBytesPerPixel, r.w, r.h,
                          d + size_t(r.y) * size_t(scale) * size_t(dstPitch) + size_t(r.x) * size_t(scale) * 4,
                          dstPitch, scale);
    return changed_;
}

// Widens each change to full rows, since the fitted copy works on whole rows. The result therefore
// has x = 0 and the full picture width, in picture rows before fitting.
const std::vector<TRegion>& TChangedRowCopier::CopyRegionsFitted(const void* src, int32_t srcPitch,
                                                                 int32_t srcBytesPerPixel, int32_t w, int32_t h,
                                                                 const std::vector<TRegion>& regions, void* dst,
                                                                 int32_t dstPitch, int32_t dstW, int32_t dstH)
{
    changed_.clear();
    if (!Valid(w, h, srcBytesPerPixel) || dstW <= 0 || dstH <= 0)
        return changed_;
    FindChanged(src, srcPitch, srcBytesPerPixel, w, h, regions);
    // Whole rows, each once: runs of changed rows that overlap are joined.
    std::sort(changed_.begin(), changed_.end(), [](const TRegion& a, const TRegion& b) { return a.y < b.y; });
    std::vector<TRegion> rows;
    for (const TRegion& r : changed_) {
        // Sorting by top row means that only the last run can touch the next one. Rows 10 to 14
        // and 12 to 21 become {10, 12 rows}; max keeps a run that lies wholly inside the previous
        // one from shortening it.
        if (!rows.empty() && r.y <= rows.back().y + rows.back().h)
            rows.back().h = std::max(rows.back().h, r.y + r.h - rows.back().y);
        else
            rows.push_back({0, r.y, w, r.h});
    }
    for (const TRegion& r : rows)
        CopyPictureRowsFitted(src, srcPitch, srcBytesPerPixel, w, h, r.y, r.h, dst, dstPitch, dstW, dstH);
    changed_ = std::move(rows);
    return changed_;
}

void TPresentPacer::SetRate(int32_t hz)
{
    if (hz <= 0)
        hz = kDefaultRate;
    // Whole nanoseconds, rounded down: 60 Hz gives 16 666 666. Clearing next_ makes the following
    // present start a new grid.
    period_ = 1'000'000'000ull / uint64_t(hz);
    next_ = 0;
}

// Returns 0 to present at once, or the time to wait for; each call counts as one present and moves
// the grid on. With a period of 10, calls at 100, 104, 123 and 140 return 0, 110, 0 and 0, leaving
// next_ at 110, 120, 130 and 150.
uint64_t TPresentPacer::Next(uint64_t nowNs)
{
    // Restarting after a long stall avoids a burst of presents catching up on missed slots.
    if (next_ == 0 || nowNs >= next_ + period_) {
        // The first present, or one more than a period late: now starts the grid.
        next_ = nowNs + period_;
        return 0;
    }
    if (nowNs >= next_) {
        // A little late: present now, keep the grid.
        next_ += period_;
        return 0;
    }
    // Early: the slot is handed out and the next one is set from it, not from the clock, so an
    // inexact sleep does not add up to drift.
    const uint64_t at = next_;
    next_ += period_;
    return at;
}

} // namespace rkt2
