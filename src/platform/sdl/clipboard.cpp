// The desktop's clipboard through SDL (which needs its video part running).
#include <SDL.h>

#include "platform/sdl/dialog_window.h"

namespace quorvel::platform::sdl {

bool SetClipboardText(const std::string& text)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // SDL takes a C string: the text ends at its first zero byte.
    return SDL_SetClipboardText(text.c_str()) != 0;
}

std::string ClipboardText()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return {};
    char* text = SDL_GetClipboardText();
    std::string copy = text ? text : "";
    SDL_free(text);
    return copy;
}

}  // namespace quorvel::platform::sdl
