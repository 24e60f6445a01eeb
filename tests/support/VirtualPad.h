#pragma once
// Gamepads for headless tests: SDL's virtual joysticks, described as full game
// controllers, so the game sees them through the very same game controller
// layer and events as a pad on a cable. Also the pad layer started for one
// test, and a scripted host whose messages come from the real window pump
// first (so pad presses reach the session as the game translates them).

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <string>

#include "app/AppWindow.h"
#include "app/uGamepads.h"
#include "support/FakeHost.h"

namespace rkt2::test {

// The pad layer started (no mapping file) for a test's lifetime.
class TPadLayer {
  public:
    explicit TPadLayer(const std::string& folder = "") { ok_ = OpenGamepads(folder); }
    ~TPadLayer() { CloseGamepads(); }
    TPadLayer(const TPadLayer&) = delete;
    TPadLayer& operator=(const TPadLayer&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

// One virtual pad, plugged in on construction and pulled out on destruction.
// Every change is followed by the joystick update that SDL's event pump
// would do, so the new state (and its events) is there at once.
class TVirtualPad {
  public:
    // `controller` false: a plain joystick of the same buttons and axes that
    // SDL knows no mapping for.
    explicit TVirtualPad(const char* name = "Test Pad", bool controller = true)
    {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.vendor_id = 0x1234;
        d.product_id = controller ? 0x0001 : 0x0002;
        d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        d.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        if (index < 0)
            return;
        guid_ = SDL_JoystickGetDeviceGUID(index);
        id_ = SDL_JoystickGetDeviceInstanceID(index);
        joystick_ = SDL_JoystickOpen(index);
        EXPECT_NE(joystick_, nullptr) << SDL_GetError();
    }
    ~TVirtualPad() { Unplug(); }
    TVirtualPad(const TVirtualPad&) = delete;
    TVirtualPad& operator=(const TVirtualPad&) = delete;

    void Press(SDL_GameControllerButton b) { SetButton(b, true); }
    void Release(SDL_GameControllerButton b) { SetButton(b, false); }
    // A press and its release, as two separate updates.
    void Tap(SDL_GameControllerButton b)
    {
        Press(b);
        Release(b);
    }
    // The left stick (-32768..32767; y grows downward).
    void Stick(int16_t x, int16_t y)
    {
        if (joystick_ == nullptr)
            return;
        SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, x);
        SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, y);
        SDL_JoystickUpdate();
    }
    void Unplug()
    {
        if (joystick_ == nullptr)
            return;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
    }
    SDL_JoystickGUID Guid() const { return guid_; }
    bool Plugged() const { return joystick_ != nullptr; }

  private:
    void SetButton(SDL_GameControllerButton b, bool down)
    {
        if (joystick_ == nullptr)
            return;
        SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
        SDL_JoystickUpdate();
    }

    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
    SDL_JoystickGUID guid_{};
};

// A scripted host that takes the real window pump's messages first and the
// script's steps when the pump is idle: pad presses made in Call steps reach
// the session as key-downs exactly as in the game. The window counts as active
// unless the script says otherwise.
class TPadPumpHost : public TFakeHost {
  public:
    TPadPumpHost() : oldActive_(rkt2::AppActive) { rkt2::AppActive = true; }
    ~TPadPumpHost() override { rkt2::AppActive = oldActive_; }

    bool PumpMessage(TMessage& msg, bool& idle) override
    {
        while (!script.empty() && script.front().kind >= TScriptStep::Hold) {
            const TScriptStep s = script.front();
            script.pop_front();
            if (s.kind == TScriptStep::Call)
                s.call();
            else {
                script.push_front(s);
                break; // the base takes key and focus changes
            }
        }
        rkt2::AppActive = active;
        bool realIdle = true;
        if (!rkt2::PumpMessage(msg, realIdle))
            return false;
        if (!realIdle) {
            idle = false;
            return true;
        }
        return TFakeHost::PumpMessage(msg, idle);
    }

  private:
    bool oldActive_;
};

} // namespace rkt2::test
