// Whole games that show message text, run headless by the quorvel program:
// ruby over its base, the click-wait glyph, a page that overflows onto the
// next, characters fading in on the virtual clock and a vertical page. The
// game's .rft font draws every character as a solid box of known size, so
// each pixel of a screenshot follows from the layout rules and the blend
// formula alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/text_game.h"

namespace quorvel::test {
namespace {

TEST_F(TextGame, RubyStandsCentredAboveItsBaseInTheTextColour)
{
    Run("[font face=box size=16 rubyface=box rubysize=8 left=8 top=4 width=112 height=56 color=FFE080]\n"
        "[ruby text=かんじ]漢字[/ruby]です\n"
        "@\n",
        "3 screenshot shot.png\n", "5");
    CSurface shot = Shot("shot.png");
    const uint32_t text = TextOver(kBack, 0xFFE080, 255);
    std::vector<Area> areas;
    // The body row stands below the ruby row (rubysize 8) from left 8.
    for (int i = 0; i < 4; ++i) areas.push_back(BoxAt(8 + 16 * i, 4 + 8, 16, 12, text));
    // The base is 32 wide and the ruby 24: the three ruby cells are spread
    // with gaps of (32 - 24) / 4 = 2, the first at 2, each next 8 + 2 on, so
    // that their boxes span 11..36 about the base's 10..37. です has none.
    for (int k = 0; k < 3; ++k) areas.push_back(BoxAt(8 + 2 + 10 * k, 4, 8, 6, text));
    EXPECT_TRUE(Picture(shot, areas));
}

TEST_F(TextGame, TheClickWaitGlyphShowsAtTheWaitAndHomingPutsItAfterTheText)
{
    WriteGlyphImage();

    Run("[font face=box size=16 rubysize=0 left=8 top=4 width=112 height=56 color=FFFFFF]\n"
        "[glyph layer=wait.png left=70 top=40]\n"
        "あい\n"
        "@\n"
        "[var name=f.step data=1]\n"
        "[glyph layer=wait.png left=1 top=2 homing=1]\n"
        "うえお\n"
        "@\n"
        "[var name=f.step data=2]\n"
        "[glyph]\n"
        "@\n",
        "3 screenshot first.png\n5 click 1 1\n9 screenshot second.png\n11 click 1 1\n15 screenshot third.png\n"
        "15 dumpvars end.txt\n",
        "17");
    // An opaque image without alpha is copied as it is.
    constexpr uint32_t kGreen = 0x00FF00;
    std::vector<Area> text;
    const int widths[] = {4, 6, 8, 10, 12};
    for (int i = 0; i < 5; ++i) text.push_back(BoxAt(8 + 16 * i, 4, 16, widths[i], kWhiteText));

    CSurface first = Shot("first.png");
    EXPECT_TRUE(Picture(first, {text[0], text[1], {70, 40, 74, 44, kGreen}})) << "the glyph at its place at the wait";

    // After the click the old glyph is gone; the homing one follows the last
    // character: its cell ends at 8 + 5 * 16 = 88, plus left 1, on the line's
    // top 4 plus top 2.
    CSurface second = Shot("second.png");
    std::vector<Area> withGlyph = text;
    withGlyph.push_back({89, 6, 93, 10, kGreen});
    EXPECT_TRUE(Picture(second, withGlyph));

    CSurface third = Shot("third.png");
    EXPECT_TRUE(Picture(third, text)) << "the homing glyph went with the click";
    EXPECT_TRUE(Has("end.txt", "f.step=2\n"));
}

// A glyph that stays in its place is part of the layer tree: it moves with
// the root group, and it shows at once even while the back page holds a
// change that no flip has shown yet.
TEST_F(TextGame, AGlyphWithoutHomingMovesWithTheRootAndShowsBeforeAFlip)
{
    WriteGlyphImage();

    Run("[font face=box size=16 rubysize=0 left=8 top=4 width=112 height=56 color=FFFFFF]\n"
        "[glyph layer=wait.png left=70 top=40]\n"
        "[lyprop id=! left=10 top=2]\n"
        "[flip]\n"
        "[lyc id=later file=wait.png]\n"
        "あ\n"
        "@\n",
        "3 screenshot shot.png\n", "5");
    CSurface shot = Shot("shot.png");
    // The background moved with the root, leaving black at the left and top;
    // the later layer waits in the back page; the message layer is outside
    // the tree and stays where it was.
    EXPECT_TRUE(Picture(shot, {{0, 0, 10, 64, 0}, {0, 0, 128, 2, 0}, BoxAt(8, 4, 16, 4, kWhiteText),
                               {80, 42, 84, 46, 0x00FF00}}));
}

TEST_F(TextGame, TextLongerThanThePageContinuesOnAFreshPageAfterAClick)
{
    // Three 16-pixel cells to a line of 48 and two lines of 16 to a page of
    // 40; digit d has a box 3 + d wide.
    Run("[font face=box size=16 rubysize=0 left=8 top=4 width=48 height=40 color=FFFFFF]\n"
        "123456789\n"
        "@\n"
        "[var name=f.step data=1]\n",
        "3 screenshot first.png\n3 dumpvars first.txt\n5 click 1 1\n9 screenshot second.png\n9 dumpvars second.txt\n",
        "11");
    auto digits = [](int firstDigit, int count) {
        std::vector<Area> areas;
        for (int i = 0; i < count; ++i)
            areas.push_back(BoxAt(8 + 16 * (i % 3), 4 + 16 * (i / 3), 16, 3 + firstDigit + i, kWhiteText));
        return areas;
    };

    CSurface first = Shot("first.png");
    EXPECT_TRUE(Picture(first, digits(1, 6))) << "1 to 6 on two lines";
    EXPECT_TRUE(Has("first.txt", "s.overflowed=1\n")) << ReadFile(m_dir / "first.txt");
    EXPECT_FALSE(Has("first.txt", "f.step=1\n")) << "the game waits before the new page";
    EXPECT_NE(m_result.err.find("メッセージレイヤーがあふれました。(789)"), std::string::npos) << m_result.err;

    CSurface second = Shot("second.png");
    EXPECT_TRUE(Picture(second, digits(7, 3))) << "7 to 9 from the top of a cleared page";
    EXPECT_FALSE(Has("second.txt", "f.step=1\n")) << "the rest of the text waits at its own click";
}

class TextFade : public TextGame {
protected:
    // The characters あいうえおかきく in a row of 16-pixel cells from the left.
    void RunFade(const std::string& input, const std::string& frames)
    {
        Run("[font face=box size=16 rubysize=0 left=0 top=0 width=128 height=32 color=FFFFFF]\n"
            "[scetween mode=add type=in param=alpha diff=-255 time=300 delay=30]\n"
            "あいうえおかきく\n"
            "@\n"
            "[var name=f.step data=1]\n"
            "@\n",
            input, frames);
    }

    // The row with character i drawn at opacity alpha(i).
    template <typename Alpha>
    static std::vector<Area> Row(Alpha alpha)
    {
        std::vector<Area> areas;
        for (int i = 0; i < 8; ++i)
            if (alpha(i) > 0) areas.push_back(BoxAt(16 * i, 0, 16, i < 5 ? 4 + 2 * i : 12, TextOver(kBack, 0xFFFFFF, alpha(i))));
        return areas;
    }
};

TEST_F(TextFade, CharactersFadeInOneAfterAnotherOnTheVirtualClock)
{
    RunFade("8 screenshot mid.png\n40 screenshot end.png\n40 dumpvars end.txt\n", "42");
    CSurface mid = Shot("mid.png");
    // The fade starts in the first frames of the game and the clock moves 16
    // or 17 ms a frame: frame 8 lies between 5 * 16 and 9 * 17 ms into it.
    // Character i starts 30 i ms after the first, so one moment t must
    // explain the whole picture.
    std::vector<int> moments;
    for (int t = 5 * 16; t <= 9 * 17; ++t)
        if (Picture(mid, Row([t](int i) { return FadeAlpha(t - 30 * i); }))) moments.push_back(t);
    ASSERT_FALSE(moments.empty()) << std::hex << Pixel(mid, 3, 8) << " " << Pixel(mid, 19, 8) << " "
                                  << Pixel(mid, 35, 8);
    // Then the first character is partly drawn and the sixth (180 ms after
    // the first) not yet.
    EXPECT_GT(FadeAlpha(moments.front()), 0);
    EXPECT_LT(FadeAlpha(moments.back()), 255);
    EXPECT_EQ(FadeAlpha(moments.back() - 180), 0);

    CSurface end = Shot("end.png");
    EXPECT_TRUE(Picture(end, Row([](int) { return 255; })));
    EXPECT_FALSE(Has("end.txt", "f.step=1\n")) << "the click wait holds after the fade";
}

TEST_F(TextFade, AClickDuringTheFadeCompletesTheTextAndTheWaitGoesOn)
{
    RunFade("6 click 1 1\n9 screenshot done.png\n9 dumpvars done.txt\n", "11");
    CSurface done = Shot("done.png");
    EXPECT_TRUE(Picture(done, Row([](int) { return 255; })));
    EXPECT_FALSE(Has("done.txt", "f.step=1\n")) << "the click completed the text, not the wait";
}

TEST_F(TextGame, WLinesClickWhenTheTextIsShownWhateverItsSpeed)
{
    // The same input script for a quick fade and for one of three seconds:
    // each w line waits until the wait shows all its text.
    for (const char* time : {"30", "3000"}) {
        SCOPED_TRACE(time);
        Run(std::string("[font face=box size=16 rubysize=0 left=0 top=0 width=128 height=32 color=FFFFFF]\n"
                        "[scetween mode=add type=in param=alpha diff=-255 time=") + time + " delay=30]\n"
                        "あいう\n@\n[var name=f.step data=1]\nえお\n@\n[var name=f.step data=2]\n[stop]\n",
            "w click 1 1\nw dumpvars first.txt\nw click 1 1\nw dumpvars second.txt\n", "600");
        EXPECT_TRUE(Has("first.txt", "f.step=1\n"));
        EXPECT_TRUE(Has("second.txt", "f.step=2\n"));
    }
}

TEST_F(TextGame, AVerticalPageRunsInColumnsFromTheTopRight)
{
    // Lines of two cells (width 40) turned a quarter about (left, top): line
    // i becomes the column whose right edge is at 100 - 16 i, its characters
    // going down from top 4. A glyph's x becomes the screen's y and its y
    // the distance left of the column's right edge.
    Run("[font face=box size=16 rubysize=0 left=100 top=4 width=40 height=48 vertical=1 color=FFFFFF]\n"
        "あいうえお\n"
        "@\n",
        "3 screenshot shot.png\n", "5");
    CSurface shot = Shot("shot.png");
    const int widths[] = {4, 6, 8, 10, 12};
    // Turned glyphs are resampled by the renderer's bilinear rule
    // (gfx/transformed_image.h): source pixel (u, v) of a cell lands on
    // the pixel centre of the screen, and the bilinear weights at a centre
    // are 256 for it and 1 each for (u + 1, v), (u, v + 1) and (u + 1, v + 1),
    // the sum shifted down by 8 and held at 255 (a neighbour past the last
    // row or column: the pixel itself). White boxes have colour bytes equal
    // to their coverage, and the frame takes d + (s - d) * sA >> 8.
    auto expected = [&](int x, int y) -> uint32_t {
        for (int n = 0; n < 5; ++n) {
            const int right = 100 - 16 * (n / 2), cellTop = 4 + 16 * (n % 2);
            if (x < right - 16 || x >= right || y < cellTop || y >= cellTop + 16) continue;
            auto cover = [&](int u, int v) { return u >= 2 && u < 2 + widths[n] && v >= 2 && v < 14 ? 255 : 0; };
            const int u = y - cellTop, v = right - 1 - x;
            const int sum = u < 15 && v < 15 ? 256 * cover(u, v) + cover(u + 1, v) + cover(u, v + 1) + cover(u + 1, v + 1)
                                             : 256 * cover(u, v);
            const int s = std::min(255, sum >> 8);
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = Channel(kBack, c);
                out |= static_cast<uint32_t>(d + (((s - d) * s) >> 8)) << (8 * c);
            }
            return out;
        }
        return kBack;
    };
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            if (Pixel(shot, x, y) != expected(x, y) && wrong++ < 5)
                ADD_FAILURE() << "(" << x << ", " << y << ") is " << std::hex << Pixel(shot, x, y) << ", not "
                              << expected(x, y);
    EXPECT_EQ(wrong, 0);
    // The boxes themselves are text: あ (4 wide) at the top right, い under
    // it, う heading the second column, お the third.
    EXPECT_EQ(Pixel(shot, 97, 9), kWhiteText);
    EXPECT_EQ(Pixel(shot, 86, 27), kWhiteText);
    EXPECT_EQ(Pixel(shot, 81, 13), kWhiteText);
    EXPECT_EQ(Pixel(shot, 54, 17), kWhiteText);
}

}  // namespace
}  // namespace quorvel::test
