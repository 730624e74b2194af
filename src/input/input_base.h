// CInputBase: the per-frame key table, the cursor points and the simulation queues, without any device.
#pragma once

#include "base/rect.h"
#include <cstdint>
#include <deque>

namespace quorvel {

// Key numbers: 0..255 Windows virtual keys (1 and 2 the primary and secondary
// mouse button, 136 and 137 the wheel notches, 139..154 touch gestures),
// 256..287 pad buttons, 288..303 pad axis directions, 304..319 pad hats.
namespace keys {
constexpr int kPrimaryButton = 1;
constexpr int kSecondaryButton = 2;
constexpr int kReturn = 13;
constexpr int kAlt = 18;
constexpr int kWheelUp = 136;
constexpr int kWheelDown = 137;
constexpr int kTableKeys = 256;
constexpr int kPadFirst = 256;
constexpr int kPadAxisFirst = 288;
constexpr int kPadHatFirst = 304;
constexpr int kCount = 320;
}  // namespace keys


class CInputBase {
public:
    // The key states.
    enum State : int32_t { Idle = 0, DownEdge = 1, Held = 2, Repeating = 3, UpEdge = 4 };

    CInputBase() = default;
    virtual ~CInputBase() = default;
    CInputBase(const CInputBase&) = delete;
    CInputBase& operator=(const CInputBase&) = delete;

    // Advances every key for a new frame at now (ms). Here only the queued
    // simulated states move.
    virtual void update(uint32_t now);
    virtual void clear();
    // State 1 or 3: a held key repeats every frame once the repeat delay has passed.
    virtual bool isPush(int key);
    virtual bool isDown(int key);
    virtual bool isDownEdge(int key);
    virtual bool isUpEdge(int key);
    virtual bool isDecide(int key) = 0;
    // A rectangle in game coordinates; a point on any of its edges is inside.
    virtual bool isMouseInRect(const CRectF& rect);
    virtual bool isMouseInClient();
    virtual TPoint<float> getMousePoint();
    virtual TPoint<int> getClientMousePoint();

    virtual int32_t getRepeatDelay() const { return m_repeatDelay; }
    virtual float getScale() const { return m_scale; }
    virtual float getOffsetX() const { return m_offsetX; }
    virtual float getOffsetY() const { return m_offsetY; }
    virtual void setRepeatDelay(int32_t ms) { m_repeatDelay = ms; }
    virtual void setScale(float scale) { m_scale = scale; }
    virtual void setOffset(float x, float y);

    // Simulated key states (touch feeds them): queued states replace the device
    // readings frame by frame until every queue has run down after a commit.
    virtual void beginSimulation();
    virtual void simulatePress(int key, bool down);
    virtual void simulateClick(int key);
    virtual void cancelSimulation(int key);
    virtual void setSimulatedMousePoint(const TPoint<int>& point);
    virtual void commitSimulation();

    int32_t simulationCounter() const { return m_simulationCounter; }

protected:
    // The stored state of a table key (0..255); Idle for other keys.
    int32_t TableState(int key) const;
    // A game point from a client point by the scale and offset.
    TPoint<float> ToGame(const TPoint<int>& client) const;

    int32_t m_keyState[keys::kTableKeys] = {};
    int32_t m_pushTime[keys::kTableKeys] = {};
    TPoint<float> m_mousePoint;
    TPoint<int> m_clientMousePoint;
    // Whether the cursor points were read in this frame (or set by a simulation).
    bool m_mousePointFresh = false;
    int32_t m_repeatDelay = 500;
    float m_scale = 1.0f;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    // Negative: simulating until a commit; positive: frames of simulated
    // updates left; zero: the devices are read.
    int32_t m_simulationCounter = 0;
    std::deque<int32_t> m_simulation[keys::kTableKeys];
};

// Advances one key from a device reading at now: the down edge, then held,
// then repeating once the repeat delay has passed; the up edge, then idle.
void AdvanceKeyState(int32_t& state, int32_t& pushTime, bool down, uint32_t now, int32_t repeatDelay);

}  // namespace quorvel
