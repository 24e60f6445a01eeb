#include "gfx/uGraphicDef.h"

#include <SDL.h>

#include <algorithm>
#include <iostream>

#include "app/DirTravel.h"
#include "app/FileIo.h"
#include "app/ProfileFields.h"
#include "app/uSettings.h"
#include "app/utils.h"

namespace rkt2 {

namespace {

// A ".rct" is a handful of lines; anything beyond this is not a court.
constexpr size_t kMaxRectFileBytes = 1024 * 1024;

void ReportBackground(const std::string& fileName, const std::string& why)
{
    std::cerr << "Court background \"" << fileName << "\" not shown (black court): " << why << '\n';
}

// Reads at most kMaxRectFileBytes; false when the file cannot be opened.
bool ReadRectFile(const std::string& fileName, std::string& text)
{
    return bool(ReadRegularFile(ResolvePath(fileName), kMaxRectFileBytes, text, TOverBound::TakeHead));
}

using G = TGraphicDef;

// The keys of "Court.ini", in the file's documented order.
constexpr TProfileField<TGraphicDef> kCourtFields[] = {
    Field<TTextField, &G::Background>("Graphics", "Background"),
    Field<TColourField, &G::BatColor>("Graphics", "BatColor"),
    Field<TColourField, &G::BatAltColor>("Graphics", "BatAltColor"),
    Field<TColourField, &G::BatEdgeColor>("Graphics", "BatEdgeColor"),
    Field<TColourField, &G::BatAltEdgeColor>("Graphics", "BatAltEdgeColor"),
    Field<TBoolField, &G::BatTransparent>("Graphics", "BatTransparent"),
    Field<TColourField, &G::BallColor>("Graphics", "BallColor"),
    Field<TColourField, &G::BallSpincolor>("Graphics", "BallSpincolor"),
    Field<TColourField, &G::GUIFontColor>("Graphics", "GUIFontColor"),
    Field<TTextField, &G::GameMusic>("Sound", "GameMusic"),
    Field<TIntegerField, &G::MusicVolume>("Sound", "MusicVolume"),
    Field<TTextField, &G::DefaultConfig>("Graphics", "DefaultConfig"),
};

} // namespace

void LoadCourtDef(const std::string& fileName, TGraphicDef& def)
{
    const TProfileFile ini(fileName);
    def = ReadFields<TGraphicDef>(ini, kCourtFields);
}

void PaintRectangles(std::string_view text, TSurface& s)
{
    if (!s)
        return;
    const int64_t w = s.get()->w;
    const int64_t h = s.get()->h;
    int32_t color = 0; // a first line without a colour paints black
    for (const std::string_view line : SplitLines(text)) {
        if (line.empty())
            continue;
        TRect r;
        ParseRect(line, r, color);
        // Clip in 64 bits: the numbers may be anything a 32-bit integer holds.
        const int64_t left = std::clamp<int64_t>(r.Left, 0, w);
        const int64_t top = std::clamp<int64_t>(r.Top, 0, h);
        const int64_t right = std::clamp<int64_t>(r.Right, 0, w);
        const int64_t bottom = std::clamp<int64_t>(r.Bottom, 0, h);
        if (right <= left || bottom <= top)
            continue; // empty, inverted or wholly off the surface
        FillSurface(s, uint32_t(color), TRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)});
    }
}

bool LoadBackground(const std::string& fileName, TSurface& s)
{
    FillSurface(s, 0x000000);
    const std::string ext = LowerExt(fileName);
    if (fileName.empty() || fileName.back() == '/')
        return true; // the theme names no picture: a black court by design
    if (ext == ".rct") {
        std::string text;
        if (!ReadRectFile(fileName, text)) {
            ReportBackground(fileName, "cannot open the rectangle file");
            return false;
        }
        PaintRectangles(text, s);
        return true;
    }
    if (ext != ".bmp" && ext != ".jpg") {
        ReportBackground(fileName, "not a .bmp, .jpg or .rct file");
        return false;
    }
    try {
        LoadPicture(s, fileName);
    } catch (const EPictureError& e) {
        FillSurface(s, 0x000000); // nothing half-drawn
        ReportBackground(fileName, e.what());
        return false;
    }
    return true;
}

} // namespace rkt2
