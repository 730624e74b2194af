// The game window on SDL2: creation with a client size and frame style, full
// screen on the desktop size, a presented frame, and the event pump that hands
// the game window's SDL events to their translation.
#include "platform/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/backend.h"
#include "platform/input_state.h"
#include "platform/sdl/dialog_window.h"
#include "platform/sdl/event_translation.h"

namespace quorvel::platform::sdl {

namespace {

SDL_Window* g_window = nullptr;
bool g_videoStarted = false;
// A frame whose picture cannot have changed is not presented again; the window
// system asks for one when it lost what was shown.
bool g_needsPresent = true;
// Frame sizes seen on the last window, for windows made afterwards.
int g_frameWidth = 0, g_frameHeight = 0;
bool g_cursorShown = true;

EventTranslator& Events()
{
    static EventTranslator translator({
        .now = [] { return now(); },
        .windowPosition =
            [](int& x, int& y) {
                x = y = 0;
                if (g_window) SDL_GetWindowPosition(g_window, &x, &y);
            },
        .globalCursor = [](int& x, int& y) { SDL_GetGlobalMouseState(&x, &y); },
        .scancodeDown =
            [](int scancode) {
                int count = 0;
                const Uint8* state = SDL_GetKeyboardState(&count);
                return scancode > 0 && scancode < count && state[scancode] != 0;
            },
        .desktopSize = [](int& width, int& height) { DesktopSize(width, height); },
    });
    return translator;
}

bool StartVideo()
{
    if (g_videoStarted) return false;
    // Without a display SDL may still find a console or off-screen driver,
    // where the player would see nothing: that is no window.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) {
        // The engine's own message then blames the desktop's resolution;
        // this line says what is really missing.
        WriteMessageToStandardError("no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                                    "-headless plays without one", "quorvel");
        return true;
    }
    // The window surface only carries our finished frame to the screen. Left
    // to choose, SDL on Linux makes a hidden OpenGL window and context just to
    // read the driver's vendor name, and so loads the whole GL driver (on
    // llvmpipe about 60 MB resident, a third of a second and four threads)
    // for a frame that shared memory shows as well. The environment variable
    // SDL_FRAMEBUFFER_ACCELERATION still overrides this.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        WriteMessageToStandardError(std::string("the display cannot be opened: ") + SDL_GetError(), "quorvel");
        return true;
    }
    // The window system's own events tell the keyboard's state when the
    // window gets the keyboard back, which SDL's key events do not.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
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
        Events().SetFrameExtent(g_frameWidth, g_frameHeight);
    }
}

void ApplyStyle(uint32_t style)
{
    const bool frameless = (style & ws::Popup) != 0;
    SDL_SetWindowBordered(g_window, frameless ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(g_window, !frameless && (style & ws::ThickFrame) ? SDL_TRUE : SDL_FALSE);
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
    Events().Reset(params.clientWidth, params.clientHeight);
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
            // The engine's own minimise (exec minimize, a button's default
            // action) is no button press to report again.
            if (!(SDL_GetWindowFlags(g_window) & SDL_WINDOW_MINIMIZED)) Events().ExpectMinimize();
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

void BeginFrame()
{
    if (g_window) Events().BeginFrame();
}

void PumpEvents()
{
    if (!g_videoStarted) return;
    int warpX = 0, warpY = 0;
    if (g_window && TakeWarpRequest(warpX, warpY)) SDL_WarpMouseInWindow(g_window, warpX, warpY);
    if (CursorVisible() != g_cursorShown) {
        g_cursorShown = CursorVisible();
        SDL_ShowCursor(g_cursorShown ? SDL_ENABLE : SDL_DISABLE);
    }
    bool closed = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (TakeDialogEvent(event)) {
            Events().Skip();
            continue;
        }
        if (event.type == SDL_QUIT) {
            // The close button already sent its window event; a quit
            // without one comes from a signal and closes the game the same way.
            if (!closed) PostWindowMessage(1, wm::Close);
            closed = true;
            continue;
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
            if (closed) continue;
            closed = true;
        }
        Events().Translate(event);
    }
    if (Events().TakeExposed()) g_needsPresent = true;
}

}  // namespace quorvel::platform::sdl
