// The game window on SDL2: creation with a client size and frame style, full
// screen on the desktop size, a presented frame, and SDL events translated
// into the window messages the engine handles.
#include "platform/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/input_state.h"
#include "platform/sdl/dialog_window.h"

namespace quorvel::platform::sdl {

namespace {

SDL_Window* g_window = nullptr;
bool g_videoStarted = false;
// A frame whose picture cannot have changed is not presented again; the window
// system asks for one when it lost what was shown.
bool g_needsPresent = true;
int g_clientWidth = 0, g_clientHeight = 0;
// Frame sizes seen on the last window, for windows made afterwards.
int g_frameWidth = 0, g_frameHeight = 0;
bool g_cursorShown = true;
// The engine's own minimise (exec minimize, a button's default action) is no
// button press to report again.
bool g_minimizing = false;

// The input reads the key state once a frame, so a press and its release
// that arrive between two frames (a quick tap, or an automated click) would go
// unseen. A key is therefore held down for at least one frame period.
constexpr uint32_t kMinimumPress = 20;
uint32_t g_pressedAt[256] = {};
struct PendingRelease {
    int vk;
    uint32_t due;
};
std::vector<PendingRelease> g_pendingReleases;

void PressKey(int vk)
{
    if (vk <= 0 || vk > 255) return;
    SetKeyDown(vk, true);
    g_pressedAt[vk] = now();
    g_pendingReleases.erase(std::remove_if(g_pendingReleases.begin(), g_pendingReleases.end(),
                                           [vk](const PendingRelease& r) { return r.vk == vk; }),
                            g_pendingReleases.end());
}

void ReleaseKey(int vk)
{
    if (vk <= 0 || vk > 255) return;
    const uint32_t held = now() - g_pressedAt[vk];
    if (held < kMinimumPress)
        g_pendingReleases.push_back({vk, g_pressedAt[vk] + kMinimumPress});
    else
        SetKeyDown(vk, false);
}

void ApplyDueReleases()
{
    const uint32_t time = now();
    auto due = [time](const PendingRelease& r) { return static_cast<int32_t>(time - r.due) >= 0; };
    for (const PendingRelease& r : g_pendingReleases)
        if (due(r)) SetKeyDown(r.vk, false);
    g_pendingReleases.erase(std::remove_if(g_pendingReleases.begin(), g_pendingReleases.end(), due),
                            g_pendingReleases.end());
}

bool StartVideo()
{
    if (g_videoStarted) return false;
    // Without a display SDL may still find a console or off-screen driver,
    // where the player would see nothing: that is no window.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) return true;
    // The window surface only carries our finished frame to the screen. Left
    // to choose, SDL on Linux makes a hidden OpenGL window and context just to
    // read the driver's vendor name, and so loads the whole GL driver (on
    // llvmpipe about 60 MB resident, a third of a second and four threads)
    // for a frame that shared memory shows as well. The environment variable
    // SDL_FRAMEBUFFER_ACCELERATION still overrides this.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return true;
    g_videoStarted = true;
    TraceStartup("video started");
    return false;
}

void RememberFrame()
{
    int top = 0, left = 0, bottom = 0, right = 0;
    if (g_window && SDL_GetWindowBordersSize(g_window, &top, &left, &bottom, &right) == 0) {
        g_frameWidth = left + right;
        g_frameHeight = top + bottom;
    }
}

void ApplyStyle(uint32_t style)
{
    const bool frameless = (style & ws::Popup) != 0;
    SDL_SetWindowBordered(g_window, frameless ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(g_window, !frameless && (style & ws::ThickFrame) ? SDL_TRUE : SDL_FALSE);
}

// Windows reports the generic Shift, Ctrl and Alt numbers in key messages; the
// left and right numbers go only to the key state.
int MessageKey(int vk)
{
    switch (vk) {
        case 160: case 161: return 16;
        case 162: case 163: return 17;
        case 164: case 165: return 18;
        default: return vk;
    }
}

void PostKey(const SDL_KeyboardEvent& event)
{
    const int vk = VirtualKeyFromSdl(event.keysym.scancode, event.keysym.sym);
    if (vk == 0) return;
    const bool down = event.type == SDL_KEYDOWN;
    if (down) PressKey(vk);
    else ReleaseKey(vk);
    const int key = MessageKey(vk);
    const bool alt = (event.keysym.mod & KMOD_ALT) != 0 || key == 18;
    // Alt combinations and F10 are system keys, as the system menu sees them.
    const bool system = alt || key == 0x79;
    int64_t lParam = 1;
    if (alt) lParam |= int64_t{1} << 29;
    if (event.repeat) lParam |= int64_t{1} << 30;
    if (!down) lParam |= (int64_t{1} << 30) | (int64_t{1} << 31);
    const uint32_t message = system ? (down ? wm::SysKeyDown : wm::SysKeyUp) : (down ? wm::KeyDown : wm::KeyUp);
    PostWindowMessage(1, message, static_cast<uint64_t>(key), lParam);
}

void PostButton(const SDL_MouseButtonEvent& event)
{
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    int vk = 0;
    uint32_t message = 0;
    switch (event.button) {
        case SDL_BUTTON_LEFT: vk = 1; message = down ? wm::LButtonDown : wm::LButtonUp; break;
        case SDL_BUTTON_RIGHT: vk = 2; message = down ? wm::RButtonDown : wm::RButtonUp; break;
        case SDL_BUTTON_MIDDLE: vk = 4; message = down ? wm::MButtonDown : wm::MButtonUp; break;
        case SDL_BUTTON_X1: vk = 5; break;
        case SDL_BUTTON_X2: vk = 6; break;
        default: return;
    }
    if (down) PressKey(vk);
    else ReleaseKey(vk);
    SetCursorPosition(event.x, event.y);
    if (message) PostWindowMessage(1, message, 0, MakePointParam(event.x, event.y));
}

void PostWindowEvent(const SDL_WindowEvent& event)
{
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: PostWindowMessage(1, wm::Close); break;
        case SDL_WINDOWEVENT_EXPOSED: g_needsPresent = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            SetForeground(true);
            PostWindowMessage(1, wm::ActivateApp, 1);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            SetForeground(false);
            ReleaseAllKeys();
            g_pendingReleases.clear();
            PostWindowMessage(1, wm::ActivateApp, 0);
            break;
        case SDL_WINDOWEVENT_LEAVE: SetCursorPosition(-1, -1); break;
        // The window manager tells of its minimise and maximise buttons only
        // once it has acted: they reach the engine as the system commands,
        // marked as done already (lParam 1), so a script that takes the
        // button can undo them.
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!g_minimizing) PostWindowMessage(1, wm::SysCommand, kScMinimize, 1);
            g_minimizing = false;
            PostWindowMessage(1, wm::Size, kSizeMinimized);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED: PostWindowMessage(1, wm::SysCommand, kScMaximize, 1); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // SDL tells of a drag only when it is done: the engine sees it as a
            // sizing step on the edge that moved, then as the new size.
            const int width = event.data1, height = event.data2;
            if (width == g_clientWidth && height == g_clientHeight) break;
            WindowMessage sizing;
            sizing.window = 1;
            sizing.message = wm::Sizing;
            const bool wider = width != g_clientWidth, higher = height != g_clientHeight;
            sizing.wParam = wider && higher ? kEdgeBottomRight : wider ? kEdgeRight : kEdgeBottom;
            int x = 0, y = 0;
            SDL_GetWindowPosition(g_window, &x, &y);
            sizing.rect = {x, y, x + width + g_frameWidth, y + height + g_frameHeight};
            sizing.lParam = MakePointParam(g_clientWidth + g_frameWidth, g_clientHeight + g_frameHeight);
            g_clientWidth = width;
            g_clientHeight = height;
            SetClientSize(width, height);
            g_needsPresent = true;
            PostWindowMessage(sizing);
            PostWindowMessage(1, wm::Size, kSizeRestored, MakePointParam(width, height));
            break;
        }
        default: break;
    }
}

}  // namespace

void TraceStartup(const char* milestone)
{
    static const bool on = [] {
        const char* value = std::getenv("QUORVEL_TRACE_STARTUP");
        return value && *value && *value != '0';
    }();
    if (!on) return;
    // Wall-clock seconds, so that a script can subtract the moment it started
    // the program; and the process's CPU time, which a busy machine does not
    // stretch as it does the wall clock.
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = std::chrono::duration<double>(since).count();
    const double cpu = 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
    std::fprintf(stderr, "startup: %s at %.6f cpu %.1f ms\n", milestone, seconds, cpu);
}

void DesktopSize(int& width, int& height)
{
    SDL_DisplayMode mode{};
    if (StartVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        width = 0;
        height = 0;
        return;
    }
    width = mode.w;
    height = mode.h;
}

void FrameExtent(uint32_t style, int& width, int& height)
{
    const bool frameless = (style & ws::Popup) != 0;
    width = frameless ? 0 : g_frameWidth;
    height = frameless ? 0 : g_frameHeight;
}

bool CreateWindow(const WindowParams& params, WindowHandle& window)
{
    if (g_window || params.clientWidth <= 0 || params.clientHeight <= 0 || StartVideo()) return true;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (params.style & ws::Popup) flags |= SDL_WINDOW_BORDERLESS;
    else if (params.style & ws::ThickFrame) flags |= SDL_WINDOW_RESIZABLE;
    g_window = SDL_CreateWindow(params.title.c_str(), params.x, params.y, params.clientWidth, params.clientHeight, flags);
    if (!g_window) return true;
    SDL_ShowWindow(g_window);
    RememberFrame();
    g_clientWidth = params.clientWidth;
    g_clientHeight = params.clientHeight;
    SetClientSize(g_clientWidth, g_clientHeight);
    g_needsPresent = true;
    window = 1;
    TraceStartup("window shown");
    return false;
}

void DestroyWindow(WindowHandle)
{
    if (!g_window) return;
    SDL_DestroyWindow(g_window);
    g_window = nullptr;
}

void PlaceWindow(WindowHandle, int x, int y, int clientWidth, int clientHeight, uint32_t style, bool fullScreen)
{
    if (!g_window) return;
    if (fullScreen) {
        // The window is also laid over the desktop by hand, for a session without
        // a window manager, which ignores full-screen requests.
        SDL_SetWindowBordered(g_window, SDL_FALSE);
        SDL_SetWindowPosition(g_window, 0, 0);
        SDL_SetWindowSize(g_window, clientWidth, clientHeight);
        SDL_SetWindowFullscreen(g_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(g_window, 0);
        ApplyStyle(style);
        SDL_SetWindowSize(g_window, clientWidth, clientHeight);
        SDL_SetWindowPosition(g_window, x, y);
    }
    SDL_ShowWindow(g_window);
    RememberFrame();
    g_needsPresent = true;
}

void ShowWindow(WindowHandle, ShowCommand command)
{
    if (!g_window) return;
    switch (command) {
        case ShowCommand::Show: SDL_ShowWindow(g_window); break;
        case ShowCommand::Hide: SDL_HideWindow(g_window); break;
        case ShowCommand::Minimize:
            if (!(SDL_GetWindowFlags(g_window) & SDL_WINDOW_MINIMIZED)) g_minimizing = true;
            SDL_MinimizeWindow(g_window);
            break;
        case ShowCommand::Restore: SDL_RestoreWindow(g_window); break;
    }
}

bool IsWindowMinimized(WindowHandle)
{
    return g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_MINIMIZED) != 0;
}

void SetWindowTitle(WindowHandle, const std::string& title)
{
    if (g_window) SDL_SetWindowTitle(g_window, title.c_str());
}

void ClientSize(WindowHandle, int& width, int& height)
{
    width = height = 0;
    if (g_window) SDL_GetWindowSize(g_window, &width, &height);
}

void PresentFrame(WindowHandle, const FrameImage& frame)
{
    static bool presentedOnce = false;
    if (!g_window) return;
    // Without pixels there is only black to show, and it needs showing once.
    if (!frame.pixels && !g_needsPresent) return;
    SDL_Surface* surface = SDL_GetWindowSurface(g_window);
    if (!surface) return;
    if (!frame.pixels) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    } else {
        // Our pixel layout is SDL's ARGB8888 on a little-endian machine; the
        // fourth byte is ignored, so the frame is shown opaque.
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(frame.pixels), frame.width, frame.height, 32, frame.pitch,
            SDL_PIXELFORMAT_RGB888);
        if (!source) return;
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        SDL_Rect area{0, 0, std::min(frame.width, surface->w), std::min(frame.height, surface->h)};
        if (area.w < surface->w || area.h < surface->h) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_BlitSurface(source, &area, surface, &area);
        SDL_FreeSurface(source);
    }
    if (SDL_UpdateWindowSurface(g_window) == 0) {
        g_needsPresent = false;
        if (!presentedOnce && frame.pixels) {
            presentedOnce = true;
            TraceStartup("first frame presented");
        }
    }
}

bool NeedsRedraw(WindowHandle) { return g_needsPresent; }

SDL_Window* GameSdlWindow() { return g_window; }

void PumpEvents()
{
    if (!g_videoStarted) return;
    ApplyDueReleases();
    int warpX = 0, warpY = 0;
    if (g_window && TakeWarpRequest(warpX, warpY)) SDL_WarpMouseInWindow(g_window, warpX, warpY);
    if (CursorVisible() != g_cursorShown) {
        g_cursorShown = CursorVisible();
        SDL_ShowCursor(g_cursorShown ? SDL_ENABLE : SDL_DISABLE);
    }
    bool closed = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (TakeDialogEvent(event)) continue;
        switch (event.type) {
            case SDL_QUIT:
                // The close button already sent its window event; a quit
                // without one comes from a signal and closes the game the same way.
                if (!closed) PostWindowMessage(1, wm::Close);
                closed = true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    if (closed) break;
                    closed = true;
                }
                PostWindowEvent(event.window);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: PostKey(event.key); break;
            case SDL_TEXTINPUT: {
                WindowMessage text;
                text.window = 1;
                text.message = wm::TextInput;
                text.text = event.text.text;
                PostWindowMessage(text);
                break;
            }
            case SDL_MOUSEMOTION:
                PostMouseMove(event.motion.x, event.motion.y);
                PostWindowMessage(1, wm::MouseMove, 0, MakePointParam(event.motion.x, event.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: PostButton(event.button); break;
            case SDL_MOUSEWHEEL: {
                const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
                for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
                    const int delta = notches > 0 ? 120 : -120;
                    PostMouseWheel(delta);
                    PostWindowMessage(1, wm::MouseWheel, static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16);
                }
                break;
            }
            default: break;
        }
    }
}

}  // namespace quorvel::platform::sdl
