// CFont: one source of glyph images (an outline font file, a pre-rendered
// .rft file, or an installed font), and the glyph description it fills.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// One character's image inside its cell. pixels may be null (a space); the
// advance is at least originX + pixelWidth and the cell height at least
// originY + pixelHeight.
struct CGlyph {
    const uint8_t* pixels = nullptr;
    int32_t advance = 0;
    int32_t cellHeight = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    int32_t bytesPerPixel = 1;  // 1 coverage, 4 colour (blue, green, red, alpha)
    int32_t pitch = 0;
};

class CFont {
public:
    // The charset codes open accepts: Shift_JIS codes (the Windows code 128),
    // or UTF-16 code units, which UTF-8 games hand to their fonts.
    static constexpr int32_t kShiftJisCharset = 128;
    static constexpr int32_t kUtf16Charset = 65001;

    virtual ~CFont() = default;
    // charset is the Windows character-set code (128 Shift_JIS). True on failure.
    virtual bool open(const std::string& face, int32_t charset, uint8_t size, bool bold, bool italic,
                      bool monochrome) = 0;
    // code: a Shift_JIS code (lead * 256 + trail, or the byte) or, in UTF-8
    // games, a UTF-16 code unit. True on failure.
    virtual bool getGlyph(uint32_t code, CGlyph& glyph) = 0;
    virtual uint8_t getSize() const { return m_size; }
    virtual int32_t getStrikeoutSize() const { return m_strikeoutSize; }
    virtual int32_t getStrikeoutPosition() const { return m_strikeoutPosition; }
    virtual int32_t getUnderlineSize() const { return m_underlineSize; }
    virtual int32_t getUnderlinePosition() const { return m_underlinePosition; }

protected:
    uint8_t m_size = 0;
    int32_t m_strikeoutSize = 0;
    int32_t m_strikeoutPosition = 0;
    int32_t m_underlineSize = 0;
    int32_t m_underlinePosition = 0;
};

}  // namespace quorvel
