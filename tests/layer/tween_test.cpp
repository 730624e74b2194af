// TTween and CTweenQueue lifecycles: delay, time 0, repeats, back-and-forth
// runs, the pause between runs, the restart after a long stall, finish and
// stop, and queues that hand over within one frame.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "layer/tween.h"
#include "layer/tween_queue.h"

namespace quorvel {
namespace {

// Records what a tween hands its setter and how often it completes.
struct Probe {
    std::vector<double> values;
    int completions = 0;

    template <typename T>
    std::unique_ptr<TTween<T>> make(double from, double to, int32_t duration, int32_t ease = 0)
    {
        auto tween = std::make_unique<TTween<T>>([this](T v) { values.push_back(v); }, from, to, duration, ease);
        tween->setCompletion([this] { ++completions; });
        return tween;
    }
    // NaN when nothing was recorded, so any EXPECT_EQ against a number fails.
    double last() const { return values.empty() ? NAN : values.back(); }
};

TEST(Tween, RunsFromTheFirstUpdateAndEndsOnce)
{
    Probe probe;
    auto tween = probe.make<float>(0, 100, 1000);
    // The first update fixes start = 5000 and end = start + 1000, and shows from.
    EXPECT_FALSE(tween->update(5000));  // the start: from
    EXPECT_EQ(probe.last(), 0);
    EXPECT_EQ(tween->getStartTime(), 5000u);
    EXPECT_EQ(tween->getEndTime(), 6000u);
    EXPECT_FALSE(tween->update(5250));
    EXPECT_FLOAT_EQ(probe.last(), 25);
    EXPECT_FALSE(tween->update(5999));
    // 999/1000 of the way from 0 to 100 is 99.9.
    EXPECT_FLOAT_EQ(probe.last(), 99.9f);
    EXPECT_TRUE(tween->update(6000));
    EXPECT_EQ(probe.last(), 100);
    EXPECT_EQ(probe.completions, 1);
    const size_t count = probe.values.size();
    // An ended tween stays ended: later updates and finish push no values and run no completion.
    EXPECT_TRUE(tween->update(7000));
    tween->finish();
    EXPECT_EQ(probe.values.size(), count);
    EXPECT_EQ(probe.completions, 1);
}

TEST(Tween, DelayHoldsTheStartValue)
{
    Probe probe;
    auto tween = probe.make<float>(10, 20, 100);
    // The delay shifts the run to 1300..1400 from the first update at 1000. Until 1300 the value
    // stays at from, and 1350 is half way (15).
    tween->setDelay(300);
    for (uint32_t now : {1000u, 1100u, 1300u}) {
        EXPECT_FALSE(tween->update(now));
        EXPECT_EQ(probe.last(), 10) << now;
    }
    EXPECT_FALSE(tween->update(1350));
    EXPECT_FLOAT_EQ(probe.last(), 15);
    EXPECT_TRUE(tween->update(1400));
    EXPECT_EQ(probe.last(), 20);
}

TEST(Tween, TimeZeroShowsFromThenTo)
{
    Probe probe;
    // With zero duration, the first update shows from without evaluating the curve, and the next
    // update ends on to.
    auto tween = probe.make<float>(3, 9, 0, 13);  // expo: would divide by zero if asked
    EXPECT_FALSE(tween->update(2000));
    EXPECT_EQ(probe.last(), 3);
    EXPECT_TRUE(tween->update(2016));
    EXPECT_EQ(probe.last(), 9);
    for (double v : probe.values) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(probe.completions, 1);
}

TEST(Tween, YoyoOneEndsAtFrom)
{
    Probe probe;
    auto tween = probe.make<float>(0, 100, 100);
    tween->setYoyo(1);
    tween->update(1000);
    // The end of the first run swaps the ends and counts yoyo down to 0. At 1130, 30 ms into the
    // run back, the value is 100 − 30 = 70.
    EXPECT_FALSE(tween->update(1100));  // the turn: the run back starts now
    EXPECT_EQ(probe.last(), 100);
    EXPECT_TRUE(tween->isReversed());
    EXPECT_EQ(tween->getYoyo(), 0);
    EXPECT_FALSE(tween->update(1130));
    EXPECT_FLOAT_EQ(probe.last(), 70);
    EXPECT_TRUE(tween->update(1200));
    EXPECT_EQ(probe.last(), 0);
    EXPECT_EQ(probe.completions, 1);
}

TEST(Tween, RepeatWithLoopDelayCarriesOnFromTheEnd)
{
    Probe probe;
    auto tween = probe.make<float>(0, 100, 100);
    tween->setRepeat(2);
    tween->setLoopDelay(50);
    tween->update(1000);
    // 20 ms late into the end: the next run starts at the old end + pause.
    EXPECT_FALSE(tween->update(1120));
    EXPECT_EQ(tween->getStartTime(), 1150u);
    EXPECT_EQ(tween->getRepeat(), 1);
    EXPECT_EQ(probe.last(), 0);  // in the pause: from
    EXPECT_FALSE(tween->update(1175));
    EXPECT_FLOAT_EQ(probe.last(), 25);
    // The second run, 1150..1250, ends here, so the third run starts at 1250 + 50 = 1300 with
    // repeat 0.
    EXPECT_FALSE(tween->update(1250));  // second end, third run from 1300
    EXPECT_EQ(tween->getStartTime(), 1300u);
    EXPECT_EQ(tween->getRepeat(), 0);
    EXPECT_FALSE(tween->isReversed());
    EXPECT_TRUE(tween->update(1400));
    EXPECT_EQ(probe.last(), 100);
}

TEST(Tween, CarryWithoutPauseGoesOnInsideTheNextRun)
{
    Probe probe;
    auto tween = probe.make<float>(0, 100, 100);
    tween->setRepeat(-1);
    tween->update(1000);
    // The end was at 1100. With no pause, the extra 30 ms carry into the next run, giving 30, and
    // an endless repeat stays at -1.
    EXPECT_FALSE(tween->update(1130));  // 30 ms into the second run
    EXPECT_FLOAT_EQ(probe.last(), 30);
    EXPECT_EQ(tween->getRepeat(), -1);
}

TEST(Tween, AStallLongerThanARunRestartsFromNow)
{
    Probe probe;
    auto tween = probe.make<float>(0, 100, 100);
    tween->setRepeat(-1);
    tween->setLoopDelay(10);
    tween->update(1000);
    // The tween is 250 ms past its end at 1100, more than one 100 ms run. The next start is now
    // plus the pause, 1350 + 10 = 1360, and at 1400 the value is 40.
    EXPECT_FALSE(tween->update(1350));  // 250 ms past the end: no catch-up
    EXPECT_EQ(tween->getStartTime(), 1360u);
    EXPECT_EQ(probe.last(), 0);
    EXPECT_FALSE(tween->update(1400));
    EXPECT_FLOAT_EQ(probe.last(), 40);
}

TEST(Tween, FinishSetsTheValueTheRemainingTurnsWouldEndOn)
{
    const struct {
        int32_t repeat, yoyo;
        double expected;
    } cases[] = {
        {-1, 0, 100}, {0, -1, 100}, {0, 3, 0}, {0, 2, 100}, {3, 0, 100},
    };
    for (const auto& c : cases) {
        Probe probe;
        auto tween = probe.make<float>(0, 100, 100);
        tween->setRepeat(c.repeat);
        tween->setYoyo(c.yoyo);
        tween->update(1000);
        tween->update(1050);
        tween->finish();
        EXPECT_EQ(probe.last(), c.expected) << c.repeat << " " << c.yoyo;
        EXPECT_EQ(probe.completions, 1);
        EXPECT_TRUE(tween->update(1060));
    }
}

TEST(Tween, FinishAfterATurnUsesTheExchangedEnds)
{
    Probe probe;
    auto tween = probe.make<float>(0, 100, 100);
    tween->setYoyo(-1);
    tween->update(1000);
    // At 1150 the first turn has happened, so finish uses the swapped ends and lands on 0.
    tween->update(1150);  // running back, 100 -> 0
    tween->finish();
    EXPECT_EQ(probe.last(), 0);
}

TEST(Tween, StopLeavesTheValueAndSkipsTheCompletion)
{
    Probe probe;
    auto tween = probe.make<float>(0, 100, 100);
    tween->update(1000);
    tween->update(1040);
    const size_t count = probe.values.size();
    tween->stop();
    // After stop, update reports the tween ended, and the later finish pushes no value.
    EXPECT_TRUE(tween->update(1200));
    tween->finish();
    EXPECT_EQ(probe.values.size(), count);
    EXPECT_EQ(probe.completions, 0);
}

TEST(Tween, IntegerValuesTruncateTowardZero)
{
    Probe probe;
    auto tween = probe.make<int>(0, -10, 100);
    tween->update(1000);
    // Integer setters truncate toward zero: −3.5 becomes −3 and −9.9 becomes −9.
    tween->update(1035);  // -3.5
    EXPECT_EQ(probe.last(), -3);
    tween->update(1099);  // -9.9
    EXPECT_EQ(probe.last(), -9);
    auto huge = probe.make<int>(0, 1e12, 100);
    huge->update(1);
    huge->update(51);
    // Half of 1e12 is 5e11, which exceeds int, and the value shows up as 2147483647.
    EXPECT_EQ(probe.last(), 2147483647);
}

TEST(Tween, ClockWrapIsOneMoreMillisecond)
{
    Probe probe;
    auto tween = probe.make<float>(0, 100, 100);
    tween->update(0xFFFFFFF0u);
    // In unsigned 32-bit arithmetic, 0x10 − 0xFFFFFFF0 is 0x20, which is 32 ms, so the value is
    // 32.
    EXPECT_FALSE(tween->update(0x00000010u));  // 32 ms later
    EXPECT_FLOAT_EQ(probe.last(), 32);
}

// ---- queues ----

TEST(TweenQueue, TheNextTweenStartsInTheFrameTheLastOneEnds)
{
    Probe a, b;
    CTweenQueue queue;
    queue.push(a.make<float>(0, 10, 100));
    auto second = b.make<float>(50, 60, 100);
    second->setDelay(40);
    queue.push(std::move(second));
    EXPECT_FALSE(queue.update(1000));
    EXPECT_TRUE(b.values.empty());
    // a ends at 1100 and b gets its first update in the same frame. Its start is 1100 and its run
    // is 1140..1240, so at 1190 it is half way (55).
    EXPECT_FALSE(queue.update(1100));
    EXPECT_EQ(a.last(), 10);
    EXPECT_EQ(a.completions, 1);
    EXPECT_EQ(b.last(), 50);  // started now, its delay counted from this frame
    EXPECT_FALSE(queue.update(1140));
    EXPECT_EQ(b.last(), 50);
    EXPECT_FALSE(queue.update(1190));
    EXPECT_FLOAT_EQ(b.last(), 55);
    EXPECT_TRUE(queue.update(1240));
    EXPECT_EQ(b.last(), 60);
    EXPECT_TRUE(queue.empty());
}

TEST(TweenQueue, SeveralTweensEndInOneFrame)
{
    // Tweens whose whole run lies before their start time (a negative delay)
    // end at their first update, so the queue runs through them at once.
    Probe probe;
    CTweenQueue queue;
    for (double to : {1.0, 2.0, 3.0}) {
        auto tween = probe.make<float>(0, to, 10);
        tween->setDelay(-50);
        queue.push(std::move(tween));
    }
    auto last = probe.make<float>(7, 8, 100);
    queue.push(std::move(last));
    EXPECT_FALSE(queue.update(500));
    EXPECT_EQ(probe.values, (std::vector<double>{1, 2, 3, 7}));
    EXPECT_EQ(probe.completions, 3);
    EXPECT_EQ(queue.size(), 1u);
}

TEST(TweenQueue, FinishReachesEveryTweenInOrder)
{
    Probe probe;
    CTweenQueue queue;
    queue.push(probe.make<float>(0, 1, 100));
    queue.push(probe.make<float>(0, 2, 100));
    queue.push(probe.make<float>(0, 3, 100));
    queue.update(1000);
    // Only the head had shown a value (0). finish pushes each end value in queue order and runs
    // each completion, leaving an empty queue that reports ended.
    queue.finish();
    EXPECT_EQ(probe.values, (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(probe.completions, 3);
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(queue.update(1001));
}

TEST(TweenQueue, StopEmptiesWithoutValues)
{
    Probe probe;
    CTweenQueue queue;
    queue.push(probe.make<float>(0, 1, 100));
    queue.push(probe.make<float>(0, 2, 100));
    // Stop before any update: no tween ever hands a value or completes.
    queue.stop();
    EXPECT_TRUE(queue.update(1000));
    EXPECT_TRUE(probe.values.empty());
    EXPECT_EQ(probe.completions, 0);
}

TEST(TweenQueue, ACompletionThatStopsItsOwnQueue)
{
    CTweenQueue queue;
    Probe probe;
    auto first = probe.make<float>(0, 1, 10);
    first->setCompletion([&queue] { queue.stop(); });
    queue.push(std::move(first));
    queue.push(probe.make<float>(0, 2, 10));
    queue.update(100);
    // The first tween's completion stops its own queue, so the second never shows a value.
    EXPECT_TRUE(queue.update(110));
    EXPECT_EQ(probe.values, (std::vector<double>{0, 1}));
}

TEST(TweenQueue, EmptyHasEnded)
{
    CTweenQueue queue;
    // An empty queue reports that it has ended.
    EXPECT_TRUE(queue.update(0));
}

}  // namespace
}  // namespace quorvel
