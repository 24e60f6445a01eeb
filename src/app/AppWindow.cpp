// The window layer on SDL2. SDL's event queue stands in for the thread's
// message queue: PumpMessage removes at most one SDL event per call and
// translates it. A typed character (SDL_TEXTINPUT) arrives as its own later
// event, so it reaches the session one pass after its key-down, as the loop
// expects.

#include "AppWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "DirTravel.h"
#include "QuitSignals.h"
#include "Retry.h"
#include "VirtualKeys.h"
#include "WindowSystem.h"
#include "uConsts.h"
#include "uGamepads.h"
#include "uSettings.h"
#include "utils.h"

namespace rkt2 {

SDL_Window* WindowHandle = nullptr;
bool AppActive = false;
uint32_t WindowExposures = 0;

namespace {

bool gVideoStarted = false;
// Characters of one SDL_TEXTINPUT event that are still to be handed out, one
// per pump step (an input method may deliver several at once).
char gPendingText[SDL_TEXTINPUTEVENT_TEXT_SIZE] = {};
size_t gPendingPos = 0;

bool TakePendingChar(TMessage& msg)
{
    while (gPendingText[gPendingPos] != 0) {
        auto c = static_cast<unsigned char>(gPendingText[gPendingPos++]);
        // Only plain 7-bit characters are typed into the game (names);
        // UTF-8 sequences are skipped.
        if (c < 0x80) {
            msg.message = WM_CHAR;
            msg.wParam = c;
            return true;
        }
    }
    gPendingText[0] = 0;
    gPendingPos = 0;
    return false;
}

} // namespace

bool IsHeadlessDriver(const char* driver)
{
    if (driver == nullptr)
        return false;
    for (const char* name : {"offscreen", "dummy", "evdev"})
        if (SameText(driver, name))
            return true;
    return false;
}

namespace {

bool HeadlessDriverAsked()
{
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    return asked != nullptr && IsHeadlessDriver(asked);
}

// SDL fell back to an invisible driver although a display is named: a busy
// X server taking several new clients at once can refuse one. That display's
// own driver is asked again for about a second; `why` gets its last error.
bool OpenNamedDisplay(std::string& why)
{
    why = "DISPLAY and WAYLAND_DISPLAY are not set";
    const std::pair<const char*, const char*> named[] = {{"DISPLAY", "x11"}, {"WAYLAND_DISPLAY", "wayland"}};
    auto isSet = [](const char* variable) {
        const char* value = SDL_getenv(variable);
        return value != nullptr && *value != 0;
    };
    if (!isSet(named[0].first) && !isSet(named[1].first))
        return false;
    return Retry(
        kDisplayTries, kDisplayRetryPauseMs,
        [&] {
            for (const auto& [variable, driver] : named) {
                if (!isSet(variable))
                    continue;
                SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
                const bool opened = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
                SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
                if (opened)
                    return true;
                why = std::string(variable) + "=" + SDL_getenv(variable) + ": " + SDL_GetError();
            }
            return false;
        },
        [](uint32_t ms) { SDL_Delay(ms); });
}

} // namespace

int32_t CreateAppWindow(int32_t width, int32_t height, bool windowed)
{
    if (!gVideoStarted) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            std::fprintf(stderr, "RKT2: cannot open a window: %s\n", SDL_GetError());
            return -1;
        }
        // With no display at all SDL falls back to its invisible drivers; a
        // game nobody can see would run on forever. Only an explicit choice
        // (SDL_VIDEODRIVER, as the tests make) may pick one of them.
        if (!HeadlessDriverAsked() && IsHeadlessDriver(SDL_GetCurrentVideoDriver())) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            std::string why;
            if (!OpenNamedDisplay(why)) {
                std::fprintf(stderr, "RKT2: no display to open a window on (%s)\n", why.c_str());
                return -1;
            }
        }
        gVideoStarted = true;
    }
    // The window's own framebuffer, when the display presents through it, is
    // plain shared memory: left to itself SDL backs it with a GL texture,
    // which without a GPU means a software GL with its threads and ~90 MiB.
    // Said before the window exists; a renderer the display asks for is not
    // affected, and an SDL_FRAMEBUFFER_ACCELERATION in the environment wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Any size the player gives it (the picture is scaled to fit); a size
    // that cannot be right (a hand-edited file) gives the usual 640 x 480,
    // one larger than the desktop is cut to it.
    if (width < kMinWindowWidth || height < kMinWindowHeight || width > 16384 || height > 16384) {
        width = 640;
        height = 480;
    }
    SDL_Rect desk{};
    if (SDL_GetDisplayUsableBounds(0, &desk) == 0 && desk.w >= kMinWindowWidth && desk.h >= kMinWindowHeight) {
        width = std::min(width, desk.w);
        height = std::min(height, desk.h);
    }
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
    if (!windowed)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Top-left of the desktop, as the game has always opened.
    SDL_Window* w = SDL_CreateWindow(kWindowTitle, 0, 0, width, height, flags);
    if (w == nullptr)
        return -2;
    WindowHandle = w;
    WatchWindow(w);
    SDL_SetWindowMinimumSize(w, kMinWindowWidth, kMinWindowHeight);
    SDL_StartTextInput();
    // A freshly shown window normally has the focus; the focus events that
    // follow keep the flag right from here on.
    const Uint32 wf = SDL_GetWindowFlags(w);
    AppActive = (wf & SDL_WINDOW_MINIMIZED) == 0 &&
                ((wf & SDL_WINDOW_INPUT_FOCUS) != 0 || std::strcmp(SDL_GetCurrentVideoDriver(), "dummy") == 0 ||
                 std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0);
    if (!windowed)
        SDL_ShowCursor(SDL_DISABLE);
    return 0;
}

bool StartGamepads()
{
    return gVideoStarted && OpenGamepads(ProgramPath);
}

bool IsFullScreen()
{
    return WindowHandle != nullptr && (SDL_GetWindowFlags(WindowHandle) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool SetFullScreen(bool on)
{
    if (WindowHandle == nullptr)
        return false;
    if (SDL_SetWindowFullscreen(WindowHandle, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        return false;
    Settings.FullScreen = on;
    // What the window system grants may differ (nothing, without a window
    // manager): the display asks for the real size again.
    ++WindowSizeChanges;
    // Nothing in the game uses the mouse: its cursor only hides the picture.
    SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
    return true;
}

bool WindowedSize(int32_t& width, int32_t& height)
{
    if (WindowHandle == nullptr || IsFullScreen())
        return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(WindowHandle, &w, &h);
    if (w < kMinWindowWidth || h < kMinWindowHeight)
        return false;
    width = w;
    height = h;
    return true;
}

void DestroyAppWindow()
{
    if (WindowHandle != nullptr) {
        SDL_StopTextInput();
        SDL_DestroyWindow(WindowHandle);
        WindowHandle = nullptr;
        SettleWindowErrors();
    }
    AppActive = false;
    if (gVideoStarted) {
        CloseGamepads();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        gVideoStarted = false;
    }
    UnwatchWindow();
}

bool SetAppIcon(const std::string& bmpFile)
{
    if (WindowHandle == nullptr)
        return false;
    const std::string path = ResolvePath(bmpFile);
    if (!IsRegularFile(path))
        return false;
    SDL_Surface* icon = SDL_LoadBMP(path.c_str());
    if (icon == nullptr)
        return false;
    SDL_SetColorKey(icon, SDL_TRUE, SDL_MapRGB(icon->format, 0xFF, 0x00, 0xFF));
    SDL_SetWindowIcon(WindowHandle, icon);
    SDL_FreeSurface(icon);
    return true;
}

bool PumpMessage(TMessage& msg, bool& idle)
{
    msg = TMessage{};
    // A signal, or the window destroyed from outside: the game ends as it does
    // when the window is closed, from whichever loop it is in.
    if (QuitSignalled() || WindowLost()) {
        msg.message = WM_QUIT;
        return false;
    }
    if (TakePendingChar(msg)) {
        idle = false;
        return true;
    }
    SDL_Event e;
    if (SDL_PollEvent(&e) == 0) {
        idle = true;
        return true;
    }
    idle = false;
    switch (e.type) {
    case SDL_QUIT:
        msg.message = WM_QUIT;
        return false;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_SHOWN:
        // Any size change but minimising counts as active again, as the game's
        // window has always treated it.
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            AppActive = true;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                ++WindowSizeChanges;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            AppActive = false;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            ++WindowExposures;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // The close box: SDL also posts SDL_QUIT for the last window,
            // which the next step takes.
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
        // Alt+Enter switches between window and full screen wherever the game
        // is; it is not a key for the session (Enter would start a match).
        if ((e.key.keysym.scancode == SDL_SCANCODE_RETURN || e.key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
            (e.key.keysym.mod & KMOD_ALT) != 0) {
            if (e.key.repeat == 0)
                SetFullScreen(!IsFullScreen());
            break;
        }
        if (uint16_t code = VirtualKeyFromScancode(e.key.keysym.scancode); code != 0) {
            msg.message = WM_KEYDOWN;
            msg.wParam = code;
            msg.lParam = e.key.repeat ? 0x40000000 : 0;
        }
        break;
    case SDL_TEXTINPUT:
        std::memcpy(gPendingText, e.text.text, sizeof gPendingText);
        gPendingText[sizeof gPendingText - 1] = 0;
        gPendingPos = 0;
        // Its own message, one pass after the key-down; further characters of
        // the same event follow one per step.
        TakePendingChar(msg);
        break;
    default:
        GamepadMessage(e, msg, AppActive); // pad buttons and sticks give the keys' messages
        break;
    }
    return true;
}

void WaitForMessage(uint32_t timeoutMs)
{
    if (gPendingText[gPendingPos] != 0)
        return;
    SDL_WaitEventTimeout(nullptr, static_cast<int>(timeoutMs));
}

bool RestUntilMessage(uint32_t timeoutMs)
{
    if (SDL_NumJoysticks() > 0 || gPendingText[gPendingPos] != 0 || QuitSignalled())
        return false;
    return WaitForWindowSystem(WindowHandle, timeoutMs);
}

bool AsyncKeyDown(uint16_t code)
{
    const TVirtualKey* k = FindVirtualKey(code);
    if (k == nullptr)
        return false;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    auto held = [&](int sc) { return sc > 0 && sc < count && state[sc] != 0; };
    return held(k->scancode) || held(k->scancode2);
}

uint32_t GetTickCount()
{
    return static_cast<uint32_t>(SDL_GetTicks64());
}

void ShowMessageBox(const char* caption, const char* text)
{
    // Once a signal asked the game to end, no box waits for anyone: what it
    // would say goes to the terminal.
    if (QuitSignalled()) {
        SDL_Log("%s", text);
        return;
    }
    if (ShowWindowSystemBox(caption, text))
        return;
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, WindowHandle) != 0)
        SDL_Log("%s", text); // no window system to show it on: the terminal gets it
}

} // namespace rkt2
