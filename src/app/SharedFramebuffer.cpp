// The window's framebuffer in X shared memory (see SharedFramebuffer.h).
// One image as large as the window; every send asks the server, with its last
// put only (the server works through requests in order), to say when it is
// done. Errors on this connection go through the window layer's handler: the
// window gone is the window's loss, as on SDL's connection; anything else
// closes this framebuffer and the display goes back to SDL's.

#include "SharedFramebuffer.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include "X11Errors.h"

namespace rkt2 {

struct TSharedFramebuffer::TImpl {
    Display* display = nullptr; // ours, not SDL's
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;
    SDL_Surface* surface = nullptr;
    int completion = 0; // the event type of a finished put
    int32_t w = 0, h = 0;
    uint32_t awaiting = 0; // sends the server has not said it finished
    bool failed = false;   // an error on the connection (set by the handler)
    uint64_t waits = 0;
    uint32_t images = 0;

    void DropImage()
    {
        if (surface != nullptr) {
            SDL_FreeSurface(surface);
            surface = nullptr;
        }
        if (attached) {
            XShmDetach(display, &segment);
            // The server lets go of the segment before we do.
            XSync(display, False);
            attached = false;
        }
        if (image != nullptr) {
            image->data = nullptr; // the segment's, not Xlib's to free
            XDestroyImage(image);
            image = nullptr;
        }
        if (segment.shmaddr != nullptr) {
            shmdt(segment.shmaddr);
            segment.shmaddr = nullptr;
        }
        awaiting = 0;
        w = h = 0;
    }

    void CloseAll()
    {
        if (display == nullptr)
            return;
        DropImage();
        if (gc != nullptr) {
            XFreeGC(display, gc);
            gc = nullptr;
        }
        ReleaseConnectionErrors(display);
        XCloseDisplay(display);
        display = nullptr;
        window = 0;
    }

    bool Connect(SDL_Window* sdlWindow)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11 ||
            info.info.x11.display == nullptr)
            return false;
        const Window xwindow = info.info.x11.window;
        if (display != nullptr && xwindow == window)
            return true;
        CloseAll();
        display = XOpenDisplay(DisplayString(info.info.x11.display));
        if (display == nullptr)
            return false;
        failed = false;
        ClaimConnectionErrors(display, &failed);
        window = xwindow;
        int major = 0, minor = 0;
        Bool pixmaps = False;
        if (!XShmQueryVersion(display, &major, &minor, &pixmaps)) {
            CloseAll();
            return false;
        }
        completion = XShmGetEventBase(display) + ShmCompletion;
        return true;
    }

    bool MakeImage(int32_t width, int32_t height)
    {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, window, &a) == 0 || a.visual == nullptr)
            return false;
        // The display writes XRGB8888; any other visual is SDL's to convert.
        // (Xvfb gives windows a DirectColor visual of the same layout.)
        const Visual* v = a.visual;
        if (a.depth != 24 || (v->c_class != TrueColor && v->c_class != DirectColor) || v->red_mask != 0xFF0000 || v->green_mask != 0x00FF00 ||
            v->blue_mask != 0x0000FF)
            return false;
        image = XShmCreateImage(display, a.visual, unsigned(a.depth), ZPixmap, nullptr, &segment, unsigned(width),
                                unsigned(height));
        const int hostOrder = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
        if (image == nullptr || image->bits_per_pixel != 32 || image->byte_order != hostOrder)
            return false;
        const size_t bytes = size_t(image->bytes_per_line) * size_t(height);
        segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment.shmid < 0)
            return false;
        void* at = shmat(segment.shmid, nullptr, 0);
        if (at == reinterpret_cast<void*>(-1)) {
            shmctl(segment.shmid, IPC_RMID, nullptr);
            return false;
        }
        segment.shmaddr = image->data = static_cast<char*>(at);
        segment.readOnly = False;
        // A remote server cannot attach: the error says so, after the sync.
        XShmAttach(display, &segment);
        if (gc == nullptr)
            gc = XCreateGC(display, window, 0, nullptr);
        XSync(display, False);
        // Both sides hold it now: it goes away with the last of them, even if
        // the game does not end in order.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (failed)
            return false;
        attached = true;
        surface = SDL_CreateRGBSurfaceWithFormatFrom(image->data, width, height, 32, image->bytes_per_line,
                                                     SDL_PIXELFORMAT_RGB888);
        if (surface == nullptr)
            return false;
        w = width;
        h = height;
        ++images;
        return true;
    }
};

TSharedFramebuffer::TSharedFramebuffer() : impl_(std::make_unique<TImpl>()) {}

TSharedFramebuffer::~TSharedFramebuffer()
{
    impl_->CloseAll();
}

bool TSharedFramebuffer::Open(SDL_Window* window, int32_t w, int32_t h)
{
    TImpl& m = *impl_;
    if (window == nullptr || w <= 0 || h <= 0 || !m.Connect(window)) {
        m.CloseAll();
        return false;
    }
    if (m.failed) {
        m.CloseAll();
        return false;
    }
    if (m.surface != nullptr && m.w == w && m.h == h)
        return true;
    m.DropImage();
    if (!m.MakeImage(w, h)) {
        m.CloseAll();
        return false;
    }
    return true;
}

bool TSharedFramebuffer::IsOpen() const
{
    return impl_->surface != nullptr;
}

void TSharedFramebuffer::Close()
{
    impl_->CloseAll();
}

SDL_Surface* TSharedFramebuffer::Surface() const
{
    return impl_->surface;
}

void TSharedFramebuffer::WaitUntilRead()
{
    TImpl& m = *impl_;
    if (m.display == nullptr)
        return;
    XEvent e;
    // Normally the answers came long ago and only need taking from the queue.
    while (m.awaiting > 0 && XCheckTypedEvent(m.display, m.completion, &e) == True)
        --m.awaiting;
    if (m.awaiting == 0)
        return;
    // Not yet: everything sent so far is answered by the end of a round trip,
    // or has met an error; either way the server is done reading.
    ++m.waits;
    XSync(m.display, False);
    while (XCheckTypedEvent(m.display, m.completion, &e) == True) {
    }
    m.awaiting = 0;
}

bool TSharedFramebuffer::Send(const SDL_Rect* rects, int32_t count)
{
    TImpl& m = *impl_;
    if (m.surface == nullptr || m.failed)
        return false;
    if (count <= 0)
        return true;
    for (int32_t i = 0; i < count; ++i) {
        const SDL_Rect& r = rects[i];
        const bool last = i + 1 == count;
        XShmPutImage(m.display, m.window, m.gc, m.image, r.x, r.y, r.x, r.y, unsigned(r.w), unsigned(r.h),
                     last ? True : False);
    }
    ++m.awaiting;
    XFlush(m.display);
    return true;
}

uint32_t TSharedFramebuffer::Images() const
{
    return impl_->images;
}

uint64_t TSharedFramebuffer::Waits() const
{
    return impl_->waits;
}

} // namespace rkt2
