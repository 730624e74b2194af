// The input script of a headless run: one event per line, "FRAME COMMAND ARGS".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct CInputEvent {
    enum class Kind { Down, Up, Move, Wheel, Text, Dialog, DumpVars, Screenshot, Quit };
    uint64_t frame = 0;
    Kind kind = Kind::Quit;
    // Down, Up: the virtual-key number in x. Move: the point. Wheel: the delta
    // in x. Dialog: the answer in x.
    int x = 0, y = 0;
    // Text, the dialog's text, or the file of DumpVars and Screenshot.
    std::string text;
};

// Reads a whole input script. "click X Y" becomes a move, button 1 down at its
// frame and up at the next; "key K" a key down and its release at the next
// frame. The events come out in frame order, events of one frame in the order
// written. True on failure, with error saying "line N: what" and events left
// as they were.
bool ParseInputScript(std::string_view text, std::vector<CInputEvent>& events, std::string& error);

}  // namespace quorvel
