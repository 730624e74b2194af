// The window operations of the headless backend.
#pragma once

#include "platform/platform.h"

namespace quorvel::platform::headless {

void DesktopSize(int& width, int& height);
// 0 for either restores the large desktop.
void SetDesktopSize(int width, int height);
void FrameExtent(uint32_t style, int& width, int& height);
bool CreateWindow(const WindowParams& params, WindowHandle& window);
void DestroyWindow(WindowHandle window);
void PlaceWindow(WindowHandle window, int x, int y, int clientWidth, int clientHeight, uint32_t style, bool fullScreen);
void ShowWindow(WindowHandle window, ShowCommand command);
bool IsWindowMinimized(WindowHandle window);
void SetWindowTitle(WindowHandle window, const std::string& title);
void ClientSize(WindowHandle window, int& width, int& height);
// Keeps a copy of the frame: screenshots of a headless run are taken from it.
void PresentFrame(WindowHandle window, const FrameImage& frame);
// The frame kept from the last present. True when none was presented.
bool KeptFrame(FrameImage& frame);
bool NeedsRedraw(WindowHandle window);
// How many frames were presented since the process began.
uint32_t PresentedFrames();
void PumpEvents();
// A frame begins: the input script's events of this frame (headless_input.cpp).
void BeginFrame();
// The dialog window and the shell (headless_dialog.cpp).
bool CreateDialogWindow(const WindowParams& params, WindowHandle& window);
void DestroyDialogWindow(WindowHandle window);
void PresentDialogFrame(WindowHandle window, const FrameImage& frame);
bool DialogNeedsRedraw(WindowHandle window);
bool OpenUrl(const std::string& url);
bool SetClipboardText(const std::string& text);
std::string ClipboardText();

}  // namespace quorvel::platform::headless
