// The dialog window and the desktop shell of the sdl backend.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

namespace quorvel::platform::sdl {

bool CreateDialogWindow(const WindowParams& params, WindowHandle& window);
void DestroyDialogWindow(WindowHandle window);
void PresentDialogFrame(WindowHandle window, const FrameImage& frame);
bool DialogNeedsRedraw(WindowHandle window);
bool OpenUrl(const std::string& url);
bool SetClipboardText(const std::string& text);
std::string ClipboardText();

// True when event belongs to the dialog window; it has then been posted as
// the dialog's messages and must not reach the game window.
bool TakeDialogEvent(const SDL_Event& event);

}  // namespace quorvel::platform::sdl
