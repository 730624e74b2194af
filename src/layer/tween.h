// ITween and TTween: a value that moves from a start to an end over time
// along an easing curve, with a delay, repeated or back-and-forth runs, a
// pause between runs and an action when it ends. Layers, transitions, text
// effects and sound fades all animate through these.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace quorvel {

class ITween {
public:
    virtual ~ITween() = default;
    // Advances to now (ms on the platform clock). True once the tween has
    // ended; it is then destroyed by its owner.
    virtual bool update(uint32_t now) = 0;
    // Ends the tween where it is: no final value, no completion action.
    virtual void stop() = 0;
    // Ends the tween at its final value and runs the completion action.
    virtual void finish() = 0;
};

// T is float or int; the int variant hands its setter the value truncated
// toward zero.
template <typename T>
class TTween : public ITween {
public:
    using Setter = std::function<void(T value)>;
    using Completion = std::function<void()>;

    TTween(Setter setter, double from, double to, int32_t duration, int32_t ease = 0)
        : m_ease(ease), m_from(from), m_to(to), m_duration(duration), m_setter(std::move(setter))
    {
    }

    bool update(uint32_t now) override;
    void stop() override { m_finished = true; }
    void finish() override;

    int32_t getEase() const { return m_ease; }
    void setEase(int32_t ease) { m_ease = ease; }
    double getAmplitude() const { return m_amplitude; }
    void setAmplitude(double amplitude) { m_amplitude = amplitude; }
    double getPeriod() const { return m_period; }
    void setPeriod(double period) { m_period = period; }
    // The current run's ends: exchanged at every back-and-forth turn.
    double getFrom() const { return m_from; }
    double getTo() const { return m_to; }
    int32_t getDuration() const { return m_duration; }
    int32_t getDelay() const { return m_delay; }
    void setDelay(int32_t delay) { m_delay = delay; }
    uint32_t getStartTime() const { return m_startTime; }
    uint32_t getEndTime() const { return m_endTime; }
    // Further runs from the start; -1 is endless.
    int32_t getRepeat() const { return m_repeat; }
    void setRepeat(int32_t count) { m_repeat = count; }
    // Further runs with the ends exchanged; -1 is endless.
    int32_t getYoyo() const { return m_yoyo; }
    void setYoyo(int32_t count) { m_yoyo = count; }
    int32_t getLoopDelay() const { return m_loopDelay; }
    void setLoopDelay(int32_t delay) { m_loopDelay = delay; }
    bool isReversed() const { return m_reversed; }
    void setCompletion(Completion completion) { m_completion = std::move(completion); }
    bool isFinished() const { return m_finished; }

private:
    void set(double value);
    // Marks the tween ended and runs the completion once. The action may end
    // other tweens or delete layers, so nothing of this tween is touched after.
    void complete();

    int32_t m_ease;
    double m_amplitude = 0;
    double m_period = 0;
    double m_from;
    double m_to;
    int32_t m_duration;
    int32_t m_delay = 0;
    uint32_t m_startTime = 0;  // 0: not started yet
    uint32_t m_endTime = 0;
    int32_t m_repeat = 0;
    int32_t m_yoyo = 0;
    int32_t m_loopDelay = 0;
    bool m_reversed = false;
    Setter m_setter;
    Completion m_completion;
    bool m_finished = false;
};

extern template class TTween<float>;
extern template class TTween<int>;

}  // namespace quorvel
