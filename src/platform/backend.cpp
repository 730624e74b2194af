// The backend table and the dispatch of the clock and message-box operations.
#include "platform/backend.h"

#include <atomic>
#include <cstdio>

namespace quorvel::platform {

namespace {

const CBackend* const kBackends[] = {&kSdlBackend, &kHeadlessBackend};

// Read from the audio thread as well, hence atomic; it is written once at start.
std::atomic<const CBackend*> g_active{&kSdlBackend};

}  // namespace

const CBackend& ActiveBackend() { return *g_active.load(std::memory_order_relaxed); }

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

void WriteMessageToStandardError(const std::string& text, const std::string& caption) {
    std::string line;
    line.reserve(caption.size() + text.size() + 3);
    if (!caption.empty()) {
        line += caption;
        line += ": ";
    }
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace quorvel::platform
