// JPEG pictures through libjpeg. libjpeg reports errors by calling a handler
// that must not return; ours jumps back to the decode call so a damaged file
// becomes an EPictureError instead of ending the program. Warnings (a file
// cut short, corrupt entropy data) are treated as errors too: libjpeg would
// otherwise hand back a grey-filled picture as if nothing had happened.

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "gfx/PictureFiles.h"
#include "gfx/Surfaces.h"

namespace rkt2 {

namespace {

struct TJpegErrorMgr {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<TJpegErrorMgr*>(cinfo->err);
    err->mgr.format_message(cinfo, err->text);
    std::longjmp(err->jump, 1);
}

void OnJpegMessage(j_common_ptr cinfo, int level)
{
    if (level < 0) // a warning: the data is damaged
        OnJpegError(cinfo);
}

// Plain C-style state only: nothing here may need a destructor, because the
// error handler leaves DecodeInto by longjmp.
struct TJpegJob {
    jpeg_decompress_struct cinfo;
    TJpegErrorMgr err;
    SDL_Surface* surface;
    bool created;
};

bool DecodeInto(TJpegJob& job, const uint8_t* data, size_t size)
{
    job.cinfo.err = jpeg_std_error(&job.err.mgr);
    job.err.mgr.error_exit = OnJpegError;
    job.err.mgr.emit_message = OnJpegMessage;
    if (setjmp(job.err.jump))
        return false;
    jpeg_create_decompress(&job.cinfo);
    job.created = true;
    jpeg_mem_src(&job.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&job.cinfo, TRUE);
    if (job.cinfo.image_width > unsigned(kMaxPictureSide) || job.cinfo.image_height > unsigned(kMaxPictureSide)) {
        std::snprintf(job.err.text, sizeof job.err.text, "picture of %ux%u is too large", job.cinfo.image_width,
                      job.cinfo.image_height);
        return false;
    }
    // The data of a picture takes at least a few bits per 8 x 8 block (one
    // plain colour comes to about 250 pixels a byte): a header claiming far
    // more pixels than its file can hold is refused before anything is
    // allocated for them.
    constexpr uint64_t kMaxPixelsPerByte = 4096;
    if (uint64_t(job.cinfo.image_width) * job.cinfo.image_height > uint64_t(size) * kMaxPixelsPerByte) {
        std::snprintf(job.err.text, sizeof job.err.text, "the file is shorter than its picture");
        return false;
    }
    job.cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&job.cinfo);
    if (job.cinfo.output_components != 3) {
        std::snprintf(job.err.text, sizeof job.err.text, "unsupported colour layout");
        return false;
    }
    job.surface = SDL_CreateRGBSurfaceWithFormat(0, int(job.cinfo.output_width), int(job.cinfo.output_height), 24,
                                                 SDL_PIXELFORMAT_RGB24);
    if (!job.surface) {
        std::snprintf(job.err.text, sizeof job.err.text, "out of memory");
        return false;
    }
    auto* pixels = static_cast<uint8_t*>(job.surface->pixels);
    while (job.cinfo.output_scanline < job.cinfo.output_height) {
        JSAMPROW row = pixels + size_t(job.cinfo.output_scanline) * size_t(job.surface->pitch);
        jpeg_read_scanlines(&job.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&job.cinfo);
    return true;
}

} // namespace

OwnedSurface DecodeJpeg(const uint8_t* data, size_t size, const std::string& fileName)
{
    TJpegJob job;
    std::memset(&job, 0, sizeof job);
    const bool ok = DecodeInto(job, data, size);
    if (job.created)
        jpeg_destroy_decompress(&job.cinfo);
    OwnedSurface result(job.surface);
    if (!ok)
        throw EPictureError("Cannot read picture \"" + fileName + "\": " + job.err.text);
    return result;
}

} // namespace rkt2
