#include "gfx/DisplayPresent.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace rkt2 {

namespace {

bool ContainsNoCase(std::string_view text, std::string_view word)
{
    auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

bool IsHeadlessDriver(std::string_view driver)
{
    return driver == "dummy" || driver == "offscreen";
}

} // namespace

bool IsSoftwareGl(std::string_view glRenderer)
{
    for (std::string_view word : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"})
        if (ContainsNoCase(glRenderer, word))
            return true;
    return false;
}

bool WorthProbingRenderer(const TPresentFacts& facts)
{
    if (facts.forced == "surface")
        return false;
    if (facts.forced == "texture")
        return true;
    return !IsHeadlessDriver(facts.videoDriver) && facts.gpuDevice;
}

TPresentPath ChoosePresentPath(const TPresentFacts& facts)
{
    if (facts.forced == "texture" && !facts.renderer.empty())
        return TPresentPath::Texture;
    if (!WorthProbingRenderer(facts) || facts.forced == "texture")
        return TPresentPath::WindowSurface;
    if (facts.renderer.empty() || facts.renderer == "software")
        return TPresentPath::WindowSurface;
    // A GL renderer that cannot say what it runs on is taken for software:
    // the window surface is never slow, the wrong texture path is.
    const bool gl = facts.renderer.rfind("opengl", 0) == 0;
    if (gl && (facts.glRenderer.empty() || IsSoftwareGl(facts.glRenderer)))
        return TPresentPath::WindowSurface;
    return TPresentPath::Texture;
}

TPictureLayout FitPicture(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH)
{
    TPictureLayout l;
    if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0)
        return l;
    const int32_t k = std::min(dstW / srcW, dstH / srcH);
    if (k >= 1) {
        l.scale = k;
        l.w = srcW * k;
        l.h = srcH * k;
    } else {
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

// The row loops are kept simple and branch-free so the compiler turns them
// into vector code; one frame is 300 000 pixels, sixty times a second.
void Row565(const uint16_t* __restrict src, uint32_t* __restrict dst, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = Expand565(src[i]);
}

void Row565x2(const uint16_t* __restrict src, uint32_t* __restrict dst, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = Expand565(src[i]);
        dst[2 * i] = p;
        dst[2 * i + 1] = p;
    }
}

void Row8888x2(const uint32_t* __restrict src, uint32_t* __restrict dst, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        dst[2 * i] = src[i];
        dst[2 * i + 1] = src[i];
    }
}

template <typename P>
void RowScaled(const P* __restrict src, uint32_t* __restrict dst, int32_t n, int32_t k)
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

void CopyPictureToXrgb(const void* src, int32_t srcPitch, int32_t srcBytesPerPixel, int32_t w, int32_t h,
                       void* dst, int32_t dstPitch, int32_t scale)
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
                std::memcpy(out, in, rowBytes);
            else if (scale == 2)
                Row8888x2(in, out, w);
            else
                RowScaled(in, out, w, scale);
        }
        // The other rows of a magnified pixel row are copies of the first.
        uint8_t* first = d;
        d += dstPitch;
        for (int32_t j = 1; j < scale; ++j, d += dstPitch)
            std::memcpy(d, first, rowBytes);
    }
}

void TPresentPacer::SetRate(int32_t hz)
{
    if (hz <= 0)
        hz = kDefaultRate;
    period_ = 1'000'000'000ull / uint64_t(hz);
    next_ = 0;
}

uint64_t TPresentPacer::Next(uint64_t nowNs)
{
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
    const uint64_t at = next_;
    next_ += period_;
    return at;
}

} // namespace rkt2
