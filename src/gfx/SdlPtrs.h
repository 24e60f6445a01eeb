#pragma once
// Owning holders for the SDL objects of the display layer.

#include <SDL.h>

#include <memory>

namespace rkt2 {

struct SdlRendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct SdlTextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
struct SdlSurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

using RendererPtr = std::unique_ptr<SDL_Renderer, SdlRendererDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlTextureDeleter>;
using OwnedSurface = std::unique_ptr<SDL_Surface, SdlSurfaceDeleter>;

// The SDL pixel format of the back buffer and every off-screen surface at a
// given depth: 16 -> RGB565, anything else -> XRGB8888.
inline Uint32 PixelFormatForBits(int bits)
{
    return bits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
}

} // namespace rkt2
