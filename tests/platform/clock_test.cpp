// The backend table and both clocks.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace quorvel::platform {
namespace {

class HeadlessClock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(SelectBackend("headless")); }
    void TearDown() override { SelectBackend("sdl"); }
};

TEST(Backends, ChosenByName) {
    EXPECT_FALSE(SelectBackend("headless"));
    EXPECT_EQ(CurrentBackend(), Backend::Headless);
    EXPECT_TRUE(SelectBackend("Headless"));
    EXPECT_TRUE(SelectBackend(""));
    EXPECT_EQ(CurrentBackend(), Backend::Headless);
    EXPECT_FALSE(SelectBackend("sdl"));
    EXPECT_EQ(CurrentBackend(), Backend::Sdl);
}

TEST_F(HeadlessClock, MovesOnlyWhenAdvanced) {
    SetVirtualTime(1000);
    EXPECT_EQ(now(), 1000u);
    EXPECT_EQ(now(), 1000u);
    AdvanceVirtualTime(16);
    EXPECT_EQ(now(), 1016u);
    sleep(17);
    EXPECT_EQ(now(), 1033u);
}

TEST_F(HeadlessClock, WrapsAtTwoToTheThirtyTwo) {
    SetVirtualTime(0xFFFFFFF0u);
    uint32_t before = now();
    AdvanceVirtualTime(0x20);
    EXPECT_EQ(now(), 0x10u);
    EXPECT_EQ(now() - before, 0x20u);
    sleep(0xFFFFFFFFu);
    EXPECT_EQ(now(), 0x0Fu);
}

TEST(RealClock, SleepLetsTimePass) {
    ASSERT_FALSE(SelectBackend("sdl"));
    uint32_t before = now();
    sleep(5);
    EXPECT_GE(now() - before, 5u);
    EXPECT_EQ(CurrentBackend(), Backend::Sdl);
}

}  // namespace
}  // namespace quorvel::platform
