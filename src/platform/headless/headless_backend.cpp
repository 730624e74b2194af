// The headless backend: a virtual clock that moves only when told, and messages on standard error.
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

}  // namespace

const CBackend kHeadlessBackend = {
    "headless", Backend::Headless, VirtualNow, VirtualSleep, HeadlessMessageBox,
    headless::DesktopSize, headless::FrameExtent, headless::CreateWindow, headless::DestroyWindow,
    headless::PlaceWindow, headless::ShowWindow, headless::IsWindowMinimized, headless::SetWindowTitle,
    headless::ClientSize, headless::PresentFrame, headless::NeedsRedraw, headless::PumpEvents,
    headless::CreateDialogWindow, headless::DestroyDialogWindow, headless::PresentDialogFrame,
    headless::DialogNeedsRedraw, headless::OpenUrl,
};

void SetHeadlessDesktopSize(int width, int height) { headless::SetDesktopSize(width, height); }

uint32_t HeadlessPresentedFrames() { return headless::PresentedFrames(); }

void SetVirtualTime(uint32_t ms) { g_virtualTime.store(ms, std::memory_order_relaxed); }

void AdvanceVirtualTime(uint32_t ms) { g_virtualTime.fetch_add(ms, std::memory_order_relaxed); }

}  // namespace quorvel::platform
