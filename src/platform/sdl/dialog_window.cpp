// The dialog window on SDL2: a small captioned window above the game window
// whose picture the engine draws, with its own keys, text and clicks.
#include "platform/sdl/dialog_window.h"

#include <algorithm>

#include "platform/input_state.h"
#include "platform/sdl/sdl_window.h"

namespace quorvel::platform::sdl {

namespace {

// The handle that every message posted for the dialog carries and that CreateDialogWindow hands
// out; only one dialog exists at a time.
constexpr WindowHandle kDialogHandle = 2;
// Null whenever no dialog is open; every function here checks it before touching SDL.
SDL_Window* g_dialog = nullptr;
Uint32 g_dialogId = 0;
// Set on creation, exposure and size change, and cleared only by a present that succeeds, so
// DialogNeedsRedraw keeps asking until a frame reaches the screen.
bool g_needsPresent = true;

void Post(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0)
{
    PostWindowMessage(kDialogHandle, message, wParam, lParam);
}

}  // namespace

bool CreateDialogWindow(const WindowParams& params, WindowHandle& window)
{
    // True means failure: a second dialog while one is open, or a zero or negative size, is
    // refused.
    if (g_dialog || params.clientWidth <= 0 || params.clientHeight <= 0) return true;
    g_dialog = SDL_CreateWindow(params.title.c_str(), params.x, params.y, params.clientWidth, params.clientHeight,
                                SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
    if (!g_dialog) return true;
    // The id is how TakeDialogEvent tells this window's events from the game window's.
    g_dialogId = SDL_GetWindowID(g_dialog);
    // Window managers keep a modal window above its owner and give it the
    // keyboard; without one the window still comes up raised.
    if (SDL_Window* owner = GameSdlWindow()) SDL_SetWindowModalFor(g_dialog, owner);
    SDL_ShowWindow(g_dialog);
    SDL_RaiseWindow(g_dialog);
    // Without text input on, SDL sends no SDL_TEXTINPUT events, and the dialog would get keys but
    // no typed text.
    SDL_StartTextInput();
    g_needsPresent = true;
    window = kDialogHandle;
    return false;
}

// The handle is ignored: the single open dialog is closed, and a call with none open does nothing.
void DestroyDialogWindow(WindowHandle)
{
    if (!g_dialog) return;
    SDL_DestroyWindow(g_dialog);
    g_dialog = nullptr;
    g_dialogId = 0;
    if (SDL_Window* owner = GameSdlWindow()) SDL_RaiseWindow(owner);
}

void PresentDialogFrame(WindowHandle, const FrameImage& frame)
{
    if (!g_dialog || !frame.pixels) return;
    SDL_Surface* surface = SDL_GetWindowSurface(g_dialog);
    if (!surface) return;
    // The surface wraps the frame's pixels in place as 32-bit RGB888 with the frame's own pitch;
    // the blit only reads them.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(frame.pixels), frame.width,
                                                             frame.height, 32, frame.pitch, SDL_PIXELFORMAT_RGB888);
    if (!source) return;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    // The copy is clipped to both sizes: a 640x480 frame in a 600x500 window copies 600x480, and
    // the rest of the window keeps its old pixels.
    SDL_Rect area{0, 0, std::min(frame.width, surface->w), std::min(frame.height, surface->h)};
    SDL_BlitSurface(source, &area, surface, &area);
    SDL_FreeSurface(source);
    if (SDL_UpdateWindowSurface(g_dialog) == 0) g_needsPresent = false;
}

bool DialogNeedsRedraw(WindowHandle) { return g_dialog && g_needsPresent; }

// Events of the dialog are taken even when they post nothing, such as motion, the wheel, unmapped
// keys and other buttons.
bool TakeDialogEvent(const SDL_Event& event)
{
    if (!g_dialog) return false;
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.windowID != g_dialogId) return false;
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) Post(wm::Close);
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                g_needsPresent = true;
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (event.key.windowID != g_dialogId) return false;
            const int vk = VirtualKeyFromSdl(event.key.keysym.scancode, event.key.keysym.sym);
            if (vk != 0) Post(event.type == SDL_KEYDOWN ? wm::KeyDown : wm::KeyUp, static_cast<uint64_t>(vk));
            return true;
        }
        case SDL_TEXTINPUT: {
            if (event.text.windowID != g_dialogId) return false;
            // Built by hand, unlike Post, because the message carries the typed text.
            WindowMessage text;
            text.window = kDialogHandle;
            text.message = wm::TextInput;
            text.text = event.text.text;
            PostWindowMessage(text);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.windowID != g_dialogId) return false;
            if (event.button.button == SDL_BUTTON_LEFT)
                Post(event.type == SDL_MOUSEBUTTONDOWN ? wm::LButtonDown : wm::LButtonUp, 0,
                     MakePointParam(event.button.x, event.button.y));
            return true;
        case SDL_MOUSEMOTION: return event.motion.windowID == g_dialogId;
        case SDL_MOUSEWHEEL: return event.wheel.windowID == g_dialogId;
        default: return false;
    }
}

}  // namespace quorvel::platform::sdl
