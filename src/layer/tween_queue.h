// CTweenQueue: tweens that run strictly one after another (a tweenset block).
#pragma once

#include <deque>
#include <memory>

#include "layer/tween.h"

namespace quorvel {

class CTweenQueue : public ITween {
public:
    void push(std::unique_ptr<ITween> tween) { m_tweens.push_back(std::move(tween)); }
    bool empty() const { return m_tweens.empty() && !m_current; }
    size_t size() const { return m_tweens.size() + (m_current ? 1 : 0); }

    // Updates the first tween; when it ends, the next one is updated at once
    // with the same time, so several short tweens can end in one frame. An
    // empty queue has ended.
    bool update(uint32_t now) override;
    // Stop and finish reach every queued tween in order and empty the queue.
    void stop() override;
    void finish() override;

private:
    std::deque<std::unique_ptr<ITween>> m_tweens;
    // The tween being updated, taken out of the list meanwhile: its
    // completion action may stop or finish this very queue.
    ITween* m_current = nullptr;
};

}  // namespace quorvel
