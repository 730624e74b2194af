// Frame pacing: sleep to the schedule, drop the drawing of late frames, give up
// on a schedule that is a whole second behind.
#include "app/fps.h"

#include <cmath>

#include "platform/platform.h"

namespace quorvel {

CFps::CFps(int fps) { SetFps(fps); }

void CFps::SetFps(int fps)
{
    m_fps = fps == 0 ? 60 : fps;
    m_period = 1000.0f / static_cast<float>(m_fps);
}

void CFps::Wait()
{
    const uint32_t now = platform::now();
    m_frameTime = now;

    if (m_noWait) {
        m_hasLastTime = false;
        m_drop = false;
        return;
    }
    if (!m_hasLastTime) {
        m_lastTime = now;
        m_hasLastTime = true;
        m_drop = false;
        return;
    }
    // Unsigned difference, so the wrap of the 32-bit clock does not matter.
    const uint32_t elapsed = now - m_lastTime;
    if (elapsed >= 1000) {
        SetFps(m_fps);
        m_remainder = 0.0f;
        m_drop = false;
        m_noWait = false;
        m_lastTime = now;
        return;
    }
    const float due = m_period + m_remainder - static_cast<float>(elapsed);
    if (due < 0.0f) {
        // Behind schedule: the schedule keeps its old start and this frame is
        // only updated, until the frames catch up.
        m_remainder = m_period + m_remainder;
        m_drop = true;
        return;
    }
    m_drop = false;
    if (due < 1.0f) {
        m_lastTime = now;
        m_remainder = due;
        return;
    }
    const uint32_t wait = static_cast<uint32_t>(std::floor(due));
    platform::sleep(wait);
    const uint32_t woke = platform::now();
    m_lastTime = woke;
    m_frameTime = woke;
    // What the sleep over- or undershot is carried into the next frame.
    m_remainder = due - static_cast<float>(woke - now);
}

}  // namespace quorvel
