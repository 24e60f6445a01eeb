// Text on surfaces with SDL_ttf. Faces are found through fontconfig; the
// game's Windows face names map onto the free faces that share their
// metrics or look. Sizes are points at 96 dpi, so a 12-point font has an em
// of 16 pixels, as the game was laid out for.
//
// Opened fonts are kept for the run, keyed by file, size and style; rendered
// lines are kept too (most texts are drawn again every frame unchanged).
// One mutex guards both caches: the network status line is written from
// another thread.

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "gfx/Display.h"
#include "gfx/SdlPtrs.h"
#include "gfx/Surfaces.h"

namespace rkt2 {

TTextFont TextFont;

namespace {

struct TFontDeleter {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using FontPtr = std::unique_ptr<TTF_Font, TFontDeleter>;

// Where a face request ended up: a font file plus what fontconfig could not
// give (a bold or italic face it has no file for is drawn synthetically).
struct TFaceFile {
    std::string file; // empty when nothing was found
    int index = 0;
    bool synthBold = false;
    bool synthItalic = false;
};

struct TFaceRequest {
    std::string family;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// Line cache limit: menus show a few dozen lines; beyond this the text
// changes every frame (timers) and keeping it is pointless.
constexpr size_t kMaxCachedLines = 256;

struct TFcConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};

std::mutex textMutex;
bool ttfStarted = false;
// Our own fontconfig configuration rather than the library's global one, so
// it can be freed without pulling it from under anyone else.
std::unique_ptr<FcConfig, TFcConfigDeleter> fontConfig;
// PrepareText's thread; it alone sets fontConfig while it runs.
std::thread preparing;
std::map<std::tuple<std::string, bool, bool>, TFaceFile> faceFiles;
std::map<std::tuple<std::string, int, int, int, int>, FontPtr> openFonts; // file, index, size, style, outline
std::unordered_map<std::string, OwnedSurface> lines;

// Caller holds textMutex.
void JoinPreparing()
{
    if (preparing.joinable())
        preparing.join();
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

TFaceRequest MapFace(const std::string& name, bool bold, bool italic)
{
    TFaceRequest req;
    req.family = name;
    req.weight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    req.slant = italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
    const std::string n = Lower(name);
    if (n == "arial") {
        req.family = "Liberation Sans"; // same metrics
    } else if (n == "arial black") {
        req.family = "DejaVu Sans"; // wide; the heaviest weight installed
        req.weight = FC_WEIGHT_BLACK;
    } else if (n == "tahoma") {
        req.family = "DejaVu Sans";
    } else if (n == "fixedsys") {
        req.family = "DejaVu Sans Mono"; // a heavy monospaced screen face
        req.weight = FC_WEIGHT_BOLD;
    }
    return req;
}

TFaceFile FindFace(const TFaceRequest& req)
{
    TFaceFile face;
    JoinPreparing();
    if (!fontConfig) {
        fontConfig.reset(FcInitLoadConfigAndFonts());
        if (!fontConfig)
            return face;
    }
    FcPattern* pat = FcPatternCreate();
    if (!pat)
        return face;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(req.family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, req.weight);
    FcPatternAddInteger(pat, FC_SLANT, req.slant);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(fontConfig.get(), pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(fontConfig.get(), pat, &result);
    FcPatternDestroy(pat);
    if (!match)
        return face;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        face.file = reinterpret_cast<const char*>(file);
        int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
            face.index = index;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        face.synthBold = req.weight >= FC_WEIGHT_BOLD && weight < FC_WEIGHT_DEMIBOLD;
        face.synthItalic = req.slant != FC_SLANT_ROMAN && slant == FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return face;
}

// The opened font for a request, or nullptr when none can be had. Caller holds textMutex.
// `outline` > 0 gives the face opened once more with that outline set for
// good: a halo's letters come from it, so drawing halos never empties the
// plain face's glyphs (setting an outline on a face does), and both keep
// theirs from one text to the next.
TTF_Font* GetFont(const TTextFont& font, int32_t outline = 0)
{
    if (!ttfStarted) {
        if (TTF_Init() != 0)
            return nullptr;
        ttfStarted = true;
    }
    const auto faceKey = std::make_tuple(Lower(font.Name), font.Bold, font.Italic);
    auto faceIt = faceFiles.find(faceKey);
    if (faceIt == faceFiles.end())
        faceIt = faceFiles.emplace(faceKey, FindFace(MapFace(font.Name, font.Bold, font.Italic))).first;
    const TFaceFile& face = faceIt->second;
    if (face.file.empty())
        return nullptr;

    const int size = std::clamp(font.Size, 1, 400); // points
    const int style = (face.synthBold ? TTF_STYLE_BOLD : 0) | (face.synthItalic ? TTF_STYLE_ITALIC : 0);
    const auto key = std::make_tuple(face.file, face.index, size, style, outline);
    auto it = openFonts.find(key);
    if (it != openFonts.end())
        return it->second.get();
    FontPtr opened(TTF_OpenFontIndexDPI(face.file.c_str(), size, face.index, 96, 96));
    if (opened) {
        TTF_SetFontStyle(opened.get(), style);
        if (outline > 0)
            TTF_SetFontOutline(opened.get(), outline);
    }
    // A face that will not open is remembered as missing, so it is not retried every frame.
    return openFonts.emplace(key, std::move(opened)).first->second.get();
}

// The game's texts are single bytes in Latin-1.
std::string Latin1ToUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

SDL_Color GdiColor(uint32_t color) // 0x00BBGGRR
{
    return SDL_Color{Uint8(color & 0xFF), Uint8((color >> 8) & 0xFF), Uint8((color >> 16) & 0xFF), 255};
}

// The rendered line, from the cache or freshly made. Caller holds textMutex.
// A face opened with an outline (GetFont) renders the letters' halo: each
// glyph widened by that many pixels on every side, so the picture is
// 2 * outline larger both ways.
SDL_Surface* RenderLine(TTF_Font* ttf, const std::string& utf8, uint32_t color, bool solid)
{
    std::string key;
    key.reserve(utf8.size() + 40);
    key.append(reinterpret_cast<const char*>(&ttf), sizeof ttf);
    key.append(reinterpret_cast<const char*>(&color), sizeof color);
    key += solid ? 'S' : 'B';
    key += utf8;
    auto it = lines.find(key);
    if (it != lines.end())
        return it->second.get();
    const SDL_Color c = GdiColor(color);
    OwnedSurface made(solid ? TTF_RenderUTF8_Solid(ttf, utf8.c_str(), c)
                            : TTF_RenderUTF8_Blended(ttf, utf8.c_str(), c));
    if (!made)
        return nullptr;
    if (lines.size() >= kMaxCachedLines)
        lines.clear();
    return lines.emplace(std::move(key), std::move(made)).first->second.get();
}

// Text on the back buffer is a drawn rectangle of the frame; on a picture
// it changes that picture.
void Touched(SDL_Surface* target, const SDL_Rect& r)
{
    if (target == BackBuffer)
        FrameRegions().Drawn(TRegion{r.x, r.y, r.w, r.h});
    else
        FrameRegions().Forget(target);
}

// Texts that stand still over a still backdrop (a menu's items, a court's
// captions) look the same every frame, yet blending their letters and halo
// costs most of a resting frame. A text drawn at the same place in two frames
// running is kept: the pixels under it and the same pixels with the text
// blended in. When the pixels under it are the same again, the kept result is
// copied instead of blended; when not, it is blended and kept anew. Kept texts
// not drawn in the last frame are dropped, so a moving text keeps nothing.
struct TKeptText {
    OwnedSurface under;    // the target's pixels before the text, null until kept
    OwnedSurface composed; // the same with the text blended in
    SDL_Rect at{};         // where it was drawn
    uint64_t lastFrame = 0;
    bool seen = false;
};
std::unordered_map<std::string, TKeptText> kept;
uint64_t keptSweptAt = 0; // the frame of the last sweep

// Drops the kept texts not drawn in the last frame, once a frame: the menu's
// texts go with the first text the next screen draws. Caller holds textMutex.
void SweepKept()
{
    const uint64_t frame = FrameRegions().Frames();
    if (frame == keptSweptAt || kept.empty())
        return;
    keptSweptAt = frame;
    std::erase_if(kept, [frame](const auto& k) { return k.second.lastFrame + 1 < frame; });
}

} // namespace

void CarryKeptTexts()
{
    std::lock_guard lock(textMutex);
    const uint64_t frame = FrameRegions().Frames();
    for (auto& entry : kept)
        if (entry.second.lastFrame + 1 == frame)
            entry.second.lastFrame = frame;
}

namespace {

// Blends the text's halo (when any) and then its letters onto `target` at
// (left, y): under the letters, not instead of them, so the letters keep
// their colour. Each line is fetched just before its blit, since the halo's
// render may push the letters' line out of the cache.
void BlendLine(SDL_Surface* target, TTF_Font* ttf, TTF_Font* haloTtf, const std::string& utf8, int32_t left, int32_t y,
               uint32_t color, bool solid, uint32_t haloColor, int32_t halo)
{
    if (halo > 0) {
        if (SDL_Surface* ring = haloTtf ? RenderLine(haloTtf, utf8, haloColor, solid) : nullptr) {
            SDL_Rect at{left - halo, y - halo, ring->w, ring->h};
            Touched(target, at);
            SDL_BlitSurface(ring, nullptr, target, &at);
        }
    }
    if (SDL_Surface* line = RenderLine(ttf, utf8, color, solid)) {
        SDL_Rect dst{left, y, line->w, line->h};
        Touched(target, dst);
        SDL_BlitSurface(line, nullptr, target, &dst);
    }
}

// True when the rectangle of `target` at `at` holds the pixels of `copy`.
bool SamePixels(const SDL_Surface* target, const SDL_Rect& at, const SDL_Surface* copy)
{
    const int32_t bpp = target->format->BytesPerPixel;
    const size_t rowBytes = size_t(at.w) * size_t(bpp);
    for (int32_t row = 0; row < at.h; ++row) {
        const auto* a = static_cast<const uint8_t*>(target->pixels) + size_t(at.y + row) * size_t(target->pitch) +
                        size_t(at.x) * size_t(bpp);
        const auto* b = static_cast<const uint8_t*>(copy->pixels) + size_t(row) * size_t(copy->pitch);
        if (std::memcmp(a, b, rowBytes) != 0)
            return false;
    }
    return true;
}

// Copies the rectangle of `target` at `at` into `copy`, made (again) when it
// is missing or of another size.
void CopyInto(OwnedSurface& copy, SDL_Surface* target, const SDL_Rect& at)
{
    if (!copy || copy->w != at.w || copy->h != at.h) {
        copy.reset(SDL_CreateRGBSurfaceWithFormat(0, at.w, at.h, target->format->BitsPerPixel, target->format->format));
        if (!copy)
            return;
        SDL_SetSurfaceBlendMode(copy.get(), SDL_BLENDMODE_NONE);
    }
    SDL_Rect from = at;
    SDL_BlitSurface(target, &from, copy.get(), nullptr);
}

// The kept store's key: everything the call was given that shapes the
// pixels, and the target's size and format.
std::string KeptKey(const SDL_Surface* target, const std::string& text, int32_t x, int32_t y, const TTextFont& font,
                    uint32_t color, int32_t alignment, uint32_t haloColor, int32_t halo)
{
    std::string key;
    key.reserve(text.size() + font.Name.size() + 48);
    const uint32_t flags =
        (font.Bold ? 1u : 0u) | (font.Italic ? 2u : 0u) | (SDL_HasColorKey(const_cast<SDL_Surface*>(target)) ? 4u : 0u);
    for (const uint32_t v : {uint32_t(x), uint32_t(y), uint32_t(font.Size), flags, color, haloColor, uint32_t(halo),
                             uint32_t(alignment), target->format->format, uint32_t(target->w), uint32_t(target->h)})
        key.append(reinterpret_cast<const char*>(&v), sizeof v);
    key += font.Name;
    key += '\0';
    key += text;
    return key;
}

bool Unclipped(SDL_Surface* target)
{
    SDL_Rect clip;
    SDL_GetClipRect(target, &clip);
    return clip.x == 0 && clip.y == 0 && clip.w == target->w && clip.h == target->h && !SDL_MUSTLOCK(target);
}

// Copies the kept text when the pixels under it are those it was composed
// over; false when the caller must draw it. Caller holds textMutex.
bool CopyKept(SDL_Surface* target, const std::string& key)
{
    auto it = kept.find(key);
    if (it == kept.end() || !it->second.composed || !it->second.under || !Unclipped(target))
        return false;
    TKeptText& entry = it->second;
    if (!SamePixels(target, entry.at, entry.under.get()))
        return false;
    entry.lastFrame = FrameRegions().Frames();
    Touched(target, entry.at);
    SDL_Rect to = entry.at;
    SDL_BlitSurface(entry.composed.get(), nullptr, target, &to);
    return true;
}

// Draws the text onto the back buffer, keeping it when it was drawn at the
// same place in the last frame too; false when it cannot (it lies partly
// outside, the target is clipped or locked) and the caller draws it. Caller
// holds textMutex.
bool DrawKept(SDL_Surface* target, const std::string& key, const std::string& utf8, int32_t left, int32_t y,
              TTF_Font* ttf, TTF_Font* haloTtf, uint32_t color, bool solid, uint32_t haloColor, int32_t halo)
{
    SDL_Surface* ring = halo > 0 && haloTtf ? RenderLine(haloTtf, utf8, haloColor, solid) : nullptr;
    SDL_Surface* line = RenderLine(ttf, utf8, color, solid); // after the ring, which may empty the cache
    if (!line || (halo > 0 && !ring))
        return false;
    TRegion area{left, y, line->w, line->h};
    if (ring)
        area = BoundingRegion(area, TRegion{left - halo, y - halo, ring->w, ring->h});
    if (!Unclipped(target) || area.x < 0 || area.y < 0 || area.x + area.w > target->w || area.y + area.h > target->h)
        return false;
    const uint64_t frame = FrameRegions().Frames();
    TKeptText& entry = kept[key];
    const bool again = entry.seen && entry.lastFrame + 1 == frame;
    entry.seen = true;
    entry.lastFrame = frame;
    const SDL_Rect at{area.x, area.y, area.w, area.h};
    entry.at = at;
    if (!again) {
        entry.under.reset();
        entry.composed.reset();
        BlendLine(target, ttf, haloTtf, utf8, left, y, color, solid, haloColor, halo);
        return true;
    }
    CopyInto(entry.under, target, at);
    BlendLine(target, ttf, haloTtf, utf8, left, y, color, solid, haloColor, halo);
    CopyInto(entry.composed, target, at);
    if (!entry.under || !entry.composed)
        entry.under.reset();
    return true;
}

void DrawText(SDL_Surface* target, const std::string& text, int32_t x, int32_t y, const TTextFont& font, uint32_t color,
              int32_t alignment, uint32_t haloColor = 0, int32_t halo = 0)
{
    if (!target || text.empty())
        return;
    std::lock_guard lock(textMutex);
    SweepKept();
    std::string keptKey;
    if (target == BackBuffer) {
        keptKey = KeptKey(target, text, x, y, font, color, alignment, haloColor, halo);
        if (CopyKept(target, keptKey))
            return;
    }
    TTF_Font* ttf = GetFont(font);
    if (!ttf)
        return;
    // Anti-aliased edges would blend towards the key colour and show as a
    // dark fringe once the key makes the background transparent.
    const bool solid = SDL_HasColorKey(target) == SDL_TRUE;
    const std::string utf8 = Latin1ToUtf8(text);
    const SDL_Surface* line = RenderLine(ttf, utf8, color, solid);
    if (!line)
        return;
    TTF_Font* haloTtf = halo > 0 ? GetFont(font, halo) : nullptr;
    int32_t left = x;
    if (alignment == AlignCenter)
        left = x - line->w / 2;
    else if (alignment == AlignRight)
        left = x - line->w;
    if (!keptKey.empty() && DrawKept(target, keptKey, utf8, left, y, ttf, haloTtf, color, solid, haloColor, halo))
        return;
    BlendLine(target, ttf, haloTtf, utf8, left, y, color, solid, haloColor, halo);
}

// WCAG 2 relative luminance of a GDI colour (0x00BBGGRR).
double Luminance(uint32_t color)
{
    auto channel = [](uint32_t v) {
        const double c = double(v & 0xFF) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color) + 0.7152 * channel(color >> 8) + 0.0722 * channel(color >> 16);
}

} // namespace

void WriteText(SDL_Surface* target, const std::string& text, int32_t x, int32_t y, uint32_t color, int32_t alignment)
{
    DrawText(target, text, x, y, TextFont, color, alignment);
}

void WriteTextFont(SDL_Surface* target, const std::string& text, int32_t x, int32_t y, const TTextFont& font,
                   int32_t alignment)
{
    DrawText(target, text, x, y, font, font.Color, alignment);
}

void WriteTextHalo(SDL_Surface* target, const std::string& text, int32_t x, int32_t y, uint32_t color,
                   uint32_t haloColor, int32_t halo, int32_t alignment)
{
    DrawText(target, text, x, y, TextFont, color, alignment, haloColor, halo);
}

uint32_t HaloColorFor(uint32_t color)
{
    // Every colour stands at least 4.58 : 1 from black or from white.
    const double l = Luminance(color);
    const double onBlack = (l + 0.05) / 0.05;
    const double onWhite = 1.05 / (l + 0.05);
    return onBlack >= onWhite ? 0x00000000u : 0x00FFFFFFu;
}

int32_t FontHeightPixels(const TTextFont& font)
{
    // The faces are opened at 96 dpi, so a font's em is Size * 96 / 72 pixels;
    // halves round away from zero as the platform's MulDiv does.
    const int64_t scaled = int64_t(font.Size < 0 ? -int64_t(font.Size) : font.Size) * 96;
    return int32_t((scaled + 36) / 72);
}

void TextExtent(const TTextFont& font, const std::string& text, int32_t& width, int32_t& height)
{
    width = 0;
    height = 0;
    std::lock_guard lock(textMutex);
    TTF_Font* ttf = GetFont(font);
    if (!ttf)
        return;
    int w = 0, h = 0;
    if (text.empty())
        h = TTF_FontHeight(ttf);
    else if (TTF_SizeUTF8(ttf, Latin1ToUtf8(text).c_str(), &w, &h) != 0)
        return;
    width = w;
    height = h;
}

bool FontHasGlyph(const TTextFont& font, uint8_t ch)
{
    if (ch < 32 || (ch >= 127 && ch < 160))
        return false; // control characters: nothing to draw
    std::lock_guard lock(textMutex);
    TTF_Font* ttf = GetFont(font);
    return ttf && TTF_GlyphIsProvided(ttf, Uint16(ch)) != 0;
}

void PrepareText()
{
    std::lock_guard lock(textMutex);
    if (fontConfig || preparing.joinable())
        return;
    preparing = std::thread([] { fontConfig.reset(FcInitLoadConfigAndFonts()); });
}

void FinishPreparingText()
{
    std::lock_guard lock(textMutex);
    JoinPreparing();
}

void ShutdownText()
{
    std::lock_guard lock(textMutex);
    JoinPreparing();
    kept.clear();
    lines.clear();
    openFonts.clear();
    faceFiles.clear();
    if (ttfStarted) {
        TTF_Quit();
        ttfStarted = false;
    }
    fontConfig.reset();
}

} // namespace rkt2
