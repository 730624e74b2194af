// The headless dialog window: virtual, like the headless game window. Its
// answers come from the input script through the engine, not from events.
#include "platform/backend.h"
#include "platform/headless/headless_window.h"

namespace quorvel::platform::headless {

namespace {

constexpr WindowHandle kDialogHandle = 2;
bool g_dialogOpen = false;

}  // namespace

bool CreateDialogWindow(const WindowParams& params, WindowHandle& window)
{
    if (g_dialogOpen || params.clientWidth <= 0 || params.clientHeight <= 0) return true;
    g_dialogOpen = true;
    window = kDialogHandle;
    return false;
}

void DestroyDialogWindow(WindowHandle) { g_dialogOpen = false; }

void PresentDialogFrame(WindowHandle, const FrameImage&) {}

bool DialogNeedsRedraw(WindowHandle) { return false; }

bool OpenUrl(const std::string& url)
{
    // A run without a desktop must not start a browser; the line says what
    // the game asked for.
    WriteMessageToStandardError(url, "open");
    return false;
}

namespace {

// The clipboard of a run without a desktop; only the main thread uses it.
std::string g_clipboard;

}  // namespace

bool SetClipboardText(const std::string& text)
{
    g_clipboard = text;
    return false;
}

std::string ClipboardText() { return g_clipboard; }

}  // namespace quorvel::platform::headless
