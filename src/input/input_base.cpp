// CInputBase: the key table's questions, the cursor points and the simulation queues.
#include "input/input_base.h"

#include <algorithm>

namespace quorvel {

void AdvanceKeyState(int32_t& state, int32_t& pushTime, bool down, uint32_t now, int32_t repeatDelay)
{
    if (down) {
        // A press from idle or the up edge is the down edge and starts the repeat clock.
        if (state == CInputBase::Idle || state == CInputBase::UpEdge) {
            state = CInputBase::DownEdge;
            pushTime = static_cast<int32_t>(now);
            return;
        }
        state = CInputBase::Held;
        // Unsigned, so that the 32-bit clock may wrap while a key is held.
        const uint32_t due = static_cast<uint32_t>(pushTime) + static_cast<uint32_t>(repeatDelay);
        // Strictly after: pushed at 1000 with a delay of 500, the key is Held at 1500 and
        // Repeating from 1501 on.
        if (due < now) state = CInputBase::Repeating;
        return;
    }
    // A release of a down key gives the up edge; one more up reading turns it idle.
    state = (state == CInputBase::DownEdge || state == CInputBase::Held || state == CInputBase::Repeating)
                ? CInputBase::UpEdge
                : CInputBase::Idle;
}

void CInputBase::update(uint32_t)
{
    // Each update takes one queued state per key; a key with an empty queue keeps its last state.
    for (int key = 0; key < keys::kTableKeys; ++key) {
        std::deque<int32_t>& queue = m_simulation[key];
        if (queue.empty()) continue;
        m_keyState[key] = queue.front();
        queue.pop_front();
    }
    // Only a committed simulation counts down; the -1 of beginSimulation holds until a commit.
    if (m_simulationCounter > 0) --m_simulationCounter;
}

void CInputBase::clear()
{
    std::fill(std::begin(m_keyState), std::end(m_keyState), 0);
    std::fill(std::begin(m_pushTime), std::end(m_pushTime), 0);
}

int32_t CInputBase::TableState(int key) const
{
    // Pad keys and any key outside 0..255 read as Idle here.
    return key >= 0 && key < keys::kTableKeys ? m_keyState[key] : Idle;
}

bool CInputBase::isPush(int key)
{
    const int32_t state = TableState(key);
    return state == DownEdge || state == Repeating;
}

bool CInputBase::isDown(int key)
{
    const int32_t state = TableState(key);
    return state == DownEdge || state == Held || state == Repeating;
}

bool CInputBase::isDownEdge(int key) { return TableState(key) == DownEdge; }

bool CInputBase::isUpEdge(int key) { return TableState(key) == UpEdge; }

bool CInputBase::isMouseInRect(const CRectF& rect)
{
    const TPoint<float> point = getMousePoint();
    return point.getX() >= rect.getLeft() && point.getX() <= rect.getRight() && point.getY() >= rect.getTop() &&
           point.getY() <= rect.getBottom();
}

bool CInputBase::isMouseInClient() { return true; }

TPoint<float> CInputBase::getMousePoint() { return m_mousePoint; }

TPoint<int> CInputBase::getClientMousePoint() { return m_clientMousePoint; }

void CInputBase::setOffset(float x, float y)
{
    m_offsetX = x;
    m_offsetY = y;
}

TPoint<float> CInputBase::ToGame(const TPoint<int>& client) const
{
    // Offset first, then scale: with offset 80 and scale 0.5, client x 280 gives game x 100.
    return TPoint<float>((static_cast<float>(client.getX()) - m_offsetX) * m_scale,
                         (static_cast<float>(client.getY()) - m_offsetY) * m_scale);
}

void CInputBase::beginSimulation()
{
    clear();
    // Every key starts idle; -1 keeps update replaying queues without counting down until
    // commitSimulation.
    m_simulationCounter = -1;
}

void CInputBase::simulatePress(int key, bool down)
{
    if (key < 0 || key >= keys::kTableKeys) return;
    std::deque<int32_t>& queue = m_simulation[key];
    // Two frames: the edge, then the steady state it leads to.
    queue.push_back(down ? DownEdge : UpEdge);
    queue.push_back(down ? Held : Idle);
}

void CInputBase::simulateClick(int key)
{
    if (key < 0 || key >= keys::kTableKeys) return;
    std::deque<int32_t>& queue = m_simulation[key];
    // Three frames: pressed, released, then idle.
    queue.push_back(DownEdge);
    queue.push_back(UpEdge);
    queue.push_back(Idle);
}

void CInputBase::cancelSimulation(int key)
{
    if (key < 0 || key >= keys::kTableKeys) return;
    // A single Idle, so the next update lets the key go instead of finishing its old sequence.
    m_simulation[key].clear();
    m_simulation[key].push_back(Idle);
}

void CInputBase::setSimulatedMousePoint(const TPoint<int>& point)
{
    m_clientMousePoint = point;
    m_mousePoint = ToGame(point);
    // The simulated point stands for this frame's cursor; reading the device
    // would replace it.
    m_mousePointFresh = true;
}

void CInputBase::commitSimulation()
{
    // The counter covers the longest queue; from -1 it becomes that length.
    for (const std::deque<int32_t>& queue : m_simulation)
        m_simulationCounter = std::max(m_simulationCounter, static_cast<int32_t>(queue.size()));
    // One extra frame, as update counts down after each pop: a click's queue of 3 gives 4, and the
    // devices are read again from the fifth update on.
    if (m_simulationCounter >= 0) ++m_simulationCounter;
}

}  // namespace quorvel
