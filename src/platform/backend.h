// The record each backend fills in: the operations that differ between a real session and a headless one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace quorvel::platform {

// One backend is a table of operations, filled by name in each backend's file
// and chosen by name once at start (SelectBackend). Everything above the
// platform layer keeps calling the free functions of platform.h.
struct CBackend {
    const char* name;
    Backend id;
    uint32_t (*now)();
    void (*sleep)(uint32_t ms);
    void (*showMessageBox)(const std::string& text, const std::string& caption, MessageIcon icon);

    // The window: the same contracts as the free functions of platform.h.
    void (*desktopSize)(int& width, int& height);
    void (*frameExtent)(uint32_t style, int& width, int& height);
    bool (*createWindow)(const WindowParams& params, WindowHandle& window);
    void (*destroyWindow)(WindowHandle window);
    void (*placeWindow)(WindowHandle window, int x, int y, int clientWidth, int clientHeight, uint32_t style,
                        bool fullScreen);
    void (*showWindow)(WindowHandle window, ShowCommand command);
    bool (*isWindowMinimized)(WindowHandle window);
    void (*setWindowTitle)(WindowHandle window, const std::string& title);
    void (*windowClientSize)(WindowHandle window, int& width, int& height);
    void (*presentFrame)(WindowHandle window, const FrameImage& frame);
    bool (*windowNeedsRedraw)(WindowHandle window);
    // Translates the events waiting in the window system into messages and
    // posts them.
    void (*pumpEvents)();
    // A frame begins: the first look for messages since the queue ran empty.
    // The headless backend posts its input script's events of the frame here.
    void (*beginFrame)();
    // The frame presented last, kept by the backend (HeadlessFrame). True when
    // none is kept.
    bool (*keptFrame)(FrameImage& frame);
    // The dialog window and the desktop shell: the contracts of platform.h.
    bool (*createDialogWindow)(const WindowParams& params, WindowHandle& window);
    void (*destroyDialogWindow)(WindowHandle window);
    void (*presentDialogFrame)(WindowHandle window, const FrameImage& frame);
    bool (*dialogNeedsRedraw)(WindowHandle window);
    bool (*openUrl)(const std::string& url);
    bool (*setClipboardText)(const std::string& text);
    std::string (*clipboardText)();
    // The audio device that pulls the mixer's sum (platform/audio.h). True
    // when none opens, with why in one line (empty: a backend that has none).
    bool (*openAudioDevice)(std::string& why);
    void (*closeAudioDevice)();
};

extern const CBackend kSdlBackend;
extern const CBackend kHeadlessBackend;

// The backend in force.
const CBackend& ActiveBackend();

// Puts wm::Quit before every message waiting, so that the frame loop ends
// before it handles any of them (the headless frame limit).
void PostQuitFirst();

// Writes a message the way a console shows it: "caption: text\n", or "text\n" when
// the caption is empty. Used wherever a message box cannot be shown.
void WriteMessageToStandardError(const std::string& text, const std::string& caption);

}  // namespace quorvel::platform
