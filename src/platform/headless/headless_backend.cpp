// The headless backend: a virtual clock that moves only when told, messages on standard error, a
// virtual window that keeps the frame it was shown, and the input script as its event source.
#include <atomic>

#include "platform/backend.h"
#include "platform/headless/headless_window.h"

namespace quorvel::platform {

namespace {

// Unsigned arithmetic makes the virtual clock wrap at 2^32 exactly like the real one.
std::atomic<uint32_t> g_virtualTime{0};

uint32_t VirtualNow() { return g_virtualTime.load(std::memory_order_relaxed); }

void VirtualSleep(uint32_t ms) { AdvanceVirtualTime(ms); }

void HeadlessMessageBox(const std::string& text, const std::string& caption, MessageIcon) {
    WriteMessageToStandardError(text, caption);
}

// Headless runs mix on the virtual clock; there is no device to open.
bool NoAudioDevice(std::string& why) {
    why.clear();
    return true;
}

void CloseNoAudioDevice() {}

}  // namespace

const CBackend kHeadlessBackend = {
    .name = "headless",
    .id = Backend::Headless,
    .now = VirtualNow,
    .sleep = VirtualSleep,
    .showMessageBox = HeadlessMessageBox,
    .desktopSize = headless::DesktopSize,
    .frameExtent = headless::FrameExtent,
    .createWindow = headless::CreateWindow,
    .destroyWindow = headless::DestroyWindow,
    .placeWindow = headless::PlaceWindow,
    .showWindow = headless::ShowWindow,
    .isWindowMinimized = headless::IsWindowMinimized,
    .setWindowTitle = headless::SetWindowTitle,
    .windowClientSize = headless::ClientSize,
    .presentFrame = headless::PresentFrame,
    .windowNeedsRedraw = headless::NeedsRedraw,
    .pumpEvents = headless::PumpEvents,
    .beginFrame = headless::BeginFrame,
    .keptFrame = headless::KeptFrame,
    .createDialogWindow = headless::CreateDialogWindow,
    .destroyDialogWindow = headless::DestroyDialogWindow,
    .presentDialogFrame = headless::PresentDialogFrame,
    .dialogNeedsRedraw = headless::DialogNeedsRedraw,
    .openUrl = headless::OpenUrl,
    .setClipboardText = headless::SetClipboardText,
    .clipboardText = headless::ClipboardText,
    .openAudioDevice = NoAudioDevice,
    .closeAudioDevice = CloseNoAudioDevice,
};

void SetHeadlessDesktopSize(int width, int height) { headless::SetDesktopSize(width, height); }

uint32_t HeadlessPresentedFrames() { return headless::PresentedFrames(); }

void SetVirtualTime(uint32_t ms) { g_virtualTime.store(ms, std::memory_order_relaxed); }

void AdvanceVirtualTime(uint32_t ms) { g_virtualTime.fetch_add(ms, std::memory_order_relaxed); }

}  // namespace quorvel::platform
