// Off-screen pictures as SDL software surfaces in the display's pixel format,
// so drawing onto the back buffer is a plain copy with no conversion.

#include "gfx/Surfaces.h"

#include <SDL.h>

#include <cstring>
#include <vector>

#include "app/ByteCodec.h"
#include "app/DirTravel.h"
#include "app/FileIo.h"
#include "app/utils.h"
#include "gfx/PictureFiles.h"
#include "gfx/SdlPtrs.h"

namespace rkt2 {

void SurfaceDeleter::operator()(SDL_Surface* s) const
{
    // A new picture may come at the same address: it is not the backdrop.
    FrameRegions().Forget(s);
    SDL_FreeSurface(s);
}

uint32_t ColorToPixel(uint32_t color, int32_t bits)
{
    if (bits != 16)
        return color & 0x00FFFFFFu;
    const uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    // Nearest step of each channel, not truncation: x / 255 * n rounded. An
    // exact half never occurs for n = 31 or 63, so the rounding direction of
    // ties does not matter.
    const uint32_t R = (r * 31 * 2 + 255) / 510;
    const uint32_t G = (g * 63 * 2 + 255) / 510;
    const uint32_t B = (b * 31 * 2 + 255) / 510;
    return R << 11 | G << 5 | B;
}

uint32_t ColorToPixel(uint32_t color)
{
    return ColorToPixel(color, PixelBits);
}

namespace {

// Colours go into a surface in that surface's own format (a picture made
// before the display started is 32-bit even on a 16-bit display).
uint32_t PixelFor(const SDL_Surface* s, uint32_t color)
{
    return ColorToPixel(color, s->format->BitsPerPixel == 16 ? 16 : 32);
}

std::vector<uint8_t> ReadWholeFile(const std::string& path, const std::string& fileName)
{
    // Larger than any picture we accept (8192 x 8192 x 4 bytes plus headers).
    constexpr size_t kMaxFileSize = size_t(kMaxPictureSide) * kMaxPictureSide * 4 + (1 << 20);
    std::vector<uint8_t> data;
    switch (ReadRegularFile(path, kMaxFileSize, data).Refusal) {
    case TReadRefusal::None:
        return data;
    case TReadRefusal::CannotOpen:
    case TReadRefusal::NotRegular:
        throw EPictureError("Cannot open picture \"" + fileName + "\"");
    case TReadRefusal::TooLarge:
    case TReadRefusal::ReadError:
        break;
    }
    throw EPictureError("Cannot read picture \"" + fileName + "\"");
}

int32_t ReadLE32(const uint8_t* p)
{
    return int32_t(bytes::GetLE32(p));
}

} // namespace

OwnedSurface DecodeBmp(const uint8_t* data, size_t size, const std::string& fileName)
{
    // Check the size in the header before SDL allocates the pixels.
    if (size < 26 || data[0] != 'B' || data[1] != 'M')
        throw EPictureError("Cannot read picture \"" + fileName + "\": not a bitmap");
    const int32_t headerSize = ReadLE32(data + 14);
    int64_t w = 0, h = 0;
    if (headerSize == 12) { // the old OS/2 header: 16-bit sides
        w = int16_t(bytes::GetLE16(data + 18));
        h = int16_t(bytes::GetLE16(data + 20));
    } else {
        w = ReadLE32(data + 18);
        h = ReadLE32(data + 22);
    }
    if (h < 0)
        h = -h; // top-down rows
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide)
        throw EPictureError("Cannot read picture \"" + fileName + "\": bad size");
    // A header may claim far more pixels than the file holds; SDL would
    // allocate and clear them all before finding out. Plain rows must all be
    // there; run-length rows pack at most 255 pixels into two bytes.
    const int64_t offset = ReadLE32(data + 10);
    const int64_t bits = headerSize == 12 ? bytes::GetLE16(data + 24) : (size >= 30 ? bytes::GetLE16(data + 28) : 0);
    const int64_t compression = headerSize >= 40 && size >= 34 ? ReadLE32(data + 30) : 0;
    const bool plain = compression == 0 || compression == 3 || compression == 6;
    const int64_t rowBytes = (w * bits + 31) / 32 * 4;
    if ((plain && (offset < 0 || offset + rowBytes * h > int64_t(size))) || (!plain && w * h > int64_t(size) * 128))
        throw EPictureError("Cannot read picture \"" + fileName + "\": the file is shorter than its picture");
    SDL_RWops* rw = SDL_RWFromConstMem(data, int(size));
    OwnedSurface pic(rw ? SDL_LoadBMP_RW(rw, 1) : nullptr);
    if (!pic)
        throw EPictureError("Cannot read picture \"" + fileName + "\": " + SDL_GetError());
    return pic;
}

bool CreateSurface(TSurface& s, int32_t width, int32_t height)
{
    ReleaseSurface(s);
    if (width <= 0 || height <= 0)
        return false;
    const int bits = PixelBits == 16 ? 16 : 32;
    SurfacePtr made(SDL_CreateRGBSurfaceWithFormat(0, width, height, bits, PixelFormatForBits(bits)));
    if (!made)
        return false;
    if (SDL_SetColorKey(made.get(), SDL_FALSE, 0) != 0)
        return false;
    s.Surface = std::move(made);
    return true;
}

void ReleaseSurface(TSurface& s)
{
    s.Surface.reset();
    s.ColorKeyed = false;
}

bool LoadPicture(TSurface& s, const std::string& fileName)
{
    const std::string ext = LowerExt(fileName);
    if (ext != ".bmp" && ext != ".jpg")
        return false;

    const std::vector<uint8_t> data = ReadWholeFile(ResolvePath(fileName), fileName);
    OwnedSurface pic =
        ext == ".bmp" ? DecodeBmp(data.data(), data.size(), fileName) : DecodeJpeg(data.data(), data.size(), fileName);
    const int bits = PixelBits == 16 ? 16 : 32;
    OwnedSurface converted(SDL_ConvertSurfaceFormat(pic.get(), PixelFormatForBits(bits), 0));
    if (!converted)
        throw EPictureError("Cannot convert picture \"" + fileName + "\": " + SDL_GetError());
    pic.reset();
    SDL_SetSurfaceBlendMode(converted.get(), SDL_BLENDMODE_NONE);

    if (s) {
        FrameRegions().Forget(s.get());
        // Loading again keeps the surface's size: the picture is stretched to fit.
        SDL_BlitScaled(converted.get(), nullptr, s.get(), nullptr);
        return false;
    }
    if (!CreateSurface(s, converted->w, converted->h))
        return false;
    SDL_BlitSurface(converted.get(), nullptr, s.get(), nullptr);
    return true;
}

namespace {

// Fills r (the whole surface when null). A keyed picture is kept run-length
// encoded once drawn, without its pixels: it is opened for the fill.
bool FillPicture(SDL_Surface* s, const SDL_Rect* r, uint32_t pixel)
{
    if (!SDL_MUSTLOCK(s))
        return SDL_FillRect(s, r, pixel) == 0;
    if (SDL_LockSurface(s) != 0)
        return false;
    const bool filled = SDL_FillRect(s, r, pixel) == 0;
    SDL_UnlockSurface(s);
    return filled;
}

} // namespace

void FillSurface(TSurface& s, uint32_t color)
{
    if (!s)
        return;
    FrameRegions().Forget(s.get());
    if (!FillPicture(s.get(), nullptr, PixelFor(s.get(), color)))
        throw EDDrawError("Error Clearing Surface");
}

void FillSurface(TSurface& s, uint32_t color, const TRect& rect)
{
    if (!s)
        return;
    const SDL_Rect r{rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top};
    if (r.w <= 0 || r.h <= 0)
        return; // an empty or inverted rectangle fills nothing
    FrameRegions().Forget(s.get());
    if (!FillPicture(s.get(), &r, PixelFor(s.get(), color)))
        throw EDDrawError("Error Clearing Surface");
}

void SetColorKey(TSurface& s, uint32_t color)
{
    if (!s)
        return;
    FrameRegions().Forget(s.get());
    if (SDL_SetColorKey(s.get(), SDL_TRUE, PixelFor(s.get(), color)) != 0)
        throw EDDrawError("Cannot set colorkey");
    // Keyed pictures (ball, bats, boards) are drawn every frame: run-length
    // encoded, their transparent runs are skipped and the rest copied, which
    // is a quarter of a frame's drawing faster, pixel for pixel the same.
    SDL_SetSurfaceRLE(s.get(), 1);
    s.ColorKeyed = true;
}

void ClearColorKey(TSurface& s)
{
    if (s) {
        FrameRegions().Forget(s.get());
        SDL_SetColorKey(s.get(), SDL_FALSE, 0);
        // Back to plain pixels, so that the picture is copied plainly again.
        SDL_SetSurfaceRLE(s.get(), 0);
        if (SDL_LockSurface(s.get()) == 0)
            SDL_UnlockSurface(s.get());
    }
    s.ColorKeyed = false;
}

namespace {

// True when SDL blits src onto dst as a straight copy of the pixels.
bool CopiesPlainly(SDL_Surface* src, SDL_Surface* dst)
{
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    Uint8 alpha = 255, r = 255, g = 255, b = 255;
    SDL_GetSurfaceBlendMode(src, &blend);
    SDL_GetSurfaceAlphaMod(src, &alpha);
    SDL_GetSurfaceColorMod(src, &r, &g, &b);
    // A run-length encoded picture has no pixels to copy until SDL decodes it.
    return src->format->format == dst->format->format && !SDL_HasColorKey(src) && !SDL_MUSTLOCK(src) &&
           blend == SDL_BLENDMODE_NONE && alpha == 255 && r == 255 && g == 255 && b == 255;
}

// True when SDL would blit src onto a 16-bit dst as a straight copy of the
// pixels (32-bit frames are left to SDL: see DrawSurface).
bool IsPlainCopy(SDL_Surface* src, SDL_Surface* dst)
{
    return dst->format->BytesPerPixel == 2 && CopiesPlainly(src, dst);
}

// Draws without reporting the rectangle (the backdrop's own drawing).
int32_t Blit(SDL_Surface* src, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // SDL writes the clipped rectangle back into its argument: pass a copy.
    SDL_Rect dst{x, y, width, height};
    if (width == src->w && height == src->h && IsPlainCopy(src, BackBuffer)) {
        // A plain copy (a court's background, every frame): SDL's own copies
        // large areas with stores that bypass the cache, but a 16-bit frame
        // is read again at once and fits in it; rows copied here stay there.
        SDL_Rect clip;
        SDL_GetClipRect(BackBuffer, &clip);
        SDL_Rect shown;
        if (!SDL_IntersectRect(&dst, &clip, &shown))
            return 0;
        const int bpp = src->format->BytesPerPixel;
        const auto* from = static_cast<const uint8_t*>(src->pixels) + size_t(shown.y - y) * size_t(src->pitch) +
                           size_t(shown.x - x) * size_t(bpp);
        auto* to = static_cast<uint8_t*>(BackBuffer->pixels) + size_t(shown.y) * size_t(BackBuffer->pitch) +
                   size_t(shown.x) * size_t(bpp);
        for (int row = 0; row < shown.h; ++row)
            std::memcpy(to + size_t(row) * size_t(BackBuffer->pitch), from + size_t(row) * size_t(src->pitch),
                        size_t(shown.w) * size_t(bpp));
        return 0;
    }
    if (width == src->w && height == src->h)
        return SDL_BlitSurface(src, nullptr, BackBuffer, &dst);
    return SDL_BlitScaled(src, nullptr, BackBuffer, &dst);
}

// Copies the rectangle r of a picture the size of the back buffer to the
// same place on it.
int32_t RestoreRegion(SDL_Surface* src, const TRegion& r)
{
    if (src->format->BytesPerPixel == 2) {
        // Small rows that are read again at once: ordinary copies.
        const auto* from =
            static_cast<const uint8_t*>(src->pixels) + size_t(r.y) * size_t(src->pitch) + size_t(r.x) * 2;
        auto* to =
            static_cast<uint8_t*>(BackBuffer->pixels) + size_t(r.y) * size_t(BackBuffer->pitch) + size_t(r.x) * 2;
        for (int32_t row = 0; row < r.h; ++row)
            std::memcpy(to + size_t(row) * size_t(BackBuffer->pitch), from + size_t(row) * size_t(src->pitch),
                        size_t(r.w) * 2);
        return 0;
    }
    SDL_Rect from{r.x, r.y, r.w, r.h};
    SDL_Rect to = from;
    return SDL_BlitSurface(src, &from, BackBuffer, &to);
}

} // namespace

int32_t DrawSurface(const TSurface& s, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!s)
        return 0;
    if (!BackBuffer)
        return -1;
    SDL_Surface* src = s.get();
    if (width == 0 || height == 0) {
        width = src->w;
        height = src->h;
    }
    FrameRegions().Drawn(TRegion{x, y, width, height});
    return Blit(src, x, y, width, height);
}

int32_t DrawBackdrop(const TSurface& s)
{
    if (!s)
        return 0;
    if (!BackBuffer)
        return -1;
    SDL_Surface* src = s.get();
    // Restored in parts only when a part is a plain copy of the same pixels.
    const bool eligible = src->w == BackBuffer->w && src->h == BackBuffer->h && CopiesPlainly(src, BackBuffer);
    static std::vector<TRegion> restore; // kept for its memory; the game's thread only
    if (FrameRegions().BeginBackdrop(src, 0, eligible, restore))
        return Blit(src, 0, 0, BackBuffer->w, BackBuffer->h);
    for (const TRegion& r : restore)
        if (const int32_t e = RestoreRegion(src, r); e != 0)
            return e;
    return 0;
}

int32_t DrawSurfaceOnto(const TSurface& target, const TSurface& s, int32_t x, int32_t y)
{
    if (!s)
        return 0;
    if (!target)
        return -1;
    FrameRegions().Forget(target.get());
    SDL_Rect dst{x, y, s.get()->w, s.get()->h};
    return SDL_BlitSurface(s.get(), nullptr, target.get(), &dst);
}

} // namespace rkt2
