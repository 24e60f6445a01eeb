// The X11 side of the game's window (see WindowSystem.h). SDL keeps its own
// connection to the X server; the watch and the real size use it through
// SDL's window-manager info, the message box opens a connection of its own so
// that it works before the game's window exists and after it is gone.

#include "WindowSystem.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "QuitSignals.h"

namespace rkt2 {

uint32_t WindowSizeChanges = 0;

namespace {

// The watched window: its connection and id (0 when none), and whether it
// was destroyed from outside. Written by the error handler, which Xlib calls
// on the main thread, inside whichever X call met the error.
SDL_Window* gSdlWindow = nullptr;
Display* gDisplay = nullptr;
Window gWindow = 0;
bool gLost = false;
bool gDestroyed = false; // the watched X window was destroyed: by SDL or by someone else?
bool gFilterSet = false;
// The message box's own connection while a box is open.
Display* gBoxDisplay = nullptr;
XErrorHandler gPreviousHandler = nullptr;

int OnXError(Display* display, XErrorEvent* error)
{
    // The game's window is gone: the request that met it failed (a present, a
    // size query) and every later one on its resources fails as well. The
    // game is ending like a closed window; none of these may end it sooner.
    if (gWindow != 0 && (gLost || ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
                                   error->resourceid == gWindow))) {
        gLost = true;
        return 0;
    }
    // The box is the game's way of saying something; a refusal to focus or
    // place it must not end the game.
    if (display != nullptr && display == gBoxDisplay)
        return 0;
    return gPreviousHandler != nullptr ? gPreviousHandler(display, error) : 0;
}

// Ours in front of whatever is there now: SDL puts the one it found back when
// its video system ends, which may be Xlib's own (that ends the process).
void InstallErrorHandler()
{
    const XErrorHandler current = XSetErrorHandler(OnXError);
    if (current != OnXError)
        gPreviousHandler = current;
}

// SDL hands X events it does not use itself as window-manager events: the
// game's window destroyed is one of them. None is queued for the game.
int FilterWindowSystemEvents(void*, SDL_Event* event)
{
    if (event->type != SDL_SYSWMEVENT)
        return 1;
    const SDL_SysWMmsg* msg = event->syswm.msg;
    if (msg != nullptr && msg->subsystem == SDL_SYSWM_X11 && msg->msg.x11.event.type == DestroyNotify && gWindow != 0 &&
        msg->msg.x11.event.xdestroywindow.window == gWindow)
        gDestroyed = true; // whose doing it was is asked outside SDL's own work (WindowLost)
    return 0;
}

bool X11Of(SDL_Window* window, Display*& display, Window& xwindow)
{
    if (window == nullptr)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return display != nullptr && xwindow != 0;
}

bool RectOf(Display* display, Window window, TScreenRect& rect)
{
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, window, &a) == 0)
        return false;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return false;
    rect = TScreenRect{x, y, a.width, a.height};
    return a.width > 0 && a.height > 0;
}

} // namespace

void WatchWindow(SDL_Window* window)
{
    gLost = false;
    gDestroyed = false;
    Display* display = nullptr;
    Window xwindow = 0;
    if (!X11Of(window, display, xwindow))
        return;
    gSdlWindow = window;
    gDisplay = display;
    gWindow = xwindow;
    InstallErrorHandler();
    SDL_SetEventFilter(FilterWindowSystemEvents, nullptr);
    gFilterSet = true;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void SettleWindowErrors()
{
    // The errors of what was sent so far come back now, while our handler
    // takes them: SDL puts Xlib's own handler back before it closes the
    // connection, and that one would end the process on a gone window.
    if (gDisplay != nullptr)
        XSync(gDisplay, False);
}

void UnwatchWindow()
{
    if (gFilterSet) {
        SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
        SDL_SetEventFilter(nullptr, nullptr);
        gFilterSet = false;
    }
    gSdlWindow = nullptr;
    gDisplay = nullptr;
    gWindow = 0;
}

bool WindowLost()
{
    if (gDestroyed) {
        gDestroyed = false;
        // SDL itself makes the window anew when a GL renderer needs another
        // visual: the game's window is then the new one, not lost.
        Display* display = nullptr;
        Window now = 0;
        if (X11Of(gSdlWindow, display, now) && now != gWindow) {
            gDisplay = display;
            gWindow = now;
        } else {
            gLost = true;
        }
    }
    return gLost;
}

bool WaitForWindowSystem(SDL_Window* window, uint32_t timeoutMs)
{
    Display* display = nullptr;
    Window xwindow = 0;
    if (gLost || !X11Of(window, display, xwindow))
        return false;
    // What SDL has read already, and what Xlib holds unread, is there now.
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || XEventsQueued(display, QueuedAfterFlush) > 0)
        return true;
    pollfd watch{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
    // A signal cuts the wait short, which is what a quit request wants.
    poll(&watch, 1, int(timeoutMs));
    return true;
}

bool RealWindowRect(SDL_Window* window, TScreenRect& rect)
{
    Display* display = nullptr;
    Window xwindow = 0;
    if (gLost || !X11Of(window, display, xwindow))
        return false;
    return RectOf(display, xwindow, rect);
}

TScreenRect PlaceMessageBox(int32_t boxW, int32_t boxH, const TScreenRect* over, const TScreenRect& screen)
{
    const TScreenRect& centre = over != nullptr && over->w > 0 && over->h > 0 ? *over : screen;
    TScreenRect r{centre.x + (centre.w - boxW) / 2, centre.y + (centre.h - boxH) / 2, boxW, boxH};
    // Inside the screen: the far edges first, so that a box larger than the
    // screen keeps its top-left corner (its caption and first line) on it.
    r.x = std::max(std::min(r.x, screen.x + screen.w - boxW), screen.x);
    r.y = std::max(std::min(r.y, screen.y + screen.h - boxH), screen.y);
    return r;
}

std::vector<std::string> WrapText(std::string_view text, int32_t maxWidth,
                                  const std::function<int32_t(std::string_view)>& width)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        const std::string_view paragraph = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        std::string line;
        size_t i = 0;
        bool any = false;
        while (i < paragraph.size()) {
            while (i < paragraph.size() && paragraph[i] == ' ')
                ++i;
            if (i >= paragraph.size())
                break;
            size_t j = paragraph.find(' ', i);
            if (j == std::string_view::npos)
                j = paragraph.size();
            std::string_view word = paragraph.substr(i, j - i);
            i = j;
            const std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
            if (width(joined) <= maxWidth) {
                line = joined;
                continue;
            }
            if (!line.empty()) {
                lines.push_back(line);
                any = true;
                line.clear();
            }
            // A word wider than a whole line is cut where it must be.
            while (width(word) > maxWidth) {
                size_t n = 1;
                while (n < word.size() && width(word.substr(0, n + 1)) <= maxWidth)
                    ++n;
                lines.emplace_back(word.substr(0, n));
                any = true;
                word.remove_prefix(n);
            }
            line = std::string(word);
        }
        if (!line.empty() || !any)
            lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

namespace {

// What the box looks like: black on light grey, an "OK" button below the text.
constexpr int32_t kPad = 16;           // px around the text and the button
constexpr int32_t kScreenMargin = 8;   // px kept free at each side of the screen
constexpr int32_t kMaxTextWidth = 600; // px: a long message reads better in lines
constexpr const char* kButton = "OK";

XFontStruct* LoadBoxFont(Display* d)
{
    // A plain sans-serif of 14 px where the server has one, a larger fixed
    // font next; "fixed" every server has.
    for (const char* name : {"-*-helvetica-medium-r-normal--14-*-*-*-p-*-iso8859-1",
                             "-misc-fixed-medium-r-normal--15-*-*-*-*-*-iso8859-1", "9x15", "fixed"})
        if (XFontStruct* f = XLoadQueryFont(d, name))
            return f;
    return nullptr;
}

int32_t TextWidth(XFontStruct* font, std::string_view s)
{
    return XTextWidth(font, s.data(), static_cast<int>(s.size()));
}

unsigned long Grey(Display* d, int screen, unsigned short level)
{
    XColor c{};
    c.red = c.green = c.blue = level;
    c.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(d, DefaultColormap(d, screen), &c))
        return c.pixel;
    return WhitePixel(d, screen);
}

} // namespace

bool ShowWindowSystemBox(const char* caption, const char* text)
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == 0)
        return false;
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return false;
    InstallErrorHandler();
    gBoxDisplay = d;
    XFontStruct* font = LoadBoxFont(d);
    if (font == nullptr) {
        gBoxDisplay = nullptr;
        XCloseDisplay(d);
        return false;
    }
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    const TScreenRect screenRect{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};

    // Over the game's window when it still has one (asked on this connection:
    // where it really is, not where it was asked to be).
    TScreenRect over;
    const bool haveOver = gWindow != 0 && !gLost && RectOf(d, gWindow, over);

    const int32_t lineH = font->ascent + font->descent + 2;
    const int32_t maxText =
        std::max<int32_t>(8 * TextWidth(font, "M"), std::min(kMaxTextWidth, screenRect.w - 2 * (kPad + kScreenMargin)));
    const std::vector<std::string> lines =
        WrapText(text ? text : "", maxText, [&](std::string_view s) { return TextWidth(font, s); });
    int32_t textW = 0;
    for (const auto& l : lines)
        textW = std::max(textW, TextWidth(font, l));
    const int32_t buttonW = std::max<int32_t>(80, TextWidth(font, kButton) + 24);
    const int32_t buttonH = lineH + 10;
    const int32_t boxW = std::max(textW, buttonW) + 2 * kPad;
    const int32_t boxH = kPad + int32_t(lines.size()) * lineH + kPad + buttonH + kPad;
    const TScreenRect at = PlaceMessageBox(boxW, boxH, haveOver ? &over : nullptr, screenRect);

    const unsigned long background = Grey(d, screen, 0xE000);
    XSetWindowAttributes wa{};
    wa.background_pixel = background;
    wa.border_pixel = BlackPixel(d, screen);
    wa.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    const Window box = XCreateWindow(d, root, at.x, at.y, unsigned(boxW), unsigned(boxH), 1, CopyFromParent,
                                     InputOutput, CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask, &wa);
    XStoreName(d, box, caption ? caption : "");
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const std::string title = caption ? caption : "";
    XChangeProperty(d, box, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    XClassHint cls{const_cast<char*>("rkt2-message"), const_cast<char*>("RKT2")};
    XSetClassHint(d, box, &cls);
    const long pid = long(getpid());
    XChangeProperty(d, box, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    const Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(d, box, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog), 1);
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, box, &deleteWindow, 1);
    if (haveOver)
        XSetTransientForHint(d, box, gWindow);
    if (XSizeHints* hints = XAllocSizeHints()) {
        // Our own place and size: a window manager keeps them.
        hints->flags = USPosition | USSize | PMinSize | PMaxSize;
        hints->x = at.x;
        hints->y = at.y;
        hints->width = hints->min_width = hints->max_width = boxW;
        hints->height = hints->min_height = hints->max_height = boxH;
        XSetWMNormalHints(d, box, hints);
        XFree(hints);
    }
    XMapRaised(d, box);
    GC gc = XCreateGC(d, box, 0, nullptr);
    XSetFont(d, gc, font->fid);
    const int32_t bx = (boxW - buttonW) / 2, by = boxH - kPad - buttonH;

    auto draw = [&] {
        XSetForeground(d, gc, background);
        XFillRectangle(d, box, gc, 0, 0, unsigned(boxW), unsigned(boxH));
        XSetForeground(d, gc, BlackPixel(d, screen));
        for (size_t i = 0; i < lines.size(); ++i)
            XDrawString(d, box, gc, kPad, kPad + font->ascent + int(i) * lineH, lines[i].data(), int(lines[i].size()));
        XSetForeground(d, gc, WhitePixel(d, screen));
        XFillRectangle(d, box, gc, bx, by, unsigned(buttonW), unsigned(buttonH));
        XSetForeground(d, gc, BlackPixel(d, screen));
        XDrawRectangle(d, box, gc, bx, by, unsigned(buttonW - 1), unsigned(buttonH - 1));
        XDrawRectangle(d, box, gc, bx + 1, by + 1, unsigned(buttonW - 3), unsigned(buttonH - 3));
        XDrawString(d, box, gc, bx + (buttonW - TextWidth(font, kButton)) / 2,
                    by + (buttonH - lineH) / 2 + 1 + font->ascent, kButton, int(std::strlen(kButton)));
    };

    bool done = false;
    bool pressedOnButton = false;
    XFlush(d);
    while (!done && !QuitSignalled()) {
        while (!done && XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            switch (e.type) {
            case Expose:
                if (e.xexpose.count == 0)
                    draw();
                break;
            case MapNotify:
                // Without a window manager nobody gives the box the keyboard.
                XSetInputFocus(d, box, RevertToPointerRoot, CurrentTime);
                break;
            case KeyPress: {
                const KeySym key = XLookupKeysym(&e.xkey, 0);
                if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space)
                    done = true;
                break;
            }
            case ButtonPress:
                pressedOnButton =
                    e.xbutton.x >= bx && e.xbutton.x < bx + buttonW && e.xbutton.y >= by && e.xbutton.y < by + buttonH;
                break;
            case ButtonRelease:
                if (pressedOnButton && e.xbutton.x >= bx && e.xbutton.x < bx + buttonW && e.xbutton.y >= by &&
                    e.xbutton.y < by + buttonH)
                    done = true;
                pressedOnButton = false;
                break;
            case ClientMessage:
                if (Atom(e.xclient.data.l[0]) == deleteWindow)
                    done = true;
                break;
            case DestroyNotify:
                if (e.xdestroywindow.window == box)
                    done = true;
                break;
            default:
                break;
            }
        }
        if (done || QuitSignalled())
            break;
        XFlush(d);
        // A signal ends the wait at once (poll returns); the timeout only
        // bounds how late a signal that came just before the wait is seen.
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 100);
    }
    XFreeGC(d, gc);
    XDestroyWindow(d, box);
    XFreeFont(d, font);
    XSync(d, False);
    gBoxDisplay = nullptr;
    XCloseDisplay(d);
    return true;
}

} // namespace rkt2
