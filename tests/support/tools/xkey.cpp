// Test helper for the settings editor's end-to-end tests: real key events
// through the XTest extension (for keys xdotool cannot send on its own, such
// as Right Ctrl), input focus, and the window manager's close request.
//
//   xkey key <keysym name>     press and release one key (e.g. Up, Control_R)
//   xkey focus <window id>     give a window the keyboard focus
//   xkey close <window id>     ask a window to close, as its close box does

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

struct TDisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

int SendKey(Display* d, const char* name)
{
    const KeySym sym = XStringToKeysym(name);
    if (sym == NoSymbol) {
        std::fprintf(stderr, "xkey: unknown keysym %s\n", name);
        return 2;
    }
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0) {
        std::fprintf(stderr, "xkey: no keycode for %s\n", name);
        return 2;
    }
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    return 0;
}

int Focus(Display* d, Window w)
{
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    return 0;
}

int RequestClose(Display* d, Window w)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XSync(d, False);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: xkey key <keysym> | focus <window> | close <window>\n");
        return 2;
    }
    std::unique_ptr<Display, TDisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "xkey: cannot open display\n");
        return 1;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display.get(), &event, &error, &major, &minor)) {
        std::fprintf(stderr, "xkey: no XTest extension\n");
        return 1;
    }
    const std::string_view command = argv[1];
    if (command == "key")
        return SendKey(display.get(), argv[2]);
    const Window window = Window(std::strtoul(argv[2], nullptr, 0));
    if (command == "focus")
        return Focus(display.get(), window);
    if (command == "close")
        return RequestClose(display.get(), window);
    std::fprintf(stderr, "xkey: unknown command %s\n", argv[1]);
    return 2;
}
