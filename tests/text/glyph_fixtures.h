// Small fonts for the glyph tests: .rft files made in memory and a font
// source whose one glyph is known pixel by pixel.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "gfx/surface.h"
#include "image/png.h"
#include "text/font.h"
#include "text/rendered_font.h"

namespace quorvel::test {

// A grey PNG of width x height whose every pixel is value.
inline std::vector<uint8_t> GreyPng(int32_t width, int32_t height, uint8_t value = 200)
{
    CSurface surface;
    surface.create(width, height, ISurface::PIXEL_8, 0);
    surface.fill(value);
    CPng png;
    CPng::CMemoryWriter writer;
    png.encodeToMemory(surface, writer);
    return std::vector<uint8_t>(writer.data.get(), writer.data.get() + writer.used);
}

inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A source of one face, "fake", whose glyph 'X' has 2 x 2 pixels of known
// coverage at (1, 1) in a 4 x 4 cell; 0x20 is a space.
class CFakeFont : public CFont {
public:
    bool open(const std::string& face, int32_t, uint8_t size, bool, bool, bool) override
    {
        if (face.rfind("fake", 0) != 0) return true;
        m_size = size;
        m_underlineSize = 1;
        m_underlinePosition = 3;
        m_strikeoutSize = 1;
        m_strikeoutPosition = 1;
        return false;
    }
    bool getGlyph(uint32_t code, CGlyph& glyph) override
    {
        glyph = CGlyph{};
        glyph.advance = 4;
        glyph.cellHeight = 4;
        if (code == 0x20) return false;
        if (code != 'X') return true;
        glyph.pixels = kCoverage;
        glyph.originX = glyph.originY = 1;
        glyph.pixelWidth = glyph.pixelHeight = 2;
        glyph.pitch = 2;
        return false;
    }
    static constexpr uint8_t kCoverage[4] = {255, 128, 64, 0};
};

}  // namespace quorvel::test
