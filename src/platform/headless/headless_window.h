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
void PresentFrame(WindowHandle window, const FrameImage& frame);
bool NeedsRedraw(WindowHandle window);
// How many frames were presented since the process began.
uint32_t PresentedFrames();
void PumpEvents();
// The dialog window and the shell (headless_dialog.cpp).
bool CreateDialogWindow(const WindowParams& params, WindowHandle& window);
void DestroyDialogWindow(WindowHandle window);
void PresentDialogFrame(WindowHandle window, const FrameImage& frame);
bool DialogNeedsRedraw(WindowHandle window);
bool OpenUrl(const std::string& url);

}  // namespace quorvel::platform::headless
