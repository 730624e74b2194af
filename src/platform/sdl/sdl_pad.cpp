// The game pad on SDL: the first joystick, read into the pad state the input turns into keys 256..319.
#include <SDL.h>

#include <algorithm>

#include "platform/input_state.h"

namespace quorvel::platform {

namespace {

SDL_Joystick* g_pad = nullptr;
bool g_subsystemStarted = false;

int32_t ScaleAxis(Sint16 value) {
    // SDL's -32768..32767 becomes the -1000..1000 range the axis thresholds expect.
    return std::clamp<int32_t>(static_cast<int32_t>(value) * 1000 / 32767, -1000, 1000);
}

uint32_t HatAngle(Uint8 hat) {
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return 0xFFFF;
    }
}

}  // namespace

bool OpenSdlPad() {
    if (g_pad != nullptr) return false;
    if (!g_subsystemStarted) {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return true;
        g_subsystemStarted = true;
    }
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        g_pad = SDL_JoystickOpen(i);
        if (g_pad != nullptr) return false;
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    g_subsystemStarted = false;
    return true;
}

void CloseSdlPad() {
    if (g_pad != nullptr) SDL_JoystickClose(g_pad);
    g_pad = nullptr;
    if (g_subsystemStarted) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    g_subsystemStarted = false;
}

bool ReadSdlPad(PadState& state) {
    if (g_pad == nullptr) return true;
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(g_pad)) return true;
    PadState reading;
    const int axes = std::min(SDL_JoystickNumAxes(g_pad), static_cast<int>(PadState::AxisCount));
    for (int i = 0; i < axes; ++i) reading.axes[i] = ScaleAxis(SDL_JoystickGetAxis(g_pad, i));
    const int buttons = std::min(SDL_JoystickNumButtons(g_pad), 32);
    for (int i = 0; i < buttons; ++i) reading.buttons[i] = SDL_JoystickGetButton(g_pad, i) ? 0x80 : 0;
    const int hats = std::min(SDL_JoystickNumHats(g_pad), 4);
    for (int i = 0; i < hats; ++i) reading.hats[i] = HatAngle(SDL_JoystickGetHat(g_pad, i));
    state = reading;
    return false;
}

}  // namespace quorvel::platform
