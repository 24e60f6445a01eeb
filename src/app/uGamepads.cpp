#include "uGamepads.h"

#include <SDL.h>

#include <vector>

#include "DirTravel.h"
#include "VirtualKeys.h"

namespace rkt2 {

namespace {

// The stick's side on one axis: -1, 0 (inside the dead zone) or +1.
int AxisSide(int32_t value)
{
    if (value > kPadDeadZone)
        return 1;
    if (value < -kPadDeadZone)
        return -1;
    return 0;
}

struct TPadSlot {
    SDL_GameController* controller = nullptr; // nullptr: the slot is free
    SDL_JoystickID id = -1;
    int sideX = 0; // the left stick's side as last reported, for the crossing messages
    int sideY = 0;
};

bool gStarted = false;
std::vector<TPadSlot> gSlots;
// Joysticks found to be no pads: asked once, not on every frame (asking may
// mean reading the device).
std::vector<SDL_JoystickID> gNotPads;

bool IsKnownNotPad(SDL_JoystickID id)
{
    for (SDL_JoystickID n : gNotPads)
        if (n == id)
            return true;
    return false;
}

void Free(TPadSlot& slot)
{
    if (slot.controller != nullptr)
        SDL_GameControllerClose(slot.controller);
    slot = TPadSlot{};
}

TPadSlot* SlotOf(SDL_JoystickID id)
{
    for (TPadSlot& s : gSlots)
        if (s.controller != nullptr && s.id == id)
            return &s;
    return nullptr;
}

// Drops pads that were pulled, opens pads that came, each into the lowest
// free slot. Device indices run in connection order, so pads found together
// keep that order.
void SyncPads()
{
    if (!gStarted)
        return;
    for (TPadSlot& s : gSlots)
        if (s.controller != nullptr && !SDL_GameControllerGetAttached(s.controller))
            Free(s);
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        if (id < 0 || SlotOf(id) != nullptr || IsKnownNotPad(id))
            continue;
        SDL_GameController* c = SDL_IsGameController(i) ? SDL_GameControllerOpen(i) : nullptr;
        if (c == nullptr) {
            gNotPads.push_back(id);
            continue;
        }
        TPadSlot fresh;
        fresh.controller = c;
        fresh.id = id;
        bool placed = false;
        for (TPadSlot& s : gSlots)
            if (s.controller == nullptr) {
                s = fresh;
                placed = true;
                break;
            }
        if (!placed)
            gSlots.push_back(fresh);
    }
    while (!gSlots.empty() && gSlots.back().controller == nullptr)
        gSlots.pop_back();
}

TPadSlot* Slot(int32_t pad)
{
    if (pad < 0 || pad >= int32_t(gSlots.size()) || gSlots[size_t(pad)].controller == nullptr)
        return nullptr;
    return &gSlots[size_t(pad)];
}

uint16_t KeyOfButton(uint8_t button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return vk::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return vk::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return vk::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return vk::Right;
    case SDL_CONTROLLER_BUTTON_A:
        return vk::Return;
    case SDL_CONTROLLER_BUTTON_B:
        return vk::Escape;
    case SDL_CONTROLLER_BUTTON_START:
        return vk::Pause;
    default:
        return kPadOtherButtonKey;
    }
}

// The key of a stick that has just left the dead zone on one axis; 0 when it
// stayed on its side or came back toward the middle.
uint16_t StickCrossing(int& side, int32_t value, uint16_t negativeKey, uint16_t positiveKey)
{
    const int now = AxisSide(value);
    const bool crossed = now != 0 && now != side;
    side = now;
    if (!crossed)
        return 0;
    return now < 0 ? negativeKey : positiveKey;
}

} // namespace

bool OpenGamepads(const std::string& folder)
{
    if (!gStarted) {
        // The session tests AppActive itself; without this SDL would drop the
        // pads' state whenever no window of ours has the keyboard focus, which
        // is always the case on the headless drivers.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // A is the south button on every pad, whatever its label says.
        SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            return false;
        gStarted = true;
        const std::string mappings = folder.empty() ? std::string() : ResolvePath(folder + kPadMappingFile);
        if (!mappings.empty() && IsRegularFile(mappings))
            SDL_GameControllerAddMappingsFromFile(mappings.c_str()); // a malformed file adds nothing
    }
    SyncPads();
    return true;
}

void CloseGamepads()
{
    for (TPadSlot& s : gSlots)
        Free(s);
    gSlots.clear();
    gNotPads.clear();
    if (gStarted) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        gStarted = false;
    }
}

bool GamepadMessage(const SDL_Event& e, TMessage& msg, bool active)
{
    uint16_t key = 0;
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // Also sent when a new mapping makes a known joystick a pad.
        gNotPads.clear();
        SyncPads();
        return true;
    case SDL_JOYDEVICEREMOVED:
        std::erase(gNotPads, e.jdevice.which); // instance ids are never used again
        SyncPads();
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEADDED:
        SyncPads();
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
        key = KeyOfButton(e.cbutton.button);
        break;
    case SDL_CONTROLLERAXISMOTION: {
        TPadSlot* s = SlotOf(e.caxis.which);
        if (s == nullptr) {
            SyncPads();
            s = SlotOf(e.caxis.which);
        }
        if (s == nullptr)
            return true;
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
            key = StickCrossing(s->sideX, e.caxis.value, vk::Left, vk::Right);
        else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
            key = StickCrossing(s->sideY, e.caxis.value, vk::Up, vk::Down);
        break;
    }
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEREMAPPED:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYBATTERYUPDATED:
    case SDL_CONTROLLERTOUCHPADDOWN:
    case SDL_CONTROLLERTOUCHPADMOTION:
    case SDL_CONTROLLERTOUCHPADUP:
    case SDL_CONTROLLERSENSORUPDATE:
        return true;
    default:
        return false;
    }
    if (key != 0 && active) {
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        msg.lParam = 0;
    }
    return true;
}

TPadState PadHeld(int32_t pad)
{
    if (pad < 0)
        return {};
    SyncPads();
    const TPadSlot* s = Slot(pad);
    if (s == nullptr)
        return {};
    SDL_GameController* c = s->controller;
    auto button = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
    const int x = AxisSide(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    const int y = AxisSide(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    TPadState st;
    st.up = button(SDL_CONTROLLER_BUTTON_DPAD_UP) || y < 0;
    st.down = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || y > 0;
    st.left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || x < 0;
    st.right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || x > 0;
    st.fire = button(SDL_CONTROLLER_BUTTON_A);
    return st;
}

bool PadConnected(int32_t pad)
{
    SyncPads();
    return Slot(pad) != nullptr;
}

std::string PadName(int32_t pad)
{
    SyncPads();
    const TPadSlot* s = Slot(pad);
    if (s == nullptr)
        return {};
    // The device's own name: the mapping's name is shared by pads of one make.
    const char* name = SDL_JoystickName(SDL_GameControllerGetJoystick(s->controller));
    return name != nullptr ? name : "";
}

} // namespace rkt2
