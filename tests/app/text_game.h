// Games that show message text headless, drawn with the face "box": an .rft
// font of the game whose every character is a solid box of known size, so
// that each pixel of a screenshot follows from the layout rules and the
// blend formula alone. The expected picture is a list of areas.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/headless_game.h"
#include "text/rendered_font.h"

namespace quorvel::test {

inline constexpr uint32_t kBack = 0x204060;

inline int Channel(uint32_t colour, int c) { return static_cast<int>((colour >> (8 * c)) & 0xFF); }

// A glyph pixel of full coverage is an opaque source with alpha (sA = 255)
// drawn onto the frame at the character's opacity a:
// d + (s - d) * sA >> 8 at a = 255, d + ((s - d) * a >> 8) * sA >> 8 below.
inline uint32_t TextOver(uint32_t d, uint32_t s, int a)
{
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const int dc = Channel(d, c), sc = Channel(s, c);
        const int v = a >= 255 ? dc + (((sc - dc) * 255) >> 8) : dc + (((((sc - dc) * a) >> 8) * 255) >> 8);
        out |= static_cast<uint32_t>(v) << (8 * c);
    }
    return out;
}

// The opacity byte of a character t ms into a linear 300 ms fade from 0 to 1.
inline int FadeAlpha(int t)
{
    if (t <= 0) return 0;
    const float alpha = static_cast<float>(std::min(t, 300) / 300.0);
    return std::min(static_cast<int>(std::floor(alpha * 255.0f + 0.5f)), 255);
}

// Box widths of the 16-pixel font: the boxes of these characters differ, so
// a screenshot tells which character stands in a cell. The rest are 12 wide.
inline const std::map<char16_t, int> kBoxWidths = {
    {u'1', 4}, {u'2', 5}, {u'3', 6}, {u'4', 7}, {u'5', 8}, {u'6', 9}, {u'7', 10}, {u'8', 11}, {u'9', 12},
    {u'あ', 4}, {u'い', 6}, {u'う', 8}, {u'え', 10}, {u'お', 12},
};
inline const std::u16string kCharacters = u"123456789あいうえおかきくけこんじです漢字";

// A glyph cell of size x size pixels; coverage 255 over the box that starts
// size / 8 from the left and top, boxWidth wide and reaching size / 8 above
// the bottom, 0 elsewhere.
inline std::vector<uint8_t> BoxGlyph(int size, int boxWidth)
{
    const int margin = size / 8;
    CSurface cell;
    EXPECT_FALSE(cell.create(size, size, ISurface::PIXEL_8, 0));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            cell.getRow(y)[x] = x >= margin && x < margin + boxWidth && y >= margin && y < size - margin ? 255 : 0;
    const std::string bytes = PngBytes(cell);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class TextGame : public HeadlessGame {
protected:
    void SetUp() override
    {
        WriteSystemIni("[WINDOWS]\nWIDTH=128\nHEIGHT=64\nCHARSET=utf-8\nDEBUG_MODE=1\nDEBUG_LEVEL=2\n");
        // The face "box" at 16 pixels for the text and at 8 for the ruby, an
        // "rft3" file indexed by UTF-16 units as a UTF-8 game reads it.
        for (int size : {16, 8}) {
            std::map<uint32_t, std::vector<uint8_t>> records;
            const std::string info = "[FONT]\nCHARSET=UTF-8\n";
            records[0] = std::vector<uint8_t>(info.begin(), info.end());
            for (char16_t c : kCharacters) {
                auto found = kBoxWidths.find(c);
                const int width = size == 8 ? 6 : found != kBoxWidths.end() ? found->second : 12;
                records[c] = BoxGlyph(size, width);
            }
            WriteFile(m_dir / ("game/box_" + std::to_string(size) + ".rft"),
                      CRenderedFontFile::Build(3, true, records));
        }
    }

    // wait.png: an opaque green 4 x 4 click-wait mark.
    void WriteGlyphImage()
    {
        CSurface glyph;
        ASSERT_FALSE(glyph.create(4, 4, ISurface::PIXEL_32, 0));
        glyph.fill(0xFF00FF00);
        WritePng(m_dir / "game/wait.png", glyph);
    }

    // Every game draws on the same background layer.
    void Run(const std::string& script, const std::string& input, const std::string& frames)
    {
        HeadlessGame::Run("[lyc id=bg width=128 height=64 color=204060]\n[flip]\n" + script, input, frames);
    }

    // A rectangle of the expected picture, [x0, x1) x [y0, y1).
    struct Area {
        int x0, y0, x1, y1;
        uint32_t colour;
    };
    // The box of a glyph drawn untransformed with its cell at (x, y).
    static Area BoxAt(int x, int y, int size, int boxWidth, uint32_t colour)
    {
        const int m = size / 8;
        return {x + m, y + m, x + m + boxWidth, y + size - m, colour};
    }
    // The expected picture: each pixel takes the colour of the last area
    // holding it, the background elsewhere. The failure names the first
    // pixels that differ.
    static ::testing::AssertionResult Picture(CSurface& surface, const std::vector<Area>& areas)
    {
        int wrong = 0;
        ::testing::AssertionResult result = ::testing::AssertionFailure();
        for (int y = 0; y < surface.getHeight(); ++y)
            for (int x = 0; x < surface.getWidth(); ++x) {
                uint32_t colour = kBack;
                for (const Area& a : areas)
                    if (x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1) colour = a.colour;
                if (Pixel(surface, x, y) != colour && wrong++ < 4)
                    result << "(" << x << ", " << y << ") is " << std::hex << Pixel(surface, x, y) << ", not "
                           << colour << std::dec << "; ";
            }
        if (wrong == 0) return ::testing::AssertionSuccess();
        return result << wrong << " pixels differ";
    }
};

inline const uint32_t kWhiteText = TextOver(kBack, 0xFFFFFF, 255);

}  // namespace quorvel::test
