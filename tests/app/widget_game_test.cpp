// A slider dragged with the mouse and a flip-book animation in games run
// headless by the quorvel program; every screenshot is compared whole with
// a picture worked out here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/headless_game.h"

namespace quorvel::test {
namespace {

class WidgetGame : public HeadlessGame {
protected:
    void Picture(const std::string& name, int32_t width, int32_t height, uint32_t color)
    {
        CSurface surface;
        ASSERT_FALSE(surface.create(width, height, ISurface::PIXEL_32, 0));
        surface.fill(0xFF000000 | color);
        WritePng(m_dir / ("game/" + name), surface);
    }

    // A black frame of the game's size with rectangles (x, y, width,
    // height, colour) drawn in order.
    struct Box {
        int x, y, width, height;
        uint32_t color;
    };
    static std::vector<uint32_t> Expected(int width, int height, const std::vector<Box>& boxes)
    {
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
        for (const Box& b : boxes)
            for (int y = b.y; y < b.y + b.height; ++y)
                for (int x = b.x; x < b.x + b.width; ++x) pixels[static_cast<size_t>(y) * width + x] = b.color;
        return pixels;
    }

    // Every pixel of a screenshot against the expected picture.
    void ExpectShot(const std::string& name, int width, int height, const std::vector<Box>& boxes)
    {
        CSurface shot = Shot(name);
        ASSERT_EQ(shot.getWidth(), width) << name;
        ASSERT_EQ(shot.getHeight(), height) << name;
        const std::vector<uint32_t> expected = Expected(width, height, boxes);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (Pixel(shot, x, y) != expected[static_cast<size_t>(y) * width + x] && ++wrong <= 5)
                    ADD_FAILURE() << name << " at " << x << "," << y << ": " << std::hex << Pixel(shot, x, y)
                                  << " instead of " << expected[static_cast<size_t>(y) * width + x];
        EXPECT_EQ(wrong, 0) << name;
    }
};

TEST_F(WidgetGame, DraggingTheKnobMovesItAndWritesTheVariable)
{
    // A red track of 25 pixels at 3, 2 and a white knob 5 wide: 20 pixels to
    // slide over 0..100. An odd knob width puts the knob's left edge on a
    // whole pixel: the pointer's pixel centre less 2.5.
    WriteSystemIni("[WINDOWS]\nWIDTH=32\nHEIGHT=8\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n");
    Picture("track.png", 25, 4, 0xFF0000);
    Picture("knob.png", 5, 4, 0xFFFFFF);
    Run("[var name=f.vol data=0]\n"
        "[slider id=vol x=3 y=2 width=25 background_path=track.png controller_path=knob.png "
        "var_min=0 var_max=100 var_name=f.vol]\n"
        "[stop]\n",
        "2 screenshot before.png\n"
        "3 move 9 3\n"
        "4 down 1\n"
        "6 move 16 3\n"
        "7 dumpvars middle.txt\n"
        "8 move 19 3\n"
        "9 move 19 6\n"
        "10 up 1\n"
        "12 screenshot after.png\n"
        "13 move 25 3\n"
        "15 screenshot released.png\n",
        "18");
    const Box track{3, 2, 25, 4, 0xFF0000};
    ExpectShot("before.png", 32, 8, {track, {3, 2, 5, 4, 0xFFFFFF}});
    // Knob at 14: (14 - 3) * 100 / 20 = 55; then at 17: 70.
    EXPECT_TRUE(Has("middle.txt", "f.vol=55\n")) << ReadFile(m_dir / "middle.txt");
    ExpectShot("after.png", 32, 8, {track, {17, 2, 5, 4, 0xFFFFFF}});
    ExpectShot("released.png", 32, 8, {track, {17, 2, 5, 4, 0xFFFFFF}});
    EXPECT_TRUE(Has("vars.txt", "f.vol=70\n"));
}

TEST_F(WidgetGame, APressBesideTheTrackNeverDrags)
{
    WriteSystemIni("[WINDOWS]\nWIDTH=32\nHEIGHT=8\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n");
    Picture("track.png", 25, 4, 0xFF0000);
    Picture("knob.png", 5, 4, 0xFFFFFF);
    Run("[var name=f.vol data=50]\n"
        "[slider id=vol x=3 y=2 width=25 background_path=track.png controller_path=knob.png "
        "var_min=0 var_max=100 var_name=f.vol]\n"
        "[stop]\n",
        "3 move 20 7\n"
        "4 down 1\n"
        "6 move 16 3\n"
        "8 move 5 3\n"
        "10 screenshot held.png\n"
        "11 up 1\n",
        "14");
    ExpectShot("held.png", 32, 8, {{3, 2, 25, 4, 0xFF0000}, {13, 2, 5, 4, 0xFFFFFF}});
    EXPECT_TRUE(Has("vars.txt", "f.vol=50\n"));
}

TEST_F(WidgetGame, TheAnimationShowsTheFrameDueAtEachScreenshot)
{
    // Frames of 2 x 2 at 3, 1: red from 0, green from 100, blue from 200,
    // for ever in runs of 300 ms. The clock moves 16 or 17 ms a frame, so
    // each screenshot is taken well inside one frame's time.
    WriteSystemIni("[WINDOWS]\nWIDTH=8\nHEIGHT=4\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n");
    Picture("r.png", 2, 2, 0xFF0000);
    Picture("g.png", 2, 2, 0x00FF00);
    Picture("b.png", 2, 2, 0x0000FF);
    Run("[anime id=a mode=init file=r.png]\n"
        "[anime id=a mode=add time=100 file=g.png]\n"
        "[anime id=a mode=add time=200 file=b.png]\n"
        "[anime id=a mode=end time=300 loop=-1]\n"
        "[lyprop id=a left=3 top=1]\n"
        "[flip]\n"
        "[stop]\n",
        "3 screenshot red.png\n"
        "9 screenshot green.png\n"
        "15 screenshot blue.png\n"
        "21 screenshot again.png\n",
        "24");
    ExpectShot("red.png", 8, 4, {{3, 1, 2, 2, 0xFF0000}});
    ExpectShot("green.png", 8, 4, {{3, 1, 2, 2, 0x00FF00}});
    ExpectShot("blue.png", 8, 4, {{3, 1, 2, 2, 0x0000FF}});
    ExpectShot("again.png", 8, 4, {{3, 1, 2, 2, 0xFF0000}});
    EXPECT_EQ(m_result.err.find("main.iet"), std::string::npos) << m_result.err;
}

}  // namespace
}  // namespace quorvel::test
