// Frame pacing on the virtual clock: sleeping to the schedule, late frames
// updated without drawing, the one-second reset and no pacing while skipping.
#include <gtest/gtest.h>

#include "app/fps.h"
#include "platform/platform.h"

namespace quorvel::test {
namespace {

class FpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SelectBackend("headless");
        platform::SetVirtualTime(5000);
    }
};

TEST_F(FpsTest, ZeroMeansSixtyFrames)
{
    CFps fps(0);
    EXPECT_EQ(fps.GetFps(), 60);
    EXPECT_FLOAT_EQ(fps.GetPeriod(), 1000.0f / 60.0f);
}

TEST_F(FpsTest, OnTimeFramesSleepToTheScheduleAndCarryTheFraction)
{
    CFps fps;
    fps.Wait();
    EXPECT_EQ(fps.GetFrameTime(), 5000u);
    EXPECT_FALSE(fps.IsDrop());
    // Each frame takes no time, so the pacing sleeps 16 or 17 ms; the period
    // and the remainder are single floats, so three periods come to a hair
    // under 50 ms.
    const uint32_t expected[] = {5016, 5033, 5049, 5066, 5083, 5099};
    for (uint32_t time : expected) {
        fps.Wait();
        EXPECT_EQ(fps.GetFrameTime(), time);
        EXPECT_EQ(platform::now(), time);
        EXPECT_FALSE(fps.IsDrop());
    }
}

TEST_F(FpsTest, ALateFrameIsDroppedUntilTheScheduleIsMet)
{
    CFps fps;
    fps.Wait();  // 5000
    fps.Wait();  // 5016, remainder 0.67
    // The next update takes 40 ms instead of 16.
    platform::AdvanceVirtualTime(40);
    fps.Wait();
    EXPECT_TRUE(fps.IsDrop());
    EXPECT_EQ(fps.GetFrameTime(), 5056u);
    // A quick frame at 5057 is still behind the schedule (5016 + 2 × 16.67),
    // the one after it sleeps to the third period's end.
    platform::AdvanceVirtualTime(1);
    fps.Wait();
    EXPECT_TRUE(fps.IsDrop());
    EXPECT_EQ(fps.GetFrameTime(), 5057u);
    fps.Wait();
    EXPECT_FALSE(fps.IsDrop());
    EXPECT_EQ(fps.GetFrameTime(), 5066u);
}

TEST_F(FpsTest, SeveralLateFramesAreAllDroppedThenDrawingResumes)
{
    CFps fps;
    fps.Wait();
    platform::AdvanceVirtualTime(90);  // five and a bit periods behind
    int dropped = 0;
    for (int i = 0; i < 10 && (i == 0 || fps.IsDrop()); ++i) {
        fps.Wait();
        if (fps.IsDrop()) ++dropped;
    }
    EXPECT_EQ(dropped, 5);
    EXPECT_FALSE(fps.IsDrop());
}

TEST_F(FpsTest, ASecondBehindStartsTheScheduleAfresh)
{
    CFps fps;
    fps.Wait();
    platform::AdvanceVirtualTime(1500);
    fps.Wait();
    EXPECT_FALSE(fps.IsDrop());
    EXPECT_EQ(fps.GetFrameTime(), 6500u);
    EXPECT_EQ(fps.GetRemainder(), 0.0f);
    fps.Wait();
    EXPECT_EQ(fps.GetFrameTime(), 6516u);
}

TEST_F(FpsTest, NoWaitDoesNotPaceAndRestartsTheScheduleAfterwards)
{
    CFps fps;
    fps.Wait();
    fps.SetNoWait(true);
    for (int i = 0; i < 3; ++i) {
        fps.Wait();
        EXPECT_EQ(fps.GetFrameTime(), 5000u);
        EXPECT_FALSE(fps.IsDrop());
    }
    fps.SetNoWait(false);
    platform::AdvanceVirtualTime(300);
    fps.Wait();  // the first paced frame again: no sleep, not late
    EXPECT_EQ(fps.GetFrameTime(), 5300u);
    EXPECT_FALSE(fps.IsDrop());
}

TEST_F(FpsTest, TheClockWrappingDoesNotStallThePacing)
{
    platform::SetVirtualTime(0xFFFFFFF8u);
    CFps fps;
    fps.Wait();
    fps.Wait();
    EXPECT_EQ(fps.GetFrameTime(), 8u);
    EXPECT_FALSE(fps.IsDrop());
}

}  // namespace
}  // namespace quorvel::test
