// The translation of the game window's SDL events: keys and buttons into the
// raw key state and key messages, the wheel, the cursor, focus, sizing and
// display changes into window messages.
#include "platform/sdl/event_translation.h"

#include <algorithm>
#include <utility>

#include "platform/input_state.h"
#include "platform/platform.h"

// Last: the X11 headers define names such as None and Status as macros.
#include <SDL_syswm.h>

namespace quorvel::platform::sdl {

namespace {

constexpr WindowHandle kGameWindow = 1;
// Left and right Shift, Ctrl and Alt.
constexpr int kFirstSideModifier = 160, kLastSideModifier = 165;

// Windows reports the generic Shift, Ctrl and Alt numbers in key messages; the
// left and right numbers go only to the key state.
int MessageKey(int vk)
{
    switch (vk) {
        case 160: case 161: return 16;
        case 162: case 163: return 17;
        case 164: case 165: return 18;
        default: return vk;
    }
}

}  // namespace

EventTranslator::EventTranslator(Queries queries) : m_queries(std::move(queries)) {}

void EventTranslator::Reset(int clientWidth, int clientHeight)
{
    m_clientWidth = clientWidth;
    m_clientHeight = clientHeight;
    SetClientSize(clientWidth, clientHeight);
}

void EventTranslator::SetFrameExtent(int width, int height)
{
    m_frameWidth = width;
    m_frameHeight = height;
}

bool EventTranslator::TakeExposed()
{
    const bool exposed = m_exposed;
    m_exposed = false;
    return exposed;
}

void EventTranslator::Translate(const SDL_Event& event)
{
    // An X key event is followed at once by SDL's own event for it.
    const uint32_t xKeycode = m_xKeycode;
    const bool xRelease = m_xRelease;
    m_xKeycode = 0;
    switch (event.type) {
        case SDL_SYSWMEVENT: SystemEvent(event.syswm); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int vk = VirtualKeyFromSdl(event.key.keysym.scancode, event.key.keysym.sym);
            if (vk > 0 && vk < 256 && xKeycode >= 8 && xKeycode < 256) m_vkOfXKeycode[xKeycode] = vk;
            // On X11 a release without the X release just before it is one SDL
            // made up itself; elsewhere any release may be one.
            const bool madeUp = !m_x11 || xKeycode == 0 || !xRelease;
            if (event.type == SDL_KEYUP && madeUp && vk > 0 && vk < 256) m_releasedInRow.push_back(vk);
            Key(event.key);
            break;
        }
        case SDL_TEXTINPUT: {
            WindowMessage text;
            text.window = kGameWindow;
            text.message = wm::TextInput;
            text.text = event.text.text;
            PostWindowMessage(text);
            break;
        }
        case SDL_MOUSEMOTION:
            m_cursorOutside = false;
            PostMouseMove(event.motion.x, event.motion.y);
            PostWindowMessage(kGameWindow, wm::MouseMove, 0, MakePointParam(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: Button(event.button); break;
        case SDL_MOUSEWHEEL: Wheel(event.wheel); break;
        case SDL_WINDOWEVENT: WindowEvent(event.window); break;
        case SDL_DISPLAYEVENT: {
            // A display came, went or turned: the desktop may have another size.
            int width = 0, height = 0;
            m_queries.desktopSize(width, height);
            PostWindowMessage(kGameWindow, wm::DisplayChange, 32, MakePointParam(width, height));
            break;
        }
        default: break;
    }
    if (event.type != SDL_KEYUP && event.type != SDL_SYSWMEVENT) m_releasedInRow.clear();
}

void EventTranslator::SystemEvent(const SDL_SysWMEvent& event)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!event.msg || event.msg->subsystem != SDL_SYSWM_X11) return;
    m_x11 = true;
    const XEvent& x = event.msg->msg.x11.event;
    switch (x.type) {
        case KeyPress:
        case KeyRelease:
            m_xKeycode = x.xkey.keycode;
            m_xRelease = x.type == KeyRelease;
            // SDL drops the release of a key it has forgotten; the key it
            // released is released here.
            if (m_xRelease && m_xKeycode < 256) {
                const int vk = m_vkOfXKeycode[m_xKeycode];
                if (vk > 0 && m_carried[vk]) ReleaseNow(vk);
            }
            break;
        case KeymapNotify: {
            // Sent when the window gets the keyboard or the pointer: which keys
            // are down now, bit k for X key code k. Xlib leaves the first byte
            // (codes 0 to 7, which are no keys) unset.
            uint8_t keys[32];
            for (int i = 0; i < 32; ++i) keys[i] = static_cast<uint8_t>(x.xkeymap.key_vector[i]);
            keys[0] = 0;
            SettleCarriedKeys(keys);
            break;
        }
        default: break;
    }
#else
    (void)event;
#endif
}

void EventTranslator::SettleCarriedKeys(const uint8_t* keyVector)
{
    bool down[256] = {};
    for (int code = 8; code < 256; ++code)
        if (keyVector[code / 8] & (1 << (code % 8))) down[m_vkOfXKeycode[code]] = true;
    for (int vk = 1; vk < 256; ++vk)
        if (m_carried[vk] && !down[vk]) ReleaseNow(vk);
}

void EventTranslator::Press(int vk)
{
    if (vk <= 0 || vk > 255) return;
    const uint32_t time = m_queries.now();
    m_pressedAt[vk] = time;
    m_pressFrame[vk] = m_frame;
    if (vk < kFirstSideModifier || vk > kLastSideModifier)
        for (int modifier = kFirstSideModifier; modifier <= kLastSideModifier; ++modifier)
            if (IsKeyDown(modifier)) {
                m_pressedAt[modifier] = time;
                m_pressFrame[modifier] = m_frame;
            }
    if (m_settled[vk]) {
        if (std::find(m_deferredPresses.begin(), m_deferredPresses.end(), vk) == m_deferredPresses.end())
            m_deferredPresses.push_back(vk);
    } else {
        SetKeyDown(vk, true);
    }
    m_pendingReleases.erase(std::remove_if(m_pendingReleases.begin(), m_pendingReleases.end(),
                                           [vk](const PendingRelease& r) { return r.vk == vk; }),
                            m_pendingReleases.end());
}

void EventTranslator::Release(int vk)
{
    if (vk <= 0 || vk > 255) return;
    m_carried[vk] = false;
    const uint32_t held = m_queries.now() - m_pressedAt[vk];
    const bool heldBack = std::find(m_deferredPresses.begin(), m_deferredPresses.end(), vk) != m_deferredPresses.end();
    if (heldBack || held < kMinimumPress || m_pressFrame[vk] == m_frame)
        m_pendingReleases.push_back({vk, m_pressedAt[vk] + kMinimumPress, m_pressFrame[vk] + 1});
    else
        SetKeyDown(vk, false);
}

void EventTranslator::ReleaseNow(int vk)
{
    if (m_carried[vk]) m_settled[vk] = true;
    m_carried[vk] = false;
    m_pendingReleases.erase(std::remove_if(m_pendingReleases.begin(), m_pendingReleases.end(),
                                           [vk](const PendingRelease& r) { return r.vk == vk; }),
                            m_pendingReleases.end());
    SetKeyDown(vk, false);
}

void EventTranslator::BeginFrame()
{
    const uint32_t time = m_queries.now();
    ++m_frame;
    // A press held back a frame starts now, and a release that came after it
    // waits for its minimum time and frame from here.
    for (int vk : m_deferredPresses) {
        SetKeyDown(vk, true);
        m_pressedAt[vk] = time;
        m_pressFrame[vk] = m_frame;
        for (PendingRelease& r : m_pendingReleases) {
            if (r.vk != vk) continue;
            if (static_cast<int32_t>(time + kMinimumPress - r.due) > 0) r.due = time + kMinimumPress;
            r.frame = m_frame + 1;
        }
    }
    m_deferredPresses.clear();
    std::fill(std::begin(m_settled), std::end(m_settled), false);
    const uint32_t frame = m_frame;
    auto due = [time, frame](const PendingRelease& r) {
        return static_cast<int32_t>(time - r.due) >= 0 && static_cast<int32_t>(frame - r.frame) >= 0;
    };
    for (const PendingRelease& r : m_pendingReleases)
        if (due(r)) SetKeyDown(r.vk, false);
    m_pendingReleases.erase(std::remove_if(m_pendingReleases.begin(), m_pendingReleases.end(), due),
                            m_pendingReleases.end());
    if (m_cursorOutside && IsForeground()) FollowCursor();
}

void EventTranslator::FollowCursor()
{
    // Over the window the cursor comes with every move; elsewhere it is asked
    // for, so the game sees where it really is while the window is in front.
    int cursorX = 0, cursorY = 0, windowX = 0, windowY = 0;
    m_queries.globalCursor(cursorX, cursorY);
    m_queries.windowPosition(windowX, windowY);
    SetCursorPosition(cursorX - windowX, cursorY - windowY);
}

void EventTranslator::Key(const SDL_KeyboardEvent& event)
{
    const int vk = VirtualKeyFromSdl(event.keysym.scancode, event.keysym.sym);
    if (vk == 0) return;
    const bool down = event.type == SDL_KEYDOWN;
    bool repeat = event.repeat != 0;
    if (vk > 0 && vk < 256) {
        if (down && m_carried[vk]) {
            // The key held since before the window lost the keyboard, which
            // SDL now sees again: still the same press.
            m_carried[vk] = false;
            repeat = true;
        } else if (down) {
            // SDL's own repeats of a held key are no new press.
            if (!(event.repeat && IsKeyDown(vk))) Press(vk);
        } else {
            Release(vk);
        }
        if (down) m_scancodeOf[vk] = event.keysym.scancode;
    }
    const int key = MessageKey(vk);
    const bool alt = (event.keysym.mod & KMOD_ALT) != 0 || key == 18;
    // Alt combinations and F10 are system keys, as the system menu sees them.
    const bool system = alt || key == 0x79;
    int64_t lParam = 1;
    if (alt) lParam |= int64_t{1} << 29;
    if (repeat) lParam |= int64_t{1} << 30;
    if (!down) lParam |= (int64_t{1} << 30) | (int64_t{1} << 31);
    const uint32_t message = system ? (down ? wm::SysKeyDown : wm::SysKeyUp) : (down ? wm::KeyDown : wm::KeyUp);
    PostWindowMessage(kGameWindow, message, static_cast<uint64_t>(key), lParam);
}

void EventTranslator::Button(const SDL_MouseButtonEvent& event)
{
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    int vk = 0;
    uint32_t message = 0;
    switch (event.button) {
        case SDL_BUTTON_LEFT: vk = 1; message = down ? wm::LButtonDown : wm::LButtonUp; break;
        case SDL_BUTTON_RIGHT: vk = 2; message = down ? wm::RButtonDown : wm::RButtonUp; break;
        case SDL_BUTTON_MIDDLE: vk = 4; message = down ? wm::MButtonDown : wm::MButtonUp; break;
        case SDL_BUTTON_X1: vk = 5; break;
        case SDL_BUTTON_X2: vk = 6; break;
        default: return;
    }
    if (down) Press(vk);
    else Release(vk);
    SetCursorPosition(event.x, event.y);
    if (message) PostWindowMessage(kGameWindow, message, 0, MakePointParam(event.x, event.y));
}

void EventTranslator::Wheel(const SDL_MouseWheelEvent& event)
{
    // One event is one wheel message, whatever number of notches it carries:
    // the input takes only a delta of exactly one notch (120), as a wheel
    // message of several notches reads.
    const int notches = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.y : event.y;
    if (notches == 0) return;
    // The delta travels in 16 bits.
    const int delta = std::clamp(notches, -273, 273) * 120;
    PostMouseWheel(delta);
    PostWindowMessage(kGameWindow, wm::MouseWheel, static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16);
}

void EventTranslator::KeepCarriedKeys()
{
    // SDL has just released every key it had down, as it always does when the
    // keyboard goes elsewhere. The keys are not released in the game: they
    // stay held until they are seen released.
    for (int vk : m_releasedInRow) {
        m_carried[vk] = true;
        Press(vk);
    }
    m_releasedInRow.clear();
}

void EventTranslator::WindowEvent(const SDL_WindowEvent& event)
{
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: PostWindowMessage(kGameWindow, wm::Close); break;
        case SDL_WINDOWEVENT_EXPOSED: m_exposed = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: {
            SetForeground(true);
            // Without the X keyboard's own report SDL's state is all there is.
            if (!m_x11)
                for (int vk = 1; vk < 256; ++vk)
                    if (m_carried[vk] && !m_queries.scancodeDown(m_scancodeOf[vk])) ReleaseNow(vk);
            PostWindowMessage(kGameWindow, wm::ActivateApp, 1);
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST:
            SetForeground(false);
            KeepCarriedKeys();
            PostWindowMessage(kGameWindow, wm::ActivateApp, 0);
            break;
        // While the window is in front the cursor keeps its real place when it
        // leaves the window; only a window in the background reads (-1, -1),
        // which the input answers by itself.
        case SDL_WINDOWEVENT_LEAVE:
            m_cursorOutside = true;
            FollowCursor();
            break;
        case SDL_WINDOWEVENT_ENTER: m_cursorOutside = false; break;
        // The window manager tells of its minimise and maximise buttons only
        // once it has acted: they reach the engine as the system commands,
        // marked as done already (lParam 1), so a script that takes the
        // button can undo them.
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!m_minimizing) PostWindowMessage(kGameWindow, wm::SysCommand, kScMinimize, 1);
            m_minimizing = false;
            PostWindowMessage(kGameWindow, wm::Size, kSizeMinimized);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED: PostWindowMessage(kGameWindow, wm::SysCommand, kScMaximize, 1); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // SDL tells of a drag only when it is done: the engine sees it as a
            // sizing step on the edge that moved, then as the new size.
            const int width = event.data1, height = event.data2;
            if (width == m_clientWidth && height == m_clientHeight) break;
            WindowMessage sizing;
            sizing.window = kGameWindow;
            sizing.message = wm::Sizing;
            const bool wider = width != m_clientWidth, higher = height != m_clientHeight;
            sizing.wParam = wider && higher ? kEdgeBottomRight : wider ? kEdgeRight : kEdgeBottom;
            int x = 0, y = 0;
            m_queries.windowPosition(x, y);
            sizing.rect = {x, y, x + width + m_frameWidth, y + height + m_frameHeight};
            sizing.lParam = MakePointParam(m_clientWidth + m_frameWidth, m_clientHeight + m_frameHeight);
            m_clientWidth = width;
            m_clientHeight = height;
            SetClientSize(width, height);
            m_exposed = true;
            PostWindowMessage(sizing);
            PostWindowMessage(kGameWindow, wm::Size, kSizeRestored, MakePointParam(width, height));
            break;
        }
        default: break;
    }
}

}  // namespace quorvel::platform::sdl
