// SDL events of the game window turned into the window messages the engine
// handles and the raw key, button and cursor state its input reads.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace quorvel::platform::sdl {

class EventTranslator {
public:
    // What the translation asks the window system besides the event itself.
    // The game window fills these in; a test gives its own.
    struct Queries {
        // Milliseconds on the engine's clock.
        std::function<uint32_t()> now;
        // Where the window's client area and the cursor are on the desktop.
        std::function<void(int& x, int& y)> windowPosition;
        std::function<void(int& x, int& y)> globalCursor;
        // Whether the window system's own keyboard state has this SDL scancode down.
        std::function<bool(int scancode)> scancodeDown;
        std::function<void(int& width, int& height)> desktopSize;
    };

    explicit EventTranslator(Queries queries);

    // A new game window: its client size and the size its frame adds.
    void Reset(int clientWidth, int clientHeight);
    void SetFrameExtent(int width, int height);
    // The engine minimises the window itself: the minimise that follows is
    // not the player's button.
    void ExpectMinimize() { m_minimizing = true; }

    // Translates one event of the game window (never one of the dialog's).
    void Translate(const SDL_Event& event);
    // An event went elsewhere (the dialog window took it).
    void Skip() { m_xKeycode = 0; }
    // Once a frame, before the engine reads the input: ends presses whose
    // minimum time is up, and follows a cursor that is outside the window.
    void BeginFrame();
    // True once after the window system lost what the window showed.
    bool TakeExposed();

private:
    void Key(const SDL_KeyboardEvent& event);
    void Button(const SDL_MouseButtonEvent& event);
    void Wheel(const SDL_MouseWheelEvent& event);
    void WindowEvent(const SDL_WindowEvent& event);
    void SystemEvent(const SDL_SysWMEvent& event);
    void Press(int vk);
    void Release(int vk);
    void ReleaseNow(int vk);
    void KeepCarriedKeys();
    void SettleCarriedKeys(const uint8_t* keyVector);
    void FollowCursor();

    Queries m_queries;
    int m_clientWidth = 0, m_clientHeight = 0;
    int m_frameWidth = 0, m_frameHeight = 0;
    bool m_minimizing = false;
    bool m_exposed = false;
    bool m_cursorOutside = false;

    // The input reads the key state once a frame, so a press and its release
    // that arrive between two frames (a quick tap, or an automated click) would
    // go unseen. A key is therefore held down for at least kMinimumPress ms and
    // until a frame has read it down. A modifier held when another key went
    // down is held as long, so the frame that reads Alt+Return reads both.
    static constexpr uint32_t kMinimumPress = 20;
    struct PendingRelease {
        int vk;
        uint32_t due;
        uint32_t frame;
    };
    uint32_t m_frame = 0;
    uint32_t m_pressedAt[256] = {};
    // The frame whose input read first reads the key down.
    uint32_t m_pressFrame[256] = {};
    std::vector<PendingRelease> m_pendingReleases;

    // Keys held when the window lost the keyboard. The window system forgets
    // them and sends no event for them while another window has the keyboard,
    // but the engine keeps them held, as a key still held reads when the
    // window comes back. They stay held until the key is seen released: by a
    // release event, by the keyboard's state when the window comes back, or
    // by the keyboard's state reported while the window is away.
    bool m_carried[256] = {};
    // A kept key found released when the window came back is up for at least
    // one frame: a new press of it in the same frame waits for the next one,
    // so that it still reads as a press.
    bool m_settled[256] = {};
    std::vector<int> m_deferredPresses;
    // The SDL scancode that last pressed each key, to ask SDL's keyboard state.
    int m_scancodeOf[256] = {};
    // Key releases seen since the last other event; SDL releases every held
    // key just before it tells of the lost focus.
    std::vector<int> m_releasedInRow;

    // On X11 the keyboard itself is asked: X key codes are learnt from the X
    // key events that come just before SDL's key events.
    bool m_x11 = false;
    uint32_t m_xKeycode = 0;
    bool m_xRelease = false;
    int m_vkOfXKeycode[256] = {};
};

}  // namespace quorvel::platform::sdl
