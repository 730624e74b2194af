// A headless run: what the headless backend's input script needs from the
// game (the dialog, the pacing, screenshots and the dump of every variable).
#pragma once

#include <cstdint>
#include <string>

#include "platform/headless_input.h"

namespace quorvel {

class CMainWindow;
class CQuorvel;

// Writes every variable of the engine as "name=value" lines sorted by name,
// with "\", line feed and carriage return in values written as "\\", "\n" and
// "\r". True on failure.
bool WriteVariableDump(CQuorvel& engine, const std::string& path);
// Writes the frame the engine shows now as a PNG file: the frame the headless
// window kept, presented afresh first. True on failure.
bool WriteScreenshot(CQuorvel& engine, const std::string& path);

// The game as the headless backend's input script sees it.
class CHeadlessRun : public platform::IHeadlessHost {
public:
    explicit CHeadlessRun(CMainWindow& window) : m_window(window) {}

    uint32_t UnpacedFramePeriod() override;
    bool AnswerDialog(int answer, const std::string& text) override;
    void DumpVariables(const std::string& path) override;
    void WriteScreenshot(const std::string& path) override;
    bool WaitsForClick() override;

private:
    CMainWindow& m_window;
};

}  // namespace quorvel
