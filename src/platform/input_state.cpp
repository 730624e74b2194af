// The raw device state the backends feed and the input reads, kept in one place for both backends.
#include "platform/input_state.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace quorvel::platform {

// The SDL joystick behind the pad (src/platform/sdl/sdl_pad.cpp).
bool OpenSdlPad();
void CloseSdlPad();
bool ReadSdlPad(PadState& state);

namespace {

// Windows virtual-key numbers: the generic modifiers and the left-side keys; each right-side key
// is its left number + 1.
constexpr int kShift = 16, kControl = 17, kMenu = 18;
constexpr int kLeftShift = 160, kLeftControl = 162, kLeftMenu = 164;

// cursorX and cursorY stay (-1, -1) until a position is set. padFed means the pad readings come
// from SetPadState instead of SDL.
struct InputState {
    bool keys[256] = {};
    bool swapped = false;
    int cursorX = -1, cursorY = -1;
    int clientWidth = 0, clientHeight = 0;
    bool foreground = true;
    bool warpPending = false;
    int warpX = 0, warpY = 0;
    bool cursorVisible = true;
    IInputListener* listener = nullptr;
    bool padFed = false;
    bool padOpen = false;
    PadState pad;
};

// Only exactly "1" swaps the buttons; "true" or "01" do not.
bool SwapFromEnvironment() {
    const char* value = std::getenv("QUORVEL_SWAP_MOUSE_BUTTONS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The static is built on the first call, and the environment is read at that moment.
InputState& State() {
    static InputState state = [] {
        InputState s;
        s.swapped = SwapFromEnvironment();
        return s;
    }();
    return state;
}

}  // namespace

void SetKeyDown(int vk, bool down) {
    if (vk < 0 || vk > 255) return;
    State().keys[vk] = down;
}

bool IsKeyDown(int vk) {
    if (vk < 0 || vk > 255) return false;
    const InputState& s = State();
    // Windows reports the generic modifier down while either of its sides is.
    switch (vk) {
        case kShift:
            // For example, a right Shift fed as 161 makes IsKeyDown(16) true without key 16 itself
            // being set.
            return s.keys[kShift] || s.keys[kLeftShift] || s.keys[kLeftShift + 1];
        case kControl:
            return s.keys[kControl] || s.keys[kLeftControl] || s.keys[kLeftControl + 1];
        case kMenu:
            return s.keys[kMenu] || s.keys[kLeftMenu] || s.keys[kLeftMenu + 1];
        default:
            return s.keys[vk];
    }
}

void SetMouseButtonsSwapped(bool swapped) { State().swapped = swapped; }
bool MouseButtonsSwapped() { return State().swapped; }

void SetCursorPosition(int x, int y) {
    State().cursorX = x;
    State().cursorY = y;
}

void CursorPosition(int& x, int& y) {
    x = State().cursorX;
    y = State().cursorY;
}

void SetClientSize(int width, int height) {
    State().clientWidth = width;
    State().clientHeight = height;
}

void ClientSize(int& width, int& height) {
    width = State().clientWidth;
    height = State().clientHeight;
}

void SetForeground(bool foreground) { State().foreground = foreground; }

// Under the headless backend the stored flag is ignored.
bool IsForeground() { return CurrentBackend() == Backend::Headless || State().foreground; }

// The position changes at once so reads in the same frame see it; a second warp before
// TakeWarpRequest replaces the first.
void WarpCursor(int x, int y) {
    InputState& s = State();
    s.cursorX = x;
    s.cursorY = y;
    s.warpX = x;
    s.warpY = y;
    s.warpPending = true;
}

// Unlike the pad calls, true means success here: a request was taken. Clearing the flag makes each
// warp happen once.
bool TakeWarpRequest(int& x, int& y) {
    InputState& s = State();
    if (!s.warpPending) return false;
    s.warpPending = false;
    x = s.warpX;
    y = s.warpY;
    return true;
}

void SetCursorVisible(bool visible) { State().cursorVisible = visible; }
bool CursorVisible() { return State().cursorVisible; }

void SetInputListener(IInputListener* listener) { State().listener = listener; }
IInputListener* InputListener() { return State().listener; }

void PostMouseWheel(int delta) {
    if (IInputListener* listener = State().listener) listener->OnMouseWheel(delta);
}

void PostMouseMove(int x, int y) {
    // The position is stored before the listener runs, so the listener reads the new one.
    SetCursorPosition(x, y);
    if (IInputListener* listener = State().listener) listener->OnMouseMove();
}

// A fed pad wins over SDL; with no feed, only the sdl backend can supply a pad.
bool OpenPad() {
    InputState& s = State();
    if (s.padFed) {
        s.padOpen = true;
        return false;
    }
    if (CurrentBackend() != Backend::Sdl) return true;
    if (OpenSdlPad()) return true;
    s.padOpen = true;
    return false;
}

void ClosePad() {
    InputState& s = State();
    if (!s.padOpen) return;
    s.padOpen = false;
    // The SDL pad is closed only when this code opened it.
    if (!s.padFed) CloseSdlPad();
}

bool ReadPad(PadState& state) {
    InputState& s = State();
    if (!s.padOpen) return true;
    if (s.padFed) {
        state = s.pad;
        return false;
    }
    return ReadSdlPad(state);
}

void SetPadState(const PadState& state) {
    State().pad = state;
    State().padFed = true;
}

// Clears both flags, so ReadPad fails until a new feed and OpenPad.
void ForgetPad() {
    State().padFed = false;
    State().padOpen = false;
}

void ResetInputState() {
    InputState& s = State();
    // Runs before the state is wiped, while padOpen still records an open SDL joystick.
    if (s.padOpen && !s.padFed) CloseSdlPad();
    s = InputState();
    // The swap setting goes back to the environment's value, not to false.
    s.swapped = SwapFromEnvironment();
}

}  // namespace quorvel::platform
