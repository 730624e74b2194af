// The headless input script: each command, comments, ordering and errors.
#include <gtest/gtest.h>

#include "platform/headless_input.h"

namespace quorvel::platform {
namespace {

using Kind = CInputEvent::Kind;

std::vector<CInputEvent> Parse(const std::string& text)
{
    std::vector<CInputEvent> events;
    std::string error;
    EXPECT_FALSE(ParseInputScript(text, events, error)) << error;
    return events;
}

TEST(InputScript, EveryCommandBecomesItsEvents)
{
    const auto events = Parse(
        "# a comment, then a blank line\n"
        "\n"
        "5 click 10 20\n"
        "7 key 13\r\n"
        "9 down 164\n"
        "9 up 2\n"
        "10 move -3 4\n"
        "11 wheel -120\n"
        "12 text こんにちは world \n"
        "13 dialog 1 my name\n"
        "14 dumpvars out/vars.txt\n"
        "15 screenshot shot.png\n"
        "16 quit\n");
    struct Expected {
        uint64_t frame;
        Kind kind;
        int x, y;
        std::string text;
    };
    const Expected expected[] = {
        {5, Kind::Move, 10, 20, ""}, {5, Kind::Down, 1, 0, ""},     {6, Kind::Up, 1, 0, ""},
        {7, Kind::Down, 13, 0, ""},  {8, Kind::Up, 13, 0, ""},      {9, Kind::Down, 164, 0, ""},
        {9, Kind::Up, 2, 0, ""},     {10, Kind::Move, -3, 4, ""},   {11, Kind::Wheel, -120, 0, ""},
        {12, Kind::Text, 0, 0, "こんにちは world"}, {13, Kind::Dialog, 1, 0, "my name"},
        {14, Kind::DumpVars, 0, 0, "out/vars.txt"}, {15, Kind::Screenshot, 0, 0, "shot.png"},
        {16, Kind::Quit, 0, 0, ""},
    };
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].frame, expected[i].frame) << i;
        EXPECT_EQ(events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(events[i].x, expected[i].x) << i;
        EXPECT_EQ(events[i].y, expected[i].y) << i;
        EXPECT_EQ(events[i].text, expected[i].text) << i;
    }
}

TEST(InputScript, EventsComeInFrameOrderAndKeepTheirOrderWithinAFrame)
{
    const auto events = Parse("3 key 65\n1 down 66\n4 up 67\n3 down 68\n");
    std::vector<std::pair<uint64_t, int>> order;
    for (const CInputEvent& e : events) order.emplace_back(e.frame, e.x);
    const std::vector<std::pair<uint64_t, int>> expected = {{1, 66}, {3, 65}, {3, 68}, {4, 65}, {4, 67}};
    EXPECT_EQ(order, expected);
}

TEST(InputScript, WLinesFollowTheNumberedOnesInTheOrderWritten)
{
    using When = CInputEvent::When;
    const auto events = Parse("w click 3 4\n9 key 65\nw key 13\n2 move 1 1\nw screenshot a.png\n");
    struct Expected {
        When when;
        uint64_t frame;
        Kind kind;
        int x;
    };
    const Expected expected[] = {
        {When::Frame, 2, Kind::Move, 1},  {When::Frame, 9, Kind::Down, 65}, {When::Frame, 10, Kind::Up, 65},
        // The click: the move waits, the press comes with it, the release a frame later.
        {When::Wait, 0, Kind::Move, 3},   {When::After, 0, Kind::Down, 1},  {When::After, 1, Kind::Up, 1},
        {When::Wait, 0, Kind::Down, 13},  {When::After, 1, Kind::Up, 13},   {When::Wait, 0, Kind::Screenshot, 0},
    };
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].when, expected[i].when);
        EXPECT_EQ(events[i].frame, expected[i].frame);
        EXPECT_EQ(events[i].kind, expected[i].kind);
        EXPECT_EQ(events[i].x, expected[i].x);
    }
}

TEST(InputScript, MistakesNameTheirLineAndLeaveTheEventsAlone)
{
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"x click 1 2\n", "line 1: a frame number or w was expected"},
        {"-1 quit\n", "line 1: a frame number or w was expected"},
        {"1 quit\n2 jump\n", "line 2: unknown command \"jump\""},
        {"1 click 5\n", "line 1: bad arguments for click"},
        {"1 click 5 6 7\n", "line 1: bad arguments for click"},
        {"1 key 0\n", "line 1: bad arguments for key"},
        {"1 down 256\n", "line 1: bad arguments for down"},
        {"1 wheel 60\n", "line 1: bad arguments for wheel"},
        {"1 move 40000 1\n", "line 1: bad arguments for move"},
        {"1 dumpvars\n", "line 1: bad arguments for dumpvars"},
        {"1 dialog 2\n", "line 1: bad arguments for dialog"},
        {"1 quit now\n", "line 1: bad arguments for quit"},
        {"99999999999999999999999 quit\n", "line 1: a frame number or w was expected"},
    };
    for (const auto& c : cases) {
        std::vector<CInputEvent> events(1);
        std::string error;
        EXPECT_TRUE(ParseInputScript(c.script, events, error)) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
        EXPECT_EQ(events.size(), 1u) << c.script;
    }
}

}  // namespace
}  // namespace quorvel::platform
