// The mapping from SDL keys to the Windows virtual-key numbers that scripts and saved data use (listed in docs/keys.md).
#include <SDL.h>

#include "platform/input_state.h"

namespace quorvel::platform {

namespace {

struct ScancodeKey {
    SDL_Scancode scancode;
    int vk;
};

// Keys that are found by their position on the keyboard.
constexpr ScancodeKey kByPosition[] = {
    {SDL_SCANCODE_BACKSPACE, 8},     {SDL_SCANCODE_TAB, 9},
    {SDL_SCANCODE_CLEAR, 12},        {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_RETURN2, 13},      {SDL_SCANCODE_KP_ENTER, 13},
    {SDL_SCANCODE_PAUSE, 19},        {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_LANG3, 0x15},      {SDL_SCANCODE_LANG1, 0x15},
    {SDL_SCANCODE_LANG2, 0x19},      {SDL_SCANCODE_LANG5, 0x19},
    {SDL_SCANCODE_GRAVE, 0xC0},      {SDL_SCANCODE_INTERNATIONAL4, 0x1C},
    {SDL_SCANCODE_INTERNATIONAL5, 0x1D},
    {SDL_SCANCODE_ESCAPE, 27},       {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_PAGEUP, 33},       {SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_END, 35},          {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_LEFT, 37},         {SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_RIGHT, 39},        {SDL_SCANCODE_DOWN, 40},
    {SDL_SCANCODE_SELECT, 41},       {SDL_SCANCODE_EXECUTE, 43},
    {SDL_SCANCODE_PRINTSCREEN, 44},  {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_DELETE, 46},       {SDL_SCANCODE_HELP, 47},
    {SDL_SCANCODE_LGUI, 91},         {SDL_SCANCODE_RGUI, 92},
    {SDL_SCANCODE_APPLICATION, 93},  {SDL_SCANCODE_SLEEP, 95},
    {SDL_SCANCODE_KP_0, 96},         {SDL_SCANCODE_KP_1, 97},
    {SDL_SCANCODE_KP_2, 98},         {SDL_SCANCODE_KP_3, 99},
    {SDL_SCANCODE_KP_4, 100},        {SDL_SCANCODE_KP_5, 101},
    {SDL_SCANCODE_KP_6, 102},        {SDL_SCANCODE_KP_7, 103},
    {SDL_SCANCODE_KP_8, 104},        {SDL_SCANCODE_KP_9, 105},
    {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_COMMA, 108},    {SDL_SCANCODE_KP_MINUS, 109},
    {SDL_SCANCODE_KP_PERIOD, 110},   {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_F1, 112},          {SDL_SCANCODE_F2, 113},
    {SDL_SCANCODE_F3, 114},          {SDL_SCANCODE_F4, 115},
    {SDL_SCANCODE_F5, 116},          {SDL_SCANCODE_F6, 117},
    {SDL_SCANCODE_F7, 118},          {SDL_SCANCODE_F8, 119},
    {SDL_SCANCODE_F9, 120},          {SDL_SCANCODE_F10, 121},
    {SDL_SCANCODE_F11, 122},         {SDL_SCANCODE_F12, 123},
    {SDL_SCANCODE_F13, 124},         {SDL_SCANCODE_F14, 125},
    {SDL_SCANCODE_F15, 126},         {SDL_SCANCODE_F16, 127},
    {SDL_SCANCODE_F17, 128},         {SDL_SCANCODE_F18, 129},
    {SDL_SCANCODE_F19, 130},         {SDL_SCANCODE_F20, 131},
    {SDL_SCANCODE_F21, 132},         {SDL_SCANCODE_F22, 133},
    {SDL_SCANCODE_F23, 134},         {SDL_SCANCODE_F24, 135},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_SCROLLLOCK, 145},
    {SDL_SCANCODE_LSHIFT, 160},      {SDL_SCANCODE_RSHIFT, 161},
    {SDL_SCANCODE_LCTRL, 162},       {SDL_SCANCODE_RCTRL, 163},
    {SDL_SCANCODE_LALT, 164},        {SDL_SCANCODE_RALT, 165},
    // The Japanese keyboard's yen key and the backslash-underscore key beside right Shift.
    {SDL_SCANCODE_INTERNATIONAL3, 0xDC}, {SDL_SCANCODE_INTERNATIONAL1, 0xE2},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
};

// Punctuation by the character the key types without Shift.
int PunctuationKey(int character, bool japaneseLayout) {
    switch (character) {
        case ';': return japaneseLayout ? 0xBB : 0xBA;
        case ':': return 0xBA;
        case '=': return 0xBB;
        case ',': return 0xBC;
        case '-': return 0xBD;
        case '.': return 0xBE;
        case '/': return 0xBF;
        case '`':
        case '@': return 0xC0;
        case '[': return 0xDB;
        case '\\': return 0xDC;
        case ']': return 0xDD;
        case '\'':
        case '^': return 0xDE;
        default: return 0;
    }
}

}  // namespace

int VirtualKeyFromSdl(int scancode, int keycode, bool japaneseLayout) {
    // Letters and digits follow the layout so that "A" is the key that types a.
    if (keycode >= 'a' && keycode <= 'z') return keycode - 'a' + 'A';
    if (keycode >= '0' && keycode <= '9') return keycode;
    // The Japanese backslash keys type "\" too; their position tells them apart.
    if (scancode != SDL_SCANCODE_INTERNATIONAL1 && scancode != SDL_SCANCODE_INTERNATIONAL3 &&
        scancode != SDL_SCANCODE_NONUSBACKSLASH) {
        if (int vk = PunctuationKey(keycode, japaneseLayout)) return vk;
    }
    for (const ScancodeKey& entry : kByPosition) {
        if (entry.scancode == scancode) return entry.vk;
    }
    // A layout whose letters are not Latin still has the keys at the Latin positions.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
    if (scancode == SDL_SCANCODE_0) return '0';
    // Punctuation keys whose character is unknown fall back to their US position.
    switch (scancode) {
        case SDL_SCANCODE_SEMICOLON: return 0xBA;
        case SDL_SCANCODE_EQUALS: return 0xBB;
        case SDL_SCANCODE_COMMA: return 0xBC;
        case SDL_SCANCODE_MINUS: return 0xBD;
        case SDL_SCANCODE_PERIOD: return 0xBE;
        case SDL_SCANCODE_SLASH: return 0xBF;
        case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
        case SDL_SCANCODE_BACKSLASH: return 0xDC;
        case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
        case SDL_SCANCODE_APOSTROPHE: return 0xDE;
        default: return 0;
    }
}

int VirtualKeyFromSdl(int scancode, int keycode) {
    const bool japanese = SDL_WasInit(SDL_INIT_VIDEO) != 0 &&
                          SDL_GetKeyFromScancode(SDL_SCANCODE_APOSTROPHE) == SDLK_COLON;
    return VirtualKeyFromSdl(scancode, keycode, japanese);
}

}  // namespace quorvel::platform
