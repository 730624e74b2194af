// CInput: keyboard, mouse and pad readings turned into key states once a frame.
#include "input/input.h"

#include <algorithm>

namespace quorvel {

CInput::CInput()
{
    // Every table and pad state starts idle before any device is read.
    clear();
    m_swapped = platform::MouseButtonsSwapped();
    // m_padOpen is set when OpenPad answers false; only then is the pad read and closed again.
    m_padOpen = !platform::OpenPad();
    // Only the first instance becomes the listener; the destructor unregisters it only if it still
    // is.
    if (platform::InputListener() == nullptr) platform::SetInputListener(this);
}

CInput::~CInput()
{
    if (platform::InputListener() == this) platform::SetInputListener(nullptr);
    if (m_padOpen) platform::ClosePad();
}

void CInput::clear()
{
    CInputBase::clear();
    std::fill(std::begin(m_padState), std::end(m_padState), 0);
    std::fill(std::begin(m_padPushTime), std::end(m_padPushTime), 0);
}

void CInput::update(uint32_t now)
{
    // While a simulation runs the devices are not read; the base class replays the queued states
    // instead.
    if (m_simulationCounter != 0) {
        CInputBase::update(now);
        return;
    }
    for (int key = 0; key < keys::kTableKeys; ++key) {
        // The wheel keys are set by wheel messages and left to the questions.
        if (key == keys::kWheelUp || key == keys::kWheelDown) continue;
        int device = key;
        // Key 1 is always the logical primary button.
        if (m_swapped && key == keys::kPrimaryButton) device = keys::kSecondaryButton;
        if (m_swapped && key == keys::kSecondaryButton) device = keys::kPrimaryButton;
        AdvanceKeyState(m_keyState[key], m_pushTime[key], platform::IsKeyDown(device), now, m_repeatDelay);
    }
    m_mousePointFresh = false;
    if (m_padOpen) UpdatePad(now);
}

void CInput::UpdatePad(uint32_t now)
{
    platform::PadState pad;
    // A lost reading leaves the pad keys as they were.
    if (platform::ReadPad(pad)) return;
    // 64 entries in key order from kPadFirst: 32 buttons, 16 axis directions, 16 hat directions.
    bool down[keys::kCount - keys::kPadFirst] = {};
    // A button counts as down when its byte has bit 0x80 set.
    for (int i = 0; i < 32; ++i) down[i] = (pad.buttons[i] & 0x80) != 0;
    using Axis = platform::PadState::Axis;
    // In key order: X-, Y-, X+, Y+ (left, up, right, down like the hats), then the rest.
    const std::pair<Axis, bool> axisKeys[16] = {
        {Axis::X, false},  {Axis::Y, false},  {Axis::X, true},  {Axis::Y, true},
        {Axis::Z, false},  {Axis::Z, true},   {Axis::Rx, false}, {Axis::Ry, false},
        {Axis::Rx, true},  {Axis::Ry, true},  {Axis::Rz, false}, {Axis::Rz, true},
        {Axis::Slider0, false}, {Axis::Slider0, true}, {Axis::Slider1, false}, {Axis::Slider1, true},
    };
    for (int i = 0; i < 16; ++i) {
        const int32_t value = pad.axes[axisKeys[i].first];
        // A direction needs a value at least 500 from zero on its side: 600 on X presses the X+
        // key, -499 presses neither X key.
        down[32 + i] = axisKeys[i].second ? value >= 500 : value <= -500;
    }
    for (int hat = 0; hat < 4; ++hat) {
        const uint32_t v = pad.hats[hat];
        // A hat whose low 16 bits are all set leaves its four directions up.
        if ((v & 0xFFFF) == 0xFFFF) continue;
        bool* directions = &down[48 + 4 * hat];
        // Each direction covers a window 9000 wide around 27000, 0, 9000 or 18000; a boundary
        // value goes to the higher window, so 4500 is right only and 31500 up only.
        directions[0] = v >= 22500 && v < 31500;
        directions[1] = v >= 31500 || v < 4500;
        directions[2] = v >= 4500 && v < 13500;
        directions[3] = v >= 13500 && v < 22500;
    }
    for (int i = 0; i < keys::kCount - keys::kPadFirst; ++i)
        AdvanceKeyState(m_padState[i], m_padPushTime[i], down[i], now, m_repeatDelay);
}

bool CInput::Ask(int key, Question question)
{
    if (key < 0 || key >= keys::kCount) return false;
    // With the window in the background every question answers false, and a wheel notch stays
    // pending.
    if (!platform::IsForeground()) return false;
    // Mouse buttons count only while the cursor is inside the client area.
    if ((key == keys::kPrimaryButton || key == keys::kSecondaryButton) && !isMouseInClient()) return false;
    // Keys from kPadFirst on read the pad array, key 256 at index 0.
    int32_t& state = key < keys::kTableKeys ? m_keyState[key] : m_padState[key - keys::kPadFirst];
    bool answer = false;
    switch (question) {
        case Question::Push: answer = state == DownEdge || state == Repeating; break;
        case Question::Down: answer = state == DownEdge || state == Held || state == Repeating; break;
        case Question::DownEdge: answer = state == DownEdge; break;
        case Question::UpEdge: answer = state == UpEdge; break;
    }
    // A wheel notch is one event: the first question that sees it takes it.
    if (answer && (key == keys::kWheelUp || key == keys::kWheelDown)) state = Idle;
    return answer;
}

bool CInput::isPush(int key) { return Ask(key, Question::Push); }
bool CInput::isDown(int key) { return Ask(key, Question::Down); }
bool CInput::isDownEdge(int key) { return Ask(key, Question::DownEdge); }
bool CInput::isUpEdge(int key) { return Ask(key, Question::UpEdge); }

// A simulated click moves DownEdge, UpEdge, Idle, so during a simulation it decides on its second
// frame.
bool CInput::isDecide(int key) { return m_simulationCounter != 0 ? isUpEdge(key) : isDownEdge(key); }

void CInput::RefreshMousePoint()
{
    // Read once, until update clears the flag or a simulated point sets it.
    if (m_mousePointFresh) return;
    m_mousePointFresh = true;
    if (!platform::IsForeground()) {
        // (-1, -1) fails isMouseInClient, so the mouse buttons then answer false.
        m_clientMousePoint = TPoint<int>(-1, -1);
        m_mousePoint = TPoint<float>(-1.0f, -1.0f);
        return;
    }
    int x = 0, y = 0;
    platform::CursorPosition(x, y);
    const TPoint<int> client(x, y);
    m_clientMousePoint = client;
    m_mousePoint = ToGame(client);
}

bool CInput::isMouseInRect(const CRectF& rect)
{
    RefreshMousePoint();
    return CInputBase::isMouseInRect(rect);
}

bool CInput::isMouseInClient()
{
    RefreshMousePoint();
    int width = 0, height = 0;
    platform::ClientSize(width, height);
    const TPoint<int>& p = m_clientMousePoint;
    // Both far edges count: with a width of 640, x = 640 is inside.
    return p.getX() >= 0 && p.getY() >= 0 && p.getX() <= width && p.getY() <= height;
}

TPoint<float> CInput::getMousePoint()
{
    RefreshMousePoint();
    return m_mousePoint;
}

TPoint<int> CInput::getClientMousePoint()
{
    RefreshMousePoint();
    return m_clientMousePoint;
}

void CInput::OnMouseWheel(int delta)
{
    // update skips the wheel keys, so the notch survives frames until a question takes it.
    if (delta == 120) m_keyState[keys::kWheelUp] = DownEdge;
    if (delta == -120) m_keyState[keys::kWheelDown] = DownEdge;
}

}  // namespace quorvel
