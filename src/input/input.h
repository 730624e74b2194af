// CInput: the key table fed by the keyboard, the mouse and the first game pad, with the foreground and cursor conditions.
#pragma once

#include "input/input_base.h"
#include "platform/input_state.h"

namespace quorvel {

class CInput : public CInputBase, public platform::IInputListener {
public:
    // Clears every state and opens the first game pad, if any. The game
    // window is the one the platform's input state describes.
    CInput();
    ~CInput() override;

    // Reads the devices for a new frame at now, or the simulated states while
    // a simulation runs.
    void update(uint32_t now) override;
    void clear() override;
    bool isPush(int key) override;
    bool isDown(int key) override;
    bool isDownEdge(int key) override;
    bool isUpEdge(int key) override;
    // A touch decides when it lifts, the keyboard, mouse and pad when pressed.
    bool isDecide(int key) override;
    bool isMouseInRect(const CRectF& rect) override;
    bool isMouseInClient() override;
    TPoint<float> getMousePoint() override;
    TPoint<int> getClientMousePoint() override;

    bool hasPad() const { return m_padOpen; }

    // A wheel message of exactly one notch leaves its key on the down edge
    // until a question consumes it; other deltas are ignored.
    void OnMouseWheel(int delta) override;
    void OnMouseMove() override {}

protected:
    // Reads the cursor once per frame.
    void RefreshMousePoint();

private:
    enum class Question { Push, Down, DownEdge, UpEdge };
    bool Ask(int key, Question question);
    void UpdatePad(uint32_t now);

    int32_t m_padState[keys::kCount - keys::kPadFirst] = {};
    int32_t m_padPushTime[keys::kCount - keys::kPadFirst] = {};
    bool m_swapped = false;
    bool m_padOpen = false;
};

}  // namespace quorvel
