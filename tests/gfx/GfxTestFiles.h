/*
 * Turns a caller's function of (x, y) into picture files, and moves whole files in and out of
 * memory as bytes. The BMP path fills an SDL surface and lets SDL save it; the JPEG path asks for
 * colours row by row and hands them to libjpeg. The picture writers return false when a file
 * cannot be opened or saved.
 */
#pragma once
// Picture files for the gfx tests, written by the tests themselves into a
// fresh temporary folder.

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "support/TempFolder.h"

namespace rkt2::test {

// An XRGB8888 picture whose pixel (x, y) is pixel(x, y) as 0x00RRGGBB.
template <class F> SDL_Surface* MakePicture(int w, int h, F pixel)
{
    // The caller owns the surface and frees it with SDL_FreeSurface.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = pixel(x, y);
    return s;
}

template <class F> bool WriteBmp(const std::string& file, int w, int h, F pixel)
{
    SDL_Surface* s = MakePicture(w, h, pixel);
    const bool ok = SDL_SaveBMP(s, file.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

// A baseline JPEG at high quality, written with libjpeg's compressor.
template <class F> bool WriteJpeg(const std::string& file, int w, int h, F pixel)
{
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // The error manager must be set before jpeg_create_compress, which may already report through
    // it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality then rescales the
    // tables made here.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    // libjpeg advances next_scanline with each row written, so it is both the loop condition and
    // y.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = pixel(x, int(cinfo.next_scanline));
            row[size_t(x) * 3] = uint8_t(c >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(c >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(c);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closing flushes what stdio still holds, so a write failure may show only here.
    return std::fclose(out) == 0;
}

inline std::vector<char> ReadBytes(const std::string& file)
{
    std::vector<char> data;
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    return data;
}

inline void WriteBytes(const std::string& file, const std::vector<char>& data)
{
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        // An empty vector still leaves an empty file, since opening with "wb" truncates.
        if (!data.empty())
            std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
}

// Channel distance of two 0x00RRGGBB colours (JPEG is lossy).
inline int ColorDistance(uint32_t a, uint32_t b)
{
    // The largest single channel difference, not the sum: 0x102030 and 0x112530 give 5.
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int x = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        d = std::max(d, x < 0 ? -x : x);
    }
    return d;
}

} // namespace rkt2::test
