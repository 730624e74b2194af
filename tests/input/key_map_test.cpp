// The SDL key to Windows virtual-key table for a few keys of a US and a Japanese keyboard.
#include <gtest/gtest.h>

#include "platform/input_state.h"

namespace quorvel {
namespace {

// SDL's scan codes are the USB usage numbers; its key codes are the character a
// key types, or the scan code with bit 30 set for keys that type none.
constexpr int Special(int scancode) { return scancode | (1 << 30); }

TEST(KeyMap, SdlKeysBecomeWindowsVirtualKeys)
{
    struct Case {
        const char* what;
        int scancode, keycode;
        bool japanese;
        int vk;
    } cases[] = {
        {"A", 4, 'a', false, 65},
        {"Q on a French keyboard (the US A position)", 4, 'q', false, 'Q'},
        {"a non-Latin letter falls back to the position", 20, 0x0439, false, 'Q'},
        {"digit 0", 39, '0', false, 48},
        {"Return", 40, '\r', false, 13},
        {"keypad Enter", 88, Special(88), false, 13},
        {"Escape", 41, 27, false, 27},
        {"Space", 44, ' ', false, 32},
        {"Backspace", 42, '\b', false, 8},
        {"Tab", 43, '\t', false, 9},
        {"F1", 58, Special(58), false, 112},
        {"F12", 69, Special(69), false, 123},
        {"left arrow", 80, Special(80), false, 37},
        {"up arrow", 82, Special(82), false, 38},
        {"keypad 1", 89, Special(89), false, 97},
        {"keypad 0", 98, Special(98), false, 96},
        {"left Shift", 225, Special(225), false, 160},
        {"right Alt", 230, Special(230), false, 165},
        {"US ;", 51, ';', false, 0xBA},
        {"US =", 46, '=', false, 0xBB},
        {"US '", 52, '\'', false, 0xDE},
        {"US `", 53, '`', false, 0xC0},
        {"US [", 47, '[', false, 0xDB},
        {"US -", 45, '-', false, 0xBD},
        {"JP ;", 51, ';', true, 0xBB},
        {"JP :", 52, ':', true, 0xBA},
        {"JP @", 47, '@', true, 0xC0},
        {"JP ^", 46, '^', true, 0xDE},
        {"JP [ (the US ] position)", 48, '[', true, 0xDB},
        {"JP yen", 137, '\\', true, 0xDC},
        {"JP backslash-underscore", 135, '\\', true, 0xE2},
        {"an unknown key", 0, 0, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::VirtualKeyFromSdl(c.scancode, c.keycode, c.japanese), c.vk) << c.what;
}

}  // namespace
}  // namespace quorvel
