// TTween's run schedule: start at the first update plus the delay, further
// runs carried on from the end of the last one, or restarted from now when
// the game stood still for longer than a whole run.
#include "layer/tween.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "layer/easing.h"

namespace quorvel {

namespace {

// Times are on the wrapping 32-bit clock: a difference read as signed stays
// right across the wrap.
int32_t Since(uint32_t now, uint32_t then)
{
    return static_cast<int32_t>(now - then);
}

}  // namespace

template <typename T>
void TTween<T>::set(double value)
{
    if (!m_setter) return;
    if constexpr (std::is_same_v<T, int>) {
        // Truncation toward zero; values beyond int are pinned to its range
        // rather than left to an undefined conversion.
        if (!(value > -2147483648.0)) value = std::isnan(value) ? 0.0 : -2147483648.0;
        if (value > 2147483647.0) value = 2147483647.0;
        m_setter(static_cast<int>(value));
    } else {
        m_setter(static_cast<T>(value));
    }
}

template <typename T>
void TTween<T>::complete()
{
    m_finished = true;
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion) completion();
}

template <typename T>
bool TTween<T>::update(uint32_t now)
{
    if (m_finished) return true;
    if (m_startTime == 0) {
        m_startTime = now + static_cast<uint32_t>(m_delay);
        m_endTime = m_startTime + static_cast<uint32_t>(m_duration);
    }
    if (Since(now, m_startTime) <= 0) {
        set(m_from);
        return false;
    }
    if (Since(now, m_endTime) >= 0) {
        if (m_repeat == 0 && m_yoyo == 0) {
            set(m_to);
            complete();
            return true;
        }
        // The next run follows on from the end of this one, unless the frame
        // came more than a whole run late: then it starts afresh from now.
        const int32_t over = Since(now, m_endTime);
        const int32_t carry = over < m_duration ? over : 0;
        m_startTime = now - static_cast<uint32_t>(carry) + static_cast<uint32_t>(m_loopDelay);
        m_endTime = m_startTime + static_cast<uint32_t>(m_duration);
        if (m_repeat != 0) {
            if (m_repeat != -1) --m_repeat;
        } else {
            if (m_yoyo != -1) --m_yoyo;
            std::swap(m_from, m_to);
            m_reversed = !m_reversed;
        }
        if (Since(now, m_startTime) <= 0) {
            set(m_from);
            return false;
        }
    }
    // A negative pause between runs could leave now past the new end; the
    // curve is not asked beyond its end.
    const double d = m_duration;
    const double t = std::min<double>(Since(now, m_startTime), d);
    set(EaseValue(m_ease, t, m_from, m_to - m_from, d, m_amplitude, m_period));
    return false;
}

template <typename T>
void TTween<T>::finish()
{
    if (m_finished) return;
    // An odd number of turns still to come would have ended at the start.
    set(m_yoyo > 0 && m_yoyo % 2 == 1 ? m_from : m_to);
    complete();
}

template class TTween<float>;
template class TTween<int>;

}  // namespace quorvel
