// The raw state of the keyboard, mouse and game pad as the window backends report it; the input subsystem reads it once a frame.
#pragma once

#include <cstdint>

namespace quorvel::platform {

// The backends (the SDL event loop, the headless input script) write this state
// as events arrive; CInput reads it when a frame updates its key table. Keys are
// Windows virtual-key numbers 0..255, because scripts and saved data use them.
// Everything here runs on the main thread.

// ---- Keyboard and mouse buttons ------------------------------------------

// Records a key going down or up. Mouse buttons are keys too, by their physical
// position: 1 the left button, 2 the right, 4 the middle, 5 and 6 the side
// buttons; the input swaps 1 and 2 itself when the buttons are swapped.
// Modifiers are best fed by their left/right numbers (160..165); the generic
// Shift, Ctrl and Alt (16, 17, 18) then read down while either side is down.
// Numbers outside 0..255 are ignored.
void SetKeyDown(int vk, bool down);
// True while the key is down (see SetKeyDown for 16, 17 and 18).
bool IsKeyDown(int vk);

// Whether the player has swapped the mouse buttons (a left-handed mouse). Read
// once when the input is created. Initially taken from the environment variable
// QUORVEL_SWAP_MOUSE_BUTTONS ("1" swaps).
void SetMouseButtonsSwapped(bool swapped);
bool MouseButtonsSwapped();

// ---- Cursor and window ----------------------------------------------------

// The cursor position in the game window's client coordinates. Outside the
// window it is still its real position (negative, or past the client size);
// the input answers (-1, -1) by itself while the window is in the background.
void SetCursorPosition(int x, int y);
void CursorPosition(int& x, int& y);

// The client area's size in pixels; a cursor at (width, height) is still inside.
void SetClientSize(int width, int height);
void ClientSize(int& width, int& height);

// Whether the game window has the keyboard focus. Without it the input answers
// every device question with false. Initially true; the headless backend keeps
// it true.
void SetForeground(bool foreground);
bool IsForeground();

// Requests from the engine to the window backend. WarpCursor moves the cursor to
// a client point at once in this state and leaves a request that the windowed
// backend carries out with TakeWarpRequest (true when one is pending).
void WarpCursor(int x, int y);
bool TakeWarpRequest(int& x, int& y);
// Whether the system cursor should be shown over the game window; the windowed
// backend applies changes when it next handles events. Initially shown.
void SetCursorVisible(bool visible);
bool CursorVisible();

// ---- Events the input needs at once --------------------------------------

// The input learns of wheel notches and cursor movement as they happen, not
// once a frame, because a notch must stay pending until a question consumes it
// and the cursor's auto-hide restarts on every move.
class IInputListener {
public:
    virtual ~IInputListener() = default;
    // One wheel message; delta is +120 per notch away from the player.
    virtual void OnMouseWheel(int delta) = 0;
    // The cursor moved over the game window.
    virtual void OnMouseMove() = 0;
};
// Installs the listener (nullptr removes it). Only one listener at a time.
void SetInputListener(IInputListener* listener);
IInputListener* InputListener();
// Called by the backends: forwards to the listener, if any. MouseMove also
// records the new cursor position.
void PostMouseWheel(int delta);
void PostMouseMove(int x, int y);

// ---- Game pad -------------------------------------------------------------

// One reading of the game pad. Axes run from -1000 to 1000, centred at 0;
// a button is down when the top bit of its byte is set; a hat reads in
// hundredths of degrees clockwise from up, 0xFFFF in its low 16 bits when
// centred.
struct PadState {
    enum Axis { X, Y, Z, Rx, Ry, Rz, Slider0, Slider1, AxisCount };
    int32_t axes[AxisCount] = {};
    uint8_t buttons[32] = {};
    uint32_t hats[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
};

// Opens the first game pad (under sdl, the first SDL joystick; under headless,
// present when SetPadState has fed one). True when there is none.
bool OpenPad();
// Releases the pad opened by OpenPad.
void ClosePad();
// Reads the pad's current state. True on failure (no pad, or the reading was
// lost); the caller then keeps the pad keys as they were.
bool ReadPad(PadState& state);
// Feeds a pad reading to the headless backend and tests; also makes a pad
// present for OpenPad. ForgetPad removes it.
void SetPadState(const PadState& state);
void ForgetPad();

// Puts all of the above back as at start (tests).
void ResetInputState();

// ---- Key map --------------------------------------------------------------

// The Windows virtual-key number of an SDL key, 0 when it has none. scancode is
// an SDL_Scancode (the key's position), keycode the SDL_Keycode of the current
// layout; the table in docs/keys.md lists the mapping. Letters and digits follow
// the layout's key code so a French keyboard's A is still "A"; everything else
// follows the position.
// Punctuation follows the character the key types, so both a US and a Japanese
// keyboard give the numbers their Windows layouts give; only ";" differs (186 on
// US, 187 on Japanese, where 186 is ":"), which japaneseLayout decides.
int VirtualKeyFromSdl(int scancode, int keycode, bool japaneseLayout);
// The same for the keyboard layout in use (a Japanese layout types ":" on the key
// right of ";" of a US keyboard).
int VirtualKeyFromSdl(int scancode, int keycode);

}  // namespace quorvel::platform
