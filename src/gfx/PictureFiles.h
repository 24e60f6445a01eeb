#pragma once
// Decoders behind LoadPicture. Each takes the whole file in memory and
// answers a new surface in whatever format the decoder produces, or raises
// EPictureError naming `fileName`.

#include <cstddef>
#include <cstdint>
#include <string>

#include "gfx/SdlPtrs.h"

namespace rkt2 {

// Pictures larger than this on either side are refused before any pixel
// memory is allocated: a damaged header must not ask for gigabytes.
constexpr int32_t kMaxPictureSide = 8192; // pixels

OwnedSurface DecodeBmp(const uint8_t* data, size_t size, const std::string& fileName);
OwnedSurface DecodeJpeg(const uint8_t* data, size_t size, const std::string& fileName);

} // namespace rkt2
