// The headless backend's own operations: the input script it plays as its
// event source, what the script needs from the program above, and the frame
// it keeps. A script has one event per line, "FRAME COMMAND ARGS".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace quorvel::platform {

struct CInputEvent {
    enum class Kind { Down, Up, Move, Wheel, Text, Dialog, DumpVars, Screenshot, Quit };
    // Frame: at the frame numbered frame. Wait: a "w" line, at the first
    // frame after the previous w line's events in which the game waits for a
    // click with its text shown, or stops. After: frame frames after the
    // event before it (the release of a w line's click or key).
    enum class When { Frame, Wait, After };
    uint64_t frame = 0;
    Kind kind = Kind::Quit;
    When when = When::Frame;
    // Down, Up: the virtual-key number in x. Move: the point. Wheel: the delta
    // in x. Dialog: the answer in x.
    int x = 0, y = 0;
    // Text, the dialog's text, or the file of DumpVars and Screenshot.
    std::string text;
};

// Reads a whole input script. "click X Y" becomes a move, button 1 down at its
// frame and up at the next; "key K" a key down and its release at the next
// frame. The numbered events come first, in frame order (events of one frame
// in the order written), then the events of "w" lines in the order written.
// True on failure, with error saying "line N: what" and events left as they
// were.
bool ParseInputScript(std::string_view text, std::vector<CInputEvent>& events, std::string& error);

// What the input script needs from the game above the platform. The backend
// knows the game only through this, so a headless run and a windowed run
// execute the same engine code.
class IHeadlessHost {
public:
    virtual ~IHeadlessHost() = default;
    // How far the virtual clock moves in a frame that does not wait for its
    // time (the game skips); 0 while frames are paced, as they wait anyway.
    virtual uint32_t UnpacedFramePeriod() = 0;
    // Hands a "dialog" line's answer (and text, empty to keep the field) to
    // the dialog that is open. False when none took it yet: no dialog is open,
    // or its guard time has not passed; the answer waits for a later frame.
    virtual bool AnswerDialog(int answer, const std::string& text) = 0;
    // "dumpvars" and "screenshot": the host writes the file and says on
    // standard error when it cannot.
    virtual void DumpVariables(const std::string& path) = 0;
    virtual void WriteScreenshot(const std::string& path) = 0;
    // The game waits for a click with all its text shown, or stops: a "w"
    // line may happen now.
    virtual bool WaitsForClick() = 0;
};

// Makes events the headless backend's input from the next frame on. A frame
// begins at the first look for window messages after the queue ran empty (the
// frame loop's own rhythm); its events are posted then, in the order
// written, after the screenshots asked for in the frame before are taken. At
// frameLimit frames (0: never) the frame begins with wm::Quit instead. host
// must live until StopInputScript.
void PlayInputScript(std::vector<CInputEvent> events, uint64_t frameLimit, IHeadlessHost& host);
// The run ended: the screenshots asked for in the last frame are taken, and
// the script and its host are let go.
void StopInputScript();

// The frame the headless window presented last: a copy the backend keeps,
// valid until the next present. True when none was presented (or the sdl
// backend is in force, which keeps none).
bool HeadlessFrame(FrameImage& frame);

}  // namespace quorvel::platform
