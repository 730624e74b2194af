// CTweenQueue: one tween at a time, the next one taking over in the frame in
// which the previous one ends.
#include "layer/tween_queue.h"

namespace quorvel {

bool CTweenQueue::update(uint32_t now)
{
    while (!m_tweens.empty()) {
        std::unique_ptr<ITween> current = std::move(m_tweens.front());
        m_tweens.pop_front();
        m_current = current.get();
        const bool ended = current->update(now);
        m_current = nullptr;
        if (!ended) {
            m_tweens.push_front(std::move(current));
            return false;
        }
    }
    return true;
}

void CTweenQueue::stop()
{
    if (m_current) m_current->stop();
    std::deque<std::unique_ptr<ITween>> tweens;
    tweens.swap(m_tweens);
    for (auto& tween : tweens) tween->stop();
}

void CTweenQueue::finish()
{
    if (m_current) m_current->finish();
    // Completion actions may add to or end this queue; work on the list as
    // it was.
    std::deque<std::unique_ptr<ITween>> tweens;
    tweens.swap(m_tweens);
    for (auto& tween : tweens) tween->finish();
}

}  // namespace quorvel
