// The backend table and the dispatch of the clock and message-box operations.
#include "platform/backend.h"

#include <atomic>
#include <cstdio>
#include <deque>

#include "platform/headless_input.h"

namespace quorvel::platform {

namespace {

// The order is the search order of SelectBackend; the SDL backend, listed first, is also the one
// in force until a name is selected.
const CBackend* const kBackends[] = {&kSdlBackend, &kHeadlessBackend};

// Read from the audio thread as well, hence atomic; it is written once at start.
std::atomic<const CBackend*> g_active{&kSdlBackend};

}  // namespace

const CBackend& ActiveBackend() { return *g_active.load(std::memory_order_relaxed); }

// Returns false when a backend of that name exists and is now in force, and true when none
// matches, leaving the active backend as it was; names are compared exactly, byte for byte.
bool SelectBackend(std::string_view name) {
    for (const CBackend* backend : kBackends) {
        if (name == backend->name) {
            g_active.store(backend, std::memory_order_relaxed);
            return false;
        }
    }
    return true;
}

Backend CurrentBackend() { return ActiveBackend().id; }

uint32_t now() { return ActiveBackend().now(); }

void sleep(uint32_t ms) { ActiveBackend().sleep(ms); }

void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
    ActiveBackend().showMessageBox(text, caption, icon);
}

namespace {

// Only the main thread runs the message loop, as on the system the games come from.
std::deque<WindowMessage> g_messages;
// The next look for messages begins a frame: the loop takes messages until
// none is left, then runs the frame.
bool g_frameBegins = true;

}  // namespace

void DesktopSize(int& width, int& height) { ActiveBackend().desktopSize(width, height); }
void FrameExtent(uint32_t style, int& width, int& height) { ActiveBackend().frameExtent(style, width, height); }
bool CreateWindow(const WindowParams& params, WindowHandle& window) { return ActiveBackend().createWindow(params, window); }
void DestroyWindow(WindowHandle window) { ActiveBackend().destroyWindow(window); }
void PlaceWindow(WindowHandle window, int x, int y, int clientWidth, int clientHeight, uint32_t style,
                 bool fullScreen)
{
    ActiveBackend().placeWindow(window, x, y, clientWidth, clientHeight, style, fullScreen);
}
void ShowWindow(WindowHandle window, ShowCommand command) { ActiveBackend().showWindow(window, command); }
bool IsWindowMinimized(WindowHandle window) { return ActiveBackend().isWindowMinimized(window); }
void SetWindowTitle(WindowHandle window, const std::string& title) { ActiveBackend().setWindowTitle(window, title); }
void WindowClientSize(WindowHandle window, int& width, int& height) { ActiveBackend().windowClientSize(window, width, height); }
void PresentFrame(WindowHandle window, const FrameImage& frame) { ActiveBackend().presentFrame(window, frame); }
void PresentFrame(WindowHandle window) { ActiveBackend().presentFrame(window, FrameImage{}); }
bool WindowNeedsRedraw(WindowHandle window) { return ActiveBackend().windowNeedsRedraw(window); }
bool CreateDialogWindow(const WindowParams& params, WindowHandle& window)
{
    return ActiveBackend().createDialogWindow(params, window);
}
void DestroyDialogWindow(WindowHandle window) { ActiveBackend().destroyDialogWindow(window); }
void PresentDialogFrame(WindowHandle window, const FrameImage& frame) { ActiveBackend().presentDialogFrame(window, frame); }
bool DialogNeedsRedraw(WindowHandle window) { return ActiveBackend().dialogNeedsRedraw(window); }
bool OpenUrl(const std::string& url) { return ActiveBackend().openUrl(url); }
bool SetClipboardText(const std::string& text) { return ActiveBackend().setClipboardText(text); }
std::string ClipboardText() { return ActiveBackend().clipboardText(); }

// Messages are appended, so PeekWindowMessage hands them out in posting order; only PostQuitFirst
// puts one ahead of the rest.
void PostWindowMessage(const WindowMessage& message) { g_messages.push_back(message); }

// Builds the message from its parts; fields not set here, such as text, keep the defaults of
// WindowMessage.
void PostWindowMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    WindowMessage m;
    m.window = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    g_messages.push_back(std::move(m));
}

// Each call pumps the backend's events before looking, and a call that finds the queue empty
// returns false and marks the next call as beginning a frame. With two messages waiting, the first
// call runs beginFrame, pumps and returns one; the second pumps and returns the other; the third
// pumps, finds nothing and returns false; the fourth runs beginFrame again.
bool PeekWindowMessage(WindowMessage& message)
{
    if (g_frameBegins) {
        g_frameBegins = false;
        ActiveBackend().beginFrame();
    }
    ActiveBackend().pumpEvents();
    if (g_messages.empty()) {
        g_frameBegins = true;
        return false;
    }
    message = std::move(g_messages.front());
    g_messages.pop_front();
    return true;
}

// Drops every waiting message and makes the next PeekWindowMessage begin a frame, as after a loop
// that ran the queue empty.
void ClearWindowMessages()
{
    g_messages.clear();
    g_frameBegins = true;
}

// Pushed to the front, so messages posted earlier are handed out after it; its window keeps the
// WindowMessage default.
void PostQuitFirst()
{
    WindowMessage quit;
    quit.message = wm::Quit;
    g_messages.push_front(std::move(quit));
}

// Returns the backend's keptFrame result unchanged: false with the frame filled in, true when none
// is kept.
bool HeadlessFrame(FrameImage& frame) { return ActiveBackend().keptFrame(frame); }

void WriteMessageToStandardError(const std::string& text, const std::string& caption) {
    std::string line;
    // The three extra bytes cover the ": " separator and the newline.
    line.reserve(caption.size() + text.size() + 3);
    if (!caption.empty()) {
        line += caption;
        line += ": ";
    }
    line += text;
    line += '\n';
    // One fwrite for the whole line, then a flush so the text reaches the stream at once.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace quorvel::platform
