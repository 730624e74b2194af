// The headless run's input and variable dump.
#include "app/headless_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/dialog.h"
#include "app/main_window.h"
#include "gfx/surface.h"
#include "image/png.h"
#include "layer/stage.h"
#include "platform/input_state.h"
#include "platform/platform.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

namespace {

std::string Escape(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// Key messages name the generic Shift, Ctrl and Alt, whichever side was pressed.
int MessageKey(int vk)
{
    if (vk == 160 || vk == 161) return 16;
    if (vk == 162 || vk == 163) return 17;
    if (vk == 164 || vk == 165) return 18;
    return vk;
}

}  // namespace

bool WriteVariableDump(CQuorvel& engine, const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& [name, value] : engine.Variables().variables()) lines.emplace_back(name, value.getString());
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& [name, value] : lines) text += name + "=" + Escape(value) + "\n";
    return platform::WriteFileAtomic(path, text, platform::NameMatch::Exact);
}

bool WriteScreenshot(CQuorvel& engine, const std::string& path)
{
    CStage& stage = engine.Stage();
    // The frame may not have been composed (nothing changed, or a dropped
    // frame); composing it now gives the picture the player would see.
    stage.Compose();
    CSurface picture;
    stage.Renderer().capture(picture);
    CPng::CMemoryWriter buffer;
    return stage.Png().encodeToMemory(picture, buffer) ||
           platform::WriteFileAtomic(path, buffer.data.get(), buffer.used, platform::NameMatch::Exact);
}

void CHeadlessRun::TakeScreenshots(CMainWindow& window)
{
    for (const std::string& path : m_screenshots) {
        if (!window.Engine() || WriteScreenshot(*window.Engine(), path))
            std::fprintf(stderr, "quorvel: cannot write %s\n", path.c_str());
    }
    m_screenshots.clear();
}

void CHeadlessRun::Finish(CMainWindow& window) { TakeScreenshots(window); }

bool CHeadlessRun::BeforeFrame(uint64_t frame, CMainWindow& window)
{
    TakeScreenshots(window);
    if (m_frameLimit != 0 && frame >= m_frameLimit) return false;
    // Unpaced frames (a skip) do not sleep, so the virtual clock would stand still.
    if (frame > 0 && window.Fps().IsNoWait())
        platform::AdvanceVirtualTime(static_cast<uint32_t>(std::floor(window.Fps().GetPeriod())));
    while (m_next < m_events.size() && m_events[m_next].frame <= frame) Apply(m_events[m_next++], window);
    AnswerDialog(window);
    return true;
}

void CHeadlessRun::AnswerDialog(CMainWindow& window)
{
    if (m_dialogAnswers.empty() || !window.Engine()) return;
    CDialog& dialog = window.Engine()->Dialog();
    if (!dialog.IsOpen()) return;
    const CInputEvent& answer = m_dialogAnswers.front();
    // Without a text the field keeps what it holds.
    if (dialog.IsInput() && !answer.text.empty()) dialog.SetEditText(answer.text);
    const int value = answer.x;
    if (dialog.Answer(value)) m_dialogAnswers.pop_front();
}

void CHeadlessRun::Apply(const CInputEvent& event, CMainWindow& window)
{
    namespace wm = platform::wm;
    const platform::WindowHandle handle = window.GetHandle();
    switch (event.kind) {
        case CInputEvent::Kind::Down:
        case CInputEvent::Kind::Up: {
            const bool down = event.kind == CInputEvent::Kind::Down;
            platform::SetKeyDown(event.x, down);
            const int64_t point = platform::MakePointParam(m_cursorX, m_cursorY);
            switch (event.x) {
                case 1: platform::PostWindowMessage(handle, down ? wm::LButtonDown : wm::LButtonUp, 0, point); break;
                case 2: platform::PostWindowMessage(handle, down ? wm::RButtonDown : wm::RButtonUp, 0, point); break;
                case 4: platform::PostWindowMessage(handle, down ? wm::MButtonDown : wm::MButtonUp, 0, point); break;
                case 5:
                case 6: break;
                default: {
                    const int key = MessageKey(event.x);
                    // With Alt held, or for F10, the keys go to the system menu.
                    const bool system = platform::IsKeyDown(18) || key == 18 || key == 0x79;
                    const uint32_t message =
                        system ? (down ? wm::SysKeyDown : wm::SysKeyUp) : (down ? wm::KeyDown : wm::KeyUp);
                    platform::PostWindowMessage(handle, message, static_cast<uint64_t>(key), down ? 1 : 0xC0000001);
                }
            }
            break;
        }
        case CInputEvent::Kind::Move:
            m_cursorX = event.x;
            m_cursorY = event.y;
            platform::PostMouseMove(event.x, event.y);
            platform::PostWindowMessage(handle, wm::MouseMove, 0, platform::MakePointParam(event.x, event.y));
            break;
        case CInputEvent::Kind::Wheel:
            platform::PostMouseWheel(event.x);
            platform::PostWindowMessage(handle, wm::MouseWheel,
                                        static_cast<uint64_t>(static_cast<uint16_t>(event.x)) << 16);
            break;
        case CInputEvent::Kind::Text: {
            platform::WindowMessage text;
            text.window = handle;
            text.message = wm::TextInput;
            text.text = event.text;
            platform::PostWindowMessage(text);
            break;
        }
        case CInputEvent::Kind::DumpVars:
            if (window.Engine() && WriteVariableDump(*window.Engine(), event.text))
                std::fprintf(stderr, "quorvel: cannot write %s\n", event.text.c_str());
            break;
        case CInputEvent::Kind::Quit: platform::PostWindowMessage(handle, wm::Close); break;
        case CInputEvent::Kind::Dialog: m_dialogAnswers.push_back(event); break;
        case CInputEvent::Kind::Screenshot: m_screenshots.push_back(event.text); break;
    }
}

}  // namespace quorvel
