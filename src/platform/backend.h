// The record each backend fills in: the operations that differ between a real session and a headless one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace quorvel::platform {

// One backend is a table of operations chosen once at start. Later work adds the
// window, audio and input operations to this same record, so everything above the
// platform layer keeps calling the free functions of platform.h.
struct CBackend {
    const char* name;
    Backend id;
    uint32_t (*now)();
    void (*sleep)(uint32_t ms);
    void (*showMessageBox)(const std::string& text, const std::string& caption, MessageIcon icon);
};

extern const CBackend kSdlBackend;
extern const CBackend kHeadlessBackend;

// The backend in force.
const CBackend& ActiveBackend();

// Writes a message the way a console shows it: "caption: text\n", or "text\n" when
// the caption is empty. Used wherever a message box cannot be shown.
void WriteMessageToStandardError(const std::string& text, const std::string& caption);

}  // namespace quorvel::platform
