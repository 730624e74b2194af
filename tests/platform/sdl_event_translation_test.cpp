// The sdl backend's translation of window events, fed hand-made SDL events: a
// key held across a change of focus, the wheel, the cursor outside the window
// and display changes.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/input_state.h"
#include "platform/platform.h"
#include "platform/sdl/event_translation.h"

// Last: the X11 headers define names such as None as macros.
#include <SDL_syswm.h>

namespace quorvel::platform::sdl {
namespace {

constexpr int kReturn = 13, kLeftControl = 162;
constexpr unsigned kXReturn = 36, kXLeftControl = 37;

struct WheelRecorder : IInputListener {
    std::vector<int> deltas;
    void OnMouseWheel(int delta) override { deltas.push_back(delta); }
    void OnMouseMove() override {}
};

class EventTranslation : public ::testing::Test {
protected:
    void SetUp() override
    {
        SelectBackend("sdl");
        ResetInputState();
        ClearWindowMessages();
        SetInputListener(&m_wheel);
    }
    void TearDown() override
    {
        ResetInputState();
        ClearWindowMessages();
    }

    EventTranslator::Queries Queries()
    {
        return {
            .now = [this] { return m_time; },
            .windowPosition = [](int& x, int& y) { x = 100, y = 20; },
            .globalCursor = [this](int& x, int& y) { x = m_globalX, y = m_globalY; },
            .scancodeDown = [this](int scancode) { return scancode == m_sdlHeld; },
            .desktopSize = [this](int& width, int& height) { width = m_desktopWidth, height = m_desktopHeight; },
        };
    }

    static SDL_Event Key(bool down, SDL_Scancode scancode, SDL_Keycode sym, bool repeat = false)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        return event;
    }
    static SDL_Event ReturnKey(bool down, bool repeat = false)
    {
        return Key(down, SDL_SCANCODE_RETURN, SDLK_RETURN, repeat);
    }
    static SDL_Event Window(SDL_WindowEventID id)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = id;
        return event;
    }
    // An X event as SDL hands it on before its own event for it.
    SDL_Event X(int type, unsigned keycode = 0, std::vector<unsigned> keysDown = {})
    {
        SDL_SysWMmsg& message = m_xEvents.emplace_back();
        message.subsystem = SDL_SYSWM_X11;
        XEvent& x = message.msg.x11.event;
        x.type = type;
        if (type == KeyPress || type == KeyRelease) x.xkey.keycode = keycode;
        if (type == KeymapNotify) {
            // Xlib leaves the first byte as it was.
            x.xkeymap.key_vector[0] = static_cast<char>(0xFF);
            for (unsigned code : keysDown) x.xkeymap.key_vector[code / 8] |= static_cast<char>(1 << (code % 8));
        }
        SDL_Event event{};
        event.type = SDL_SYSWMEVENT;
        event.syswm.msg = &message;
        return event;
    }

    // Translates the events, with time passing between them as between frames.
    void Feed(EventTranslator& translator, const std::vector<SDL_Event>& events)
    {
        for (const SDL_Event& event : events) {
            translator.Translate(event);
            m_time += 50;
        }
        translator.BeginFrame();
    }

    std::vector<WindowMessage> Messages(uint32_t only = 0)
    {
        std::vector<WindowMessage> messages;
        WindowMessage message;
        while (PeekWindowMessage(message))
            if (only == 0 || message.message == only) messages.push_back(message);
        return messages;
    }

    uint32_t m_time = 1000;
    int m_globalX = 0, m_globalY = 0;
    int m_sdlHeld = -1;
    int m_desktopWidth = 1920, m_desktopHeight = 1080;
    std::deque<SDL_SysWMmsg> m_xEvents;
    WheelRecorder m_wheel;
};

// X11 as SDL 2 delivers it: SDL releases every key it had down just before it
// tells of the lost focus and forgets them; when the window comes back the X
// keyboard reports which keys are down, and a key still held comes again as
// a fresh press (its auto-repeat) or not at all.
TEST_F(EventTranslation, AKeyHeldAcrossAFocusChangeStaysHeldAndAKeyLetGoAwayReadsReleased)
{
    struct Case {
        const char* name;
        std::vector<SDL_Event> afterReturn;
        bool heldAtTheEnd;
    };
    const std::vector<SDL_Event> pressAndLeave = {
        X(KeyPress, kXReturn), ReturnKey(true),
        X(FocusOut), ReturnKey(false), Window(SDL_WINDOWEVENT_FOCUS_LOST),
    };
    const std::vector<Case> cases = {
        {"still held: the report has it down", {X(KeymapNotify, 0, {kXReturn})}, true},
        {"still held: the auto-repeat comes as a fresh press",
         {X(KeymapNotify, 0, {kXReturn}), X(KeyPress, kXReturn), ReturnKey(true)}, true},
        {"let go while away", {X(KeymapNotify, 0, {})}, false},
        {"let go after coming back: SDL drops the release of a key it forgot",
         {X(KeymapNotify, 0, {kXReturn}), X(KeyRelease, kXReturn)}, false},
        {"auto-repeat, then let go", {X(KeymapNotify, 0, {kXReturn}), X(KeyPress, kXReturn), ReturnKey(true),
                                      X(KeyRelease, kXReturn), ReturnKey(false)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInputState();
        EventTranslator translator(Queries());
        Feed(translator, pressAndLeave);
        EXPECT_TRUE(IsKeyDown(kReturn)) << "released when the window lost the keyboard";
        EXPECT_FALSE(IsForeground());
        Feed(translator, {X(FocusIn), Window(SDL_WINDOWEVENT_FOCUS_GAINED)});
        EXPECT_TRUE(IsForeground());
        // Until the keyboard's report the key is as it was.
        EXPECT_TRUE(IsKeyDown(kReturn));
        Feed(translator, c.afterReturn);
        EXPECT_EQ(IsKeyDown(kReturn), c.heldAtTheEnd);
    }
}

TEST_F(EventTranslation, APressJustAfterComingBackReadsAsAPressEvenIfTheKeyWasKept)
{
    // Let go while away and pressed again as soon as the window is back, all
    // before the next frame: the key is up for one frame, then down.
    for (const bool tap : {false, true}) {
        SCOPED_TRACE(tap ? "a quick tap" : "pressed and held");
        ResetInputState();
        EventTranslator translator(Queries());
        Feed(translator, {X(KeyPress, kXReturn), ReturnKey(true), X(FocusOut), ReturnKey(false),
                          Window(SDL_WINDOWEVENT_FOCUS_LOST)});
        std::vector<SDL_Event> back = {X(FocusIn), Window(SDL_WINDOWEVENT_FOCUS_GAINED), X(KeymapNotify, 0, {}),
                                       X(KeyPress, kXReturn), ReturnKey(true)};
        if (tap) back.insert(back.end(), {X(KeyRelease, kXReturn), ReturnKey(false)});
        for (const SDL_Event& event : back) translator.Translate(event);
        EXPECT_FALSE(IsKeyDown(kReturn)) << "the frame that sees the release";
        translator.BeginFrame();
        EXPECT_TRUE(IsKeyDown(kReturn)) << "the frame that sees the press";
        m_time += 50;
        translator.BeginFrame();
        EXPECT_EQ(IsKeyDown(kReturn), !tap);
    }
}

TEST_F(EventTranslation, TheKeyboardReportWhileAwayReleasesKeysLetGo)
{
    // The pointer entering a window in the background brings a report too.
    EventTranslator translator(Queries());
    Feed(translator, {X(KeyPress, kXReturn), ReturnKey(true), X(KeyPress, kXLeftControl),
                      Key(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL), X(FocusOut), ReturnKey(false),
                      Key(false, SDL_SCANCODE_LCTRL, SDLK_LCTRL), Window(SDL_WINDOWEVENT_FOCUS_LOST)});
    EXPECT_TRUE(IsKeyDown(kReturn));
    EXPECT_TRUE(IsKeyDown(kLeftControl));
    Feed(translator, {X(KeymapNotify, 0, {kXLeftControl})});
    EXPECT_FALSE(IsForeground());
    EXPECT_FALSE(IsKeyDown(kReturn));
    EXPECT_TRUE(IsKeyDown(kLeftControl));
    // SDL presses a modifier still held again itself when the window comes
    // back: the same press goes on.
    Feed(translator, {X(FocusIn), Window(SDL_WINDOWEVENT_FOCUS_GAINED), Key(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL),
                      X(KeymapNotify, 0, {kXLeftControl})});
    EXPECT_TRUE(IsKeyDown(kLeftControl));
    Feed(translator, {X(KeyRelease, kXLeftControl), Key(false, SDL_SCANCODE_LCTRL, SDLK_LCTRL)});
    EXPECT_FALSE(IsKeyDown(kLeftControl));
}

TEST_F(EventTranslation, OnlyTheReleasesSdlMakesUpAtTheFocusLossAreKept)
{
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        bool held;
    };
    const std::vector<Case> cases = {
        {"the X release came just before the focus loss",
         {X(KeyPress, kXReturn), ReturnKey(true), X(KeyRelease, kXReturn), ReturnKey(false), X(FocusOut),
          Window(SDL_WINDOWEVENT_FOCUS_LOST)},
         false},
        {"released, then other events, then the focus loss",
         {X(KeyPress, kXReturn), ReturnKey(true), ReturnKey(false), Window(SDL_WINDOWEVENT_LEAVE),
          Window(SDL_WINDOWEVENT_FOCUS_LOST)},
         false},
        {"made up by SDL", {X(KeyPress, kXReturn), ReturnKey(true), X(FocusOut), ReturnKey(false),
                            Window(SDL_WINDOWEVENT_FOCUS_LOST)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInputState();
        EventTranslator translator(Queries());
        Feed(translator, c.events);
        EXPECT_EQ(IsKeyDown(kReturn), c.held);
    }
}

TEST_F(EventTranslation, WithoutX11SdlsKeyboardStateDecidesWhenTheWindowComesBack)
{
    for (const bool stillHeld : {true, false}) {
        SCOPED_TRACE(stillHeld ? "still held" : "let go while away");
        ResetInputState();
        EventTranslator translator(Queries());
        Feed(translator, {ReturnKey(true), ReturnKey(false), Window(SDL_WINDOWEVENT_FOCUS_LOST)});
        EXPECT_TRUE(IsKeyDown(kReturn));
        m_sdlHeld = stillHeld ? SDL_SCANCODE_RETURN : -1;
        Feed(translator, {Window(SDL_WINDOWEVENT_FOCUS_GAINED)});
        EXPECT_EQ(IsKeyDown(kReturn), stillHeld);
        Feed(translator, {ReturnKey(false)});
        EXPECT_FALSE(IsKeyDown(kReturn));
    }
}

TEST_F(EventTranslation, TheFreshPressOfAKeptKeyIsReportedAsARepeat)
{
    EventTranslator translator(Queries());
    Feed(translator, {X(KeyPress, kXReturn), ReturnKey(true), X(FocusOut), ReturnKey(false),
                      Window(SDL_WINDOWEVENT_FOCUS_LOST), X(FocusIn), Window(SDL_WINDOWEVENT_FOCUS_GAINED),
                      X(KeymapNotify, 0, {kXReturn})});
    Messages();
    Feed(translator, {X(KeyPress, kXReturn), ReturnKey(true)});
    const auto keys = Messages(wm::KeyDown);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].wParam, 13u);
    EXPECT_NE(keys[0].lParam & (int64_t{1} << 30), 0) << "the key was down before";
    // A new press after the release is a press again.
    Feed(translator, {X(KeyRelease, kXReturn), ReturnKey(false), X(KeyPress, kXReturn), ReturnKey(true)});
    const auto again = Messages(wm::KeyDown);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].lParam & (int64_t{1} << 30), 0);
}

TEST_F(EventTranslation, AKeyAndTheModifiersHeldWithItReadDownForAFrameAtLeast)
{
    // A slow frame (switching to full screen) takes the Return of Alt+Return
    // and, much later, the release of both keys: the frame that reads Return
    // must read Alt too.
    EventTranslator translator(Queries());
    Feed(translator, {Key(true, SDL_SCANCODE_LALT, SDLK_LALT)});
    translator.Translate(ReturnKey(true));
    translator.Translate(ReturnKey(false));
    m_time += 100;
    translator.Translate(Key(false, SDL_SCANCODE_LALT, SDLK_LALT));
    EXPECT_TRUE(IsKeyDown(kReturn));
    EXPECT_TRUE(IsKeyDown(18));
    translator.BeginFrame();
    EXPECT_FALSE(IsKeyDown(kReturn));
    EXPECT_FALSE(IsKeyDown(18));
}

TEST_F(EventTranslation, OneWheelEventIsOneMessageOfItsWholeDelta)
{
    struct Case {
        int y;
        SDL_MouseWheelDirection direction;
        std::vector<int> deltas;
    };
    const Case cases[] = {
        {1, SDL_MOUSEWHEEL_NORMAL, {120}},
        {-1, SDL_MOUSEWHEEL_NORMAL, {-120}},
        // Several notches in one event are one message, which the input ignores.
        {3, SDL_MOUSEWHEEL_NORMAL, {360}},
        {-2, SDL_MOUSEWHEEL_NORMAL, {-240}},
        {-1, SDL_MOUSEWHEEL_FLIPPED, {120}},
        {2, SDL_MOUSEWHEEL_FLIPPED, {-240}},
        // Sideways only.
        {0, SDL_MOUSEWHEEL_NORMAL, {}},
        // The 16 bits of the message hold 273 notches at most.
        {1000, SDL_MOUSEWHEEL_NORMAL, {32760}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y << (c.direction == SDL_MOUSEWHEEL_FLIPPED ? " flipped" : ""));
        EventTranslator translator(Queries());
        m_wheel.deltas.clear();
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = c.y;
        event.wheel.direction = c.direction;
        translator.Translate(event);
        EXPECT_EQ(m_wheel.deltas, c.deltas);
        std::vector<int> messageDeltas;
        for (const WindowMessage& m : Messages(wm::MouseWheel))
            messageDeltas.push_back(static_cast<int16_t>((m.wParam >> 16) & 0xFFFF));
        EXPECT_EQ(messageDeltas, c.deltas);
    }
}

TEST_F(EventTranslation, TheCursorOutsideTheWindowKeepsItsRealPlace)
{
    EventTranslator translator(Queries());
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 630;
    motion.motion.y = 10;
    Feed(translator, {motion});
    int x = 0, y = 0;
    CursorPosition(x, y);
    EXPECT_EQ(x, 630);
    EXPECT_EQ(y, 10);
    // Left to the right: desktop (900, 50) is client (800, 30) for a window at (100, 20).
    m_globalX = 900;
    m_globalY = 50;
    Feed(translator, {Window(SDL_WINDOWEVENT_LEAVE)});
    CursorPosition(x, y);
    EXPECT_EQ(x, 800);
    EXPECT_EQ(y, 30);
    // Outside, no event tells of moves: each frame asks where the cursor is.
    m_globalX = 40;
    m_globalY = 700;
    translator.BeginFrame();
    CursorPosition(x, y);
    EXPECT_EQ(x, -60);
    EXPECT_EQ(y, 680);
    // Back over the window the moves tell it again, and nothing is asked.
    motion.motion.x = 5;
    motion.motion.y = 6;
    Feed(translator, {Window(SDL_WINDOWEVENT_ENTER), motion});
    m_globalX = 0;
    m_globalY = 0;
    translator.BeginFrame();
    CursorPosition(x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
}

TEST_F(EventTranslation, ADisplayChangeTellsTheNewDesktopSize)
{
    EventTranslator translator(Queries());
    m_desktopWidth = 1024;
    m_desktopHeight = 768;
    for (const SDL_DisplayEventID id : {SDL_DISPLAYEVENT_CONNECTED, SDL_DISPLAYEVENT_DISCONNECTED,
                                        SDL_DISPLAYEVENT_ORIENTATION}) {
        SDL_Event event{};
        event.type = SDL_DISPLAYEVENT;
        event.display.event = id;
        translator.Translate(event);
        const auto changes = Messages(wm::DisplayChange);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(PointParamX(changes[0].lParam), 1024);
        EXPECT_EQ(PointParamY(changes[0].lParam), 768);
    }
}

}  // namespace
}  // namespace quorvel::platform::sdl
