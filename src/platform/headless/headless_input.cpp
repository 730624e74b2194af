// The headless backend's event source: the input script played frame by frame as window messages and key states.
#include <algorithm>
#include <deque>
#include <utility>

#include "platform/backend.h"
#include "platform/headless/headless_window.h"
#include "platform/headless_input.h"
#include "platform/input_state.h"

namespace quorvel::platform {

namespace {

// The one virtual window of the headless backend.
constexpr WindowHandle kWindow = 1;

struct CScriptPlayer {
    IHeadlessHost* host = nullptr;
    std::vector<CInputEvent> events;
    // The next numbered event, and the next event of the w lines (which
    // follow the numbered ones in events).
    size_t next = 0;
    size_t nextInSequence = 0;
    // The frame the last event of the w lines happened in, once one did.
    bool sequenceStarted = false;
    uint64_t sequenceFrame = 0;
    uint64_t frame = 0;
    uint64_t frameLimit = 0;
    int cursorX = 0, cursorY = 0;
    // Answers of "dialog" lines not yet taken: a line answers the dialog that
    // is open, or the next one to open, once its half-second guard is past.
    std::deque<CInputEvent> dialogAnswers;
    // Files of screenshots asked for in this frame: the picture is the one
    // this frame draws, so they are written when the next frame begins.
    std::vector<std::string> screenshots;
};

CScriptPlayer g_player;

// Key messages name the generic Shift, Ctrl and Alt, whichever side was pressed.
int MessageKey(int vk)
{
    if (vk == 160 || vk == 161) return 16;
    if (vk == 162 || vk == 163) return 17;
    if (vk == 164 || vk == 165) return 18;
    return vk;
}

void TakeScreenshots()
{
    for (const std::string& path : g_player.screenshots) g_player.host->WriteScreenshot(path);
    g_player.screenshots.clear();
}

void Apply(const CInputEvent& event)
{
    switch (event.kind) {
        case CInputEvent::Kind::Down:
        case CInputEvent::Kind::Up: {
            const bool down = event.kind == CInputEvent::Kind::Down;
            SetKeyDown(event.x, down);
            const int64_t point = MakePointParam(g_player.cursorX, g_player.cursorY);
            switch (event.x) {
                case 1: PostWindowMessage(kWindow, down ? wm::LButtonDown : wm::LButtonUp, 0, point); break;
                case 2: PostWindowMessage(kWindow, down ? wm::RButtonDown : wm::RButtonUp, 0, point); break;
                case 4: PostWindowMessage(kWindow, down ? wm::MButtonDown : wm::MButtonUp, 0, point); break;
                case 5:
                case 6: break;
                default: {
                    const int key = MessageKey(event.x);
                    // With Alt held, or for F10, the keys go to the system menu.
                    const bool system = IsKeyDown(18) || key == 18 || key == 0x79;
                    const uint32_t message =
                        system ? (down ? wm::SysKeyDown : wm::SysKeyUp) : (down ? wm::KeyDown : wm::KeyUp);
                    PostWindowMessage(kWindow, message, static_cast<uint64_t>(key), down ? 1 : 0xC0000001);
                }
            }
            break;
        }
        case CInputEvent::Kind::Move:
            g_player.cursorX = event.x;
            g_player.cursorY = event.y;
            PostMouseMove(event.x, event.y);
            PostWindowMessage(kWindow, wm::MouseMove, 0, MakePointParam(event.x, event.y));
            break;
        case CInputEvent::Kind::Wheel:
            PostMouseWheel(event.x);
            PostWindowMessage(kWindow, wm::MouseWheel, static_cast<uint64_t>(static_cast<uint16_t>(event.x)) << 16);
            break;
        case CInputEvent::Kind::Text: {
            WindowMessage text;
            text.window = kWindow;
            text.message = wm::TextInput;
            text.text = event.text;
            PostWindowMessage(text);
            break;
        }
        case CInputEvent::Kind::DumpVars: g_player.host->DumpVariables(event.text); break;
        case CInputEvent::Kind::Quit: PostWindowMessage(kWindow, wm::Close); break;
        case CInputEvent::Kind::Dialog: g_player.dialogAnswers.push_back(event); break;
        case CInputEvent::Kind::Screenshot: g_player.screenshots.push_back(event.text); break;
    }
}

}  // namespace

void PlayInputScript(std::vector<CInputEvent> events, uint64_t frameLimit, IHeadlessHost& host)
{
    g_player = CScriptPlayer{};
    g_player.host = &host;
    g_player.events = std::move(events);
    g_player.frameLimit = frameLimit;
    g_player.nextInSequence = static_cast<size_t>(
        std::find_if(g_player.events.begin(), g_player.events.end(),
                     [](const CInputEvent& e) { return e.when != CInputEvent::When::Frame; }) -
        g_player.events.begin());
}

void StopInputScript()
{
    if (g_player.host) TakeScreenshots();
    g_player = CScriptPlayer{};
}

namespace headless {

void BeginFrame()
{
    if (!g_player.host) return;
    const uint64_t frame = g_player.frame++;
    TakeScreenshots();
    if (g_player.frameLimit != 0 && frame >= g_player.frameLimit) {
        // Nothing of this frame runs: the loop ends before the messages left
        // from the frame before are handled.
        PostQuitFirst();
        return;
    }
    // Unpaced frames (a skip) do not sleep, so the virtual clock would stand still.
    if (frame > 0) {
        if (const uint32_t period = g_player.host->UnpacedFramePeriod()) AdvanceVirtualTime(period);
    }
    std::vector<CInputEvent>& events = g_player.events;
    while (g_player.next < events.size() && events[g_player.next].when == CInputEvent::When::Frame &&
           events[g_player.next].frame <= frame)
        Apply(events[g_player.next++]);
    while (g_player.nextInSequence < events.size()) {
        const CInputEvent& event = events[g_player.nextInSequence];
        const bool ready = event.when == CInputEvent::When::Wait
                               ? (!g_player.sequenceStarted || frame > g_player.sequenceFrame) &&
                                     g_player.host->WaitsForClick()
                               : frame >= g_player.sequenceFrame + event.frame;
        if (!ready) break;
        Apply(event);
        g_player.sequenceStarted = true;
        g_player.sequenceFrame = frame;
        ++g_player.nextInSequence;
    }
    if (!g_player.dialogAnswers.empty()) {
        const CInputEvent& answer = g_player.dialogAnswers.front();
        if (g_player.host->AnswerDialog(answer.x, answer.text)) g_player.dialogAnswers.pop_front();
    }
}

}  // namespace headless

}  // namespace quorvel::platform
