// A headless run: the input script fed into the window frame by frame, the
// frame limit, and the dump of every variable.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "app/headless_input_script.h"

namespace quorvel {

class CMainWindow;
class CQuorvel;

// Writes every variable of the engine as "name=value" lines sorted by name,
// with "\", line feed and carriage return in values written as "\\", "\n" and
// "\r". True on failure.
bool WriteVariableDump(CQuorvel& engine, const std::string& path);
// Writes the frame the engine shows now as a PNG file. True on failure.
bool WriteScreenshot(CQuorvel& engine, const std::string& path);

class CHeadlessRun {
public:
    // frameLimit 0: until the game ends.
    CHeadlessRun(std::vector<CInputEvent> events, uint64_t frameLimit) :
        m_events(std::move(events)), m_frameLimit(frameLimit)
    {
    }

    // The frame hook of the main window: posts the events of this frame as
    // window messages and key states, and keeps the virtual clock moving one
    // frame period per frame while pacing is off. False when the frame limit
    // is reached.
    bool BeforeFrame(uint64_t frame, CMainWindow& window);
    // The run ended: screenshots asked for in the last frame are taken.
    void Finish(CMainWindow& window);

private:
    void Apply(const CInputEvent& event, CMainWindow& window);
    // Gives the oldest waiting dialog answer to the open dialog.
    void AnswerDialog(CMainWindow& window);
    // Writes the screenshots asked for in frames that have been drawn since.
    void TakeScreenshots(CMainWindow& window);

    std::vector<CInputEvent> m_events;
    size_t m_next = 0;
    uint64_t m_frameLimit = 0;
    int m_cursorX = 0, m_cursorY = 0;
    // Answers of "dialog" lines not yet taken: a line answers the dialog that
    // is open, or the next one to open, once its half-second guard is past.
    std::deque<CInputEvent> m_dialogAnswers;
    // Files of screenshots asked for in this frame: the picture is the one
    // this frame draws, so they are written when the next frame begins.
    std::vector<std::string> m_screenshots;
};

}  // namespace quorvel
