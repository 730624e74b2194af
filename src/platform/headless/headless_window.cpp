// The headless window: a virtual window that is always in the foreground,
// exactly the size asked for, on a desktop as large as any game.
#include "platform/headless/headless_window.h"

#include <cstring>
#include <vector>

#include "platform/input_state.h"

namespace quorvel::platform::headless {

namespace {

struct VirtualWindow {
    bool exists = false;
    int clientWidth = 0, clientHeight = 0;
    bool minimized = false;
};

// The largest size a window position of 16 bits can describe.
constexpr int kLargeDesktop = 32767;

int g_desktopWidth = kLargeDesktop, g_desktopHeight = kLargeDesktop;
VirtualWindow g_window;
uint32_t g_presented = 0;

// The last frame presented, rows packed without padding.
struct KeptImage {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    bool kept = false;
};
KeptImage g_kept;

}  // namespace

void DesktopSize(int& width, int& height)
{
    width = g_desktopWidth;
    height = g_desktopHeight;
}

void SetDesktopSize(int width, int height)
{
    g_desktopWidth = width > 0 ? width : kLargeDesktop;
    g_desktopHeight = height > 0 ? height : kLargeDesktop;
}

void FrameExtent(uint32_t, int& width, int& height)
{
    width = 0;
    height = 0;
}

bool CreateWindow(const WindowParams& params, WindowHandle& window)
{
    if (params.clientWidth <= 0 || params.clientHeight <= 0) return true;
    g_window = VirtualWindow{true, params.clientWidth, params.clientHeight, false};
    // The virtual window always has the focus.
    SetClientSize(params.clientWidth, params.clientHeight);
    SetForeground(true);
    window = 1;
    return false;
}

void DestroyWindow(WindowHandle)
{
    g_window = VirtualWindow{};
    g_kept = KeptImage{};
}

void PlaceWindow(WindowHandle, int, int, int clientWidth, int clientHeight, uint32_t, bool)
{
    if (!g_window.exists || clientWidth <= 0 || clientHeight <= 0) return;
    g_window.clientWidth = clientWidth;
    g_window.clientHeight = clientHeight;
    SetClientSize(clientWidth, clientHeight);
}

void ShowWindow(WindowHandle, ShowCommand command)
{
    if (command == ShowCommand::Minimize) g_window.minimized = true;
    if (command == ShowCommand::Restore || command == ShowCommand::Show) g_window.minimized = false;
}

bool IsWindowMinimized(WindowHandle) { return g_window.minimized; }

void SetWindowTitle(WindowHandle, const std::string&) {}

void ClientSize(WindowHandle, int& width, int& height)
{
    width = g_window.clientWidth;
    height = g_window.clientHeight;
}

void PresentFrame(WindowHandle, const FrameImage& frame)
{
    ++g_presented;
    g_kept.kept = true;
    // A frame without pixels shows black, as the sdl window does.
    const bool blank = !frame.pixels || frame.width <= 0 || frame.height <= 0;
    g_kept.width = blank ? g_window.clientWidth : frame.width;
    g_kept.height = blank ? g_window.clientHeight : frame.height;
    const size_t row = static_cast<size_t>(g_kept.width) * 4;
    g_kept.pixels.assign(row * static_cast<size_t>(g_kept.height), 0);
    if (blank) return;
    for (int32_t y = 0; y < frame.height; ++y)
        std::memcpy(g_kept.pixels.data() + row * static_cast<size_t>(y),
                    frame.pixels + static_cast<ptrdiff_t>(frame.pitch) * y, row);
}

bool KeptFrame(FrameImage& frame)
{
    if (!g_kept.kept) return true;
    frame.pixels = g_kept.pixels.data();
    frame.width = g_kept.width;
    frame.height = g_kept.height;
    frame.pitch = g_kept.width * 4;
    return false;
}

bool NeedsRedraw(WindowHandle) { return false; }

uint32_t PresentedFrames() { return g_presented; }

void PumpEvents() {}

}  // namespace quorvel::platform::headless
