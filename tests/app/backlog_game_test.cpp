// The backlog on screen, headless with the pointer and wheel of an input
// script: the page view opened with the wheel, stepped back and forward and
// closed, and the scroll view bound into the layer tree with margins, both
// compared pixel by pixel. The face "box" (text_game.h) makes every pixel of
// a screenshot known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text_game.h"

namespace quorvel::test {
namespace {

// Four 16-pixel cells to a line from (8, 4).
const char* const kFont =
    "[fontdefault face=box size=16 rubysize=0 left=8 top=4 width=64 height=56 color=FFFFFF]\n"
    "[chgmsg id=msg stack=0]\n";

class BacklogGame : public TextGame {
protected:
    // The boxes of a line of text whose cells start at (x, y), by box width.
    static std::vector<Area> Line(int x, int y, const std::vector<int>& widths)
    {
        std::vector<Area> areas;
        for (int width : widths) {
            areas.push_back(BoxAt(x, y, 16, width, kWhiteText));
            x += 16;
        }
        return areas;
    }
};

TEST_F(BacklogGame, TheWheelOpensThePageViewStepsItAndClosesIt)
{
    Run(std::string(kFont) +
            "[backlog allow=1]\n"
            "あい[rp]\n"
            "うえお[rp]\n"
            "[stop]\n",
        "10 wheel 120\n"
        "14 screenshot newest.png\n"
        "16 wheel 120\n"
        "20 screenshot oldest.png\n"
        "22 wheel 120\n"
        "26 screenshot still-oldest.png\n"
        "28 wheel -120\n"
        "30 wheel -120\n"
        "34 screenshot closed.png\n",
        "36");
    // う え お, then あ い: the newest page first, then the one before.
    CSurface newest = Shot("newest.png");
    EXPECT_TRUE(Picture(newest, Line(8, 4, {8, 10, 12})));
    CSurface oldest = Shot("oldest.png");
    EXPECT_TRUE(Picture(oldest, Line(8, 4, {4, 6})));
    CSurface stillOldest = Shot("still-oldest.png");
    EXPECT_TRUE(Picture(stillOldest, Line(8, 4, {4, 6}))) << "back on the oldest page stays there";
    // Forward to the newest, and forward once more closes the view.
    CSurface closed = Shot("closed.png");
    EXPECT_TRUE(Picture(closed, {}));
}

TEST_F(BacklogGame, TheScrollViewStacksThePagesBetweenItsMargins)
{
    // Pages one line (16 pixels) high at offsets 2 and 2 + 16 + 4 = 22; the
    // content is 22 + 16 + 4 + 6 = 48 high, so in a 64-pixel screen the view
    // starts 16 down, and the page's own font top does not count.
    Run(std::string(kFont) +
            "あい[rp]\n"
            "うえお[rp]\n"
            // Named to sort above the background "bg".
            "[backloglayer id=log set_margin_top=2 set_margin_middle=4 set_margin_bottom=6 bind=1]\n"
            "[flip]\n"
            "[wait time=100]\n"
            "[backloglayer get_scroll_max=f.max get_displayed_page_min=f.min get_displayed_page_max=f.last "
            "page=1 get_page_offset=f.offset]\n"
            "[var name=f.top system=get_layer_info id=log]\n"
            "[lyprop id=log top=-10]\n"
            "[flip]\n"
            "[stop]\n",
        "4 screenshot bound.png\n"
        "20 screenshot moved.png\n",
        "22");
    CSurface bound = Shot("bound.png");
    std::vector<Area> expected = Line(8, 18, {4, 6});
    for (const Area& a : Line(8, 38, {8, 10, 12})) expected.push_back(a);
    EXPECT_TRUE(Picture(bound, expected));
    EXPECT_TRUE(Has("vars.txt", "f.max=16\n")) << ReadFile(m_dir / "vars.txt");
    EXPECT_TRUE(Has("vars.txt", "f.min=0\n"));
    EXPECT_TRUE(Has("vars.txt", "f.last=1\n"));
    EXPECT_TRUE(Has("vars.txt", "f.offset=22\n"));
    EXPECT_TRUE(Has("vars.txt", "f.top.top=16\n")) << "the layer's top is where the view put itself";

    // The bound layer's top is the view's: at -10 the pages stand at -8
    // and 12, the first cut off by the top of the screen.
    CSurface moved = Shot("moved.png");
    expected = {{10, 0, 14, 6, kWhiteText}, {26, 0, 32, 6, kWhiteText}};
    for (const Area& a : Line(8, 12, {8, 10, 12})) expected.push_back(a);
    EXPECT_TRUE(Picture(moved, expected));
}

}  // namespace
}  // namespace quorvel::test
