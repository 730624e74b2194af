// CFps: the fixed frame rate of the message loop, paced on the platform clock.
#pragma once

#include <cstdint>

namespace quorvel {

class CFps {
public:
    // 0 means the usual 60 frames per second.
    explicit CFps(int fps = 60);

    void SetFps(int fps);
    int GetFps() const { return m_fps; }
    float GetPeriod() const { return m_period; }

    // Paces one frame: sleeps until the frame is due, or marks it dropped when
    // the loop is behind. Afterwards GetFrameTime is the frame's time.
    void Wait();

    uint32_t GetFrameTime() const { return m_frameTime; }
    // The frame is to be updated but not drawn.
    bool IsDrop() const { return m_drop; }
    // While set (a skip is running) frames are not paced at all.
    void SetNoWait(bool noWait) { m_noWait = noWait; }
    bool IsNoWait() const { return m_noWait; }
    float GetRemainder() const { return m_remainder; }

private:
    int m_fps = 60;
    float m_period = 1000.0f / 60.0f;
    uint32_t m_frameTime = 0;
    uint32_t m_lastTime = 0;
    // The clock may read 0 at any moment, so "no paced frame yet" is a flag
    // of its own rather than a last time of 0.
    bool m_hasLastTime = false;
    float m_remainder = 0.0f;
    bool m_drop = false;
    bool m_noWait = false;
};

}  // namespace quorvel
