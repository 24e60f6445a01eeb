#pragma once
// The game window's picture in X shared memory, sent without waiting.
//
// SDL's own window framebuffer waits for the X server after every update (a
// full round trip per frame, a fifth of a match's main thread). This one asks
// the server to say when it has read the pixels and only waits for that
// answer before the pixels are written again, which a frame later has
// normally long arrived. It runs on a connection of its own, so that SDL's
// event pump does not swallow the answers. Only on a local X server with a
// 24-bit true-colour window (the XRGB8888 the display writes); elsewhere
// Open says no and the display keeps SDL's framebuffer.

#include <cstdint>
#include <memory>

struct SDL_Rect;
struct SDL_Surface;
struct SDL_Window;

namespace rkt2 {

class TSharedFramebuffer {
  public:
    TSharedFramebuffer();
    ~TSharedFramebuffer();
    TSharedFramebuffer(const TSharedFramebuffer&) = delete;
    TSharedFramebuffer& operator=(const TSharedFramebuffer&) = delete;

    // A w x h framebuffer for `window` (made again when the size differs from
    // the open one); false where this cannot be done, and then it stays closed.
    bool Open(SDL_Window* window, int32_t w, int32_t h);
    bool IsOpen() const;
    void Close();

    // The pixels (XRGB8888) as a surface; null while closed. Write them only
    // after WaitUntilRead.
    SDL_Surface* Surface() const;
    // Returns once the server has read what was last sent (at once, normally).
    void WaitUntilRead();
    // Sends the rectangles and returns without waiting; false on a failure the
    // caller should report (a lost window is the window layer's to tell).
    bool Send(const SDL_Rect* rects, int32_t count);

    // Counts the images made (a new one has new pixels: lay them out again).
    uint32_t Images() const;
    // Sends that had to wait for the server, for the tests and the figures.
    uint64_t Waits() const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

} // namespace rkt2
