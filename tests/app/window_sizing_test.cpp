// The sizing arithmetic of the game window: fitting a window larger than the
// desktop, and keeping the aspect ratio while an edge is dragged.
#include <gtest/gtest.h>

#include "app/game_window.h"

namespace quorvel::test {
namespace {

using platform::WindowRect;

TEST(WindowFit, AWideGameOnANarrowerDesktopKeepsTheWidthAndIsCentredVertically)
{
    // 1280 × 720 on 1024 × 768 with a frame of 16 × 39.
    const CFittedWindow fitted = FitToDesktop(1280, 720, 1024, 768, 16, 39);
    EXPECT_EQ(fitted.width, 1008);
    EXPECT_EQ(fitted.height, 567);  // floor(1008 / (16/9) + 0.5)
    EXPECT_EQ(fitted.x, 0);
    EXPECT_EQ(fitted.y, platform::kCentre);
}

TEST(WindowFit, ATallGameKeepsTheHeightAndIsCentredHorizontally)
{
    const CFittedWindow fitted = FitToDesktop(600, 1000, 1920, 1080, 10, 30);
    EXPECT_EQ(fitted.height, 1050);
    EXPECT_EQ(fitted.width, 630);
    EXPECT_EQ(fitted.x, platform::kCentre);
    EXPECT_EQ(fitted.y, 0);
}

TEST(WindowFit, NoRoomOrNoSizeGivesNothing)
{
    EXPECT_EQ(FitToDesktop(800, 600, 10, 10, 20, 20).width, 0);
    EXPECT_EQ(FitToDesktop(0, 600, 1024, 768, 0, 0).width, 0);
}

struct SizingCase {
    const char* what;
    int edge;
    WindowRect previous, proposed, expected;
    bool byHeight;
};

TEST(WindowAspectSizing, TheOtherDimensionFollowsTheDraggedEdge)
{
    // An 800 × 600 client area (aspect 4:3) in a frame of 10 × 40.
    const float aspect = 800.0f / 600.0f;
    const WindowRect start{100, 100, 910, 740};
    const SizingCase cases[] = {
        {"right edge wider: the bottom follows", platform::kEdgeRight, start, {100, 100, 1010, 740},
         {100, 100, 1010, 815}, false},
        {"left edge wider: the bottom follows", platform::kEdgeLeft, start, {0, 100, 910, 740},
         {0, 100, 910, 815}, false},
        {"bottom edge higher: the right edge follows", platform::kEdgeBottom, start, {100, 100, 910, 815},
         {100, 100, 1010, 815}, true},
        {"top edge higher: the right edge follows", platform::kEdgeTop, start, {100, 25, 910, 740},
         {100, 25, 1010, 740}, true},
        {"top-left corner: the left edge follows", platform::kEdgeTopLeft, start, {50, 25, 910, 740},
         {0, 25, 910, 740}, true},
        {"bottom-left corner: the left edge follows", platform::kEdgeBottomLeft, start, {50, 100, 910, 815},
         {-90 + 90, 100, 910, 815}, true},
        {"a corner moved sideways only sizes by width", platform::kEdgeBottomRight, start, {100, 100, 1010, 740},
         {100, 100, 1010, 815}, false},
        {"top-right corner sideways: the top follows", platform::kEdgeTopRight, start, {100, 100, 1010, 740},
         {100, 25, 1010, 740}, false},
    };
    for (const SizingCase& c : cases) {
        WindowRect rect = c.proposed;
        EXPECT_EQ(SizeKeepingAspect(c.edge, rect, c.previous, aspect, 10, 40), c.byHeight) << c.what;
        EXPECT_EQ(rect, c.expected) << c.what << ": " << rect.left << "," << rect.top << "," << rect.right << ","
                                    << rect.bottom;
    }
}

}  // namespace
}  // namespace quorvel::test
