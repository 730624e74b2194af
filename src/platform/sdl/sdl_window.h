// The window operations of the sdl backend.
#pragma once

#include "platform/platform.h"

struct SDL_Window;

namespace quorvel::platform::sdl {

void DesktopSize(int& width, int& height);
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
// Once a frame, before the engine reads the input (see EventTranslator::BeginFrame).
void BeginFrame();
void PumpEvents();
// The game window's SDL window (nullptr when there is none), for the dialog
// window that stays above it.
SDL_Window* GameSdlWindow();
// With QUORVEL_TRACE_STARTUP set, writes the milestone with the wall-clock time
// and the CPU time used so far to standard error (read by bench/startup.sh).
void TraceStartup(const char* milestone);

}  // namespace quorvel::platform::sdl
