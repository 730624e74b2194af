// The sdl backend: the monotonic system clock, SDL message boxes and the SDL window.
#include <SDL.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/sdl/dialog_window.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_window.h"

namespace quorvel::platform {

namespace {

// Truncating the monotonic milliseconds to 32 bits gives the same wrap-around as the
// Windows multimedia timer, which callers already handle by unsigned difference.
uint32_t MonotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void RealSleep(uint32_t ms) {
    timespec request{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    timespec remaining{};
    // A signal cuts nanosleep short; sleep on for what is left.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void SdlMessageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
    // Without a display SDL may wait on a connection that never comes; a console is
    // the only place the player can read the message then.
    if (HasDisplay()) {
        Uint32 flags = 0;
        switch (icon) {
            case MessageIcon::Error: flags = SDL_MESSAGEBOX_ERROR; break;
            case MessageIcon::Warning: flags = SDL_MESSAGEBOX_WARNING; break;
            case MessageIcon::Information: flags = SDL_MESSAGEBOX_INFORMATION; break;
            case MessageIcon::None: break;
        }
        if (SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr) == 0) return;
    }
    WriteMessageToStandardError(text, caption);
}

// SDL shows the frame and keeps no copy of it.
bool NoKeptFrame(FrameImage&) { return true; }

}  // namespace

const CBackend kSdlBackend = {
    .name = "sdl",
    .id = Backend::Sdl,
    .now = MonotonicNow,
    .sleep = RealSleep,
    .showMessageBox = SdlMessageBox,
    .desktopSize = sdl::DesktopSize,
    .frameExtent = sdl::FrameExtent,
    .createWindow = sdl::CreateWindow,
    .destroyWindow = sdl::DestroyWindow,
    .placeWindow = sdl::PlaceWindow,
    .showWindow = sdl::ShowWindow,
    .isWindowMinimized = sdl::IsWindowMinimized,
    .setWindowTitle = sdl::SetWindowTitle,
    .windowClientSize = sdl::ClientSize,
    .presentFrame = sdl::PresentFrame,
    .windowNeedsRedraw = sdl::NeedsRedraw,
    .pumpEvents = sdl::PumpEvents,
    .beginFrame = sdl::BeginFrame,
    .keptFrame = NoKeptFrame,
    .createDialogWindow = sdl::CreateDialogWindow,
    .destroyDialogWindow = sdl::DestroyDialogWindow,
    .presentDialogFrame = sdl::PresentDialogFrame,
    .dialogNeedsRedraw = sdl::DialogNeedsRedraw,
    .openUrl = sdl::OpenUrl,
    .setClipboardText = sdl::SetClipboardText,
    .clipboardText = sdl::ClipboardText,
    .openAudioDevice = sdl::OpenAudioDevice,
    .closeAudioDevice = sdl::CloseAudioDevice,
};

}  // namespace quorvel::platform
