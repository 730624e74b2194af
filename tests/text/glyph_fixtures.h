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

// A face of known metrics: every character is a full box, half as wide as
// its size below code 0x100 and as wide as its size from there on, and as
// tall as its size.
class CBoxFont : public CFont {
public:
    bool open(const std::string&, int32_t, uint8_t size, bool, bool, bool) override
    {
        m_size = size;
        return false;
    }
    bool getGlyph(uint32_t code, CGlyph& glyph) override
    {
        asked.push_back(code);
        const int32_t width = code < 0x100 ? m_size / 2 : m_size;
        m_pixels.assign(size_t(width) * m_size, 255);
        glyph = CGlyph{};
        glyph.advance = width;
        glyph.cellHeight = m_size;
        glyph.pixelWidth = width;
        glyph.pixelHeight = m_size;
        glyph.pitch = width;
        glyph.pixels = m_pixels.data();
        return false;
    }

    // The codes glyphs were asked for, in order (a cached glyph is not asked again).
    std::vector<uint32_t> asked;

private:
    std::vector<uint8_t> m_pixels;
};

}  // namespace quorvel::test
