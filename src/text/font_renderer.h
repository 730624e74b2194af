// CFontRenderer: the glyphs of one message layer. It picks the first font
// source that opens the face, draws shadow, outline, underline and strike-out
// around the bare glyph, and keeps the results in the engine's font cache,
// whose images live on shared 512 x 512 atlas pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/surface.h"
#include "base/encoding.h"
#include "base/rect.h"
#include "text/font.h"

namespace quorvel {

class CFontCache;

class CFontRenderer {
public:
    enum Flags : uint8_t {
        kBold = 0x01, kItalic = 0x02, kUnderline = 0x04, kStrikeout = 0x08,
        kShadow = 0x10, kOutline = 0x20, kMonochrome = 0x40
    };
    // The script character sets a layer's text comes in.
    static constexpr Encoding kShiftJis = Encoding::ShiftJis, kEucJp = Encoding::EucJp, kUtf8 = Encoding::Utf8;

    // What a character's layer draws: a part of a shared surface. An empty
    // surface with a size is a space; no surface and no size is nothing.
    struct CClippedSurface {
        std::shared_ptr<ISurface> surface;
        CRectF rect;
        bool empty() const { return !surface; }
    };

    // The engine's sources, in order: font files in the game data, .rft files,
    // installed fonts. fonts keeps the faces and the glyph images.
    explicit CFontRenderer(CFontCache& fonts);
    // Other sources (tests give a source of known metrics).
    CFontRenderer(CFontCache& fonts, std::vector<std::shared_ptr<CFont>> sources);
    CFontCache& fonts() const { return *m_fonts; }

    // True when no source opens the face; the layer then makes no characters.
    bool setFont(const std::string& face, uint8_t size, bool bold, bool italic, bool underline, bool strikeout);
    void setShadow(bool on);
    void setOutline(bool on);
    // Glyphs of 1-bit coverage drawn fully opaque; reopens the current face.
    void setMonochrome(bool on);
    // The current face is reopened, as sources read codes by the charset.
    void setCharset(Encoding charset);
    Encoding getCharset() const { return m_charset; }
    uint8_t getFlags() const { return m_flags; }
    uint8_t getSize() const { return m_size; }
    const std::string& getFace() const { return m_face; }
    // The source that opened the current face, or null.
    CFont* current() const { return m_current; }

    // The code of the character at position of text, and its length in bytes.
    uint32_t charCode(std::string_view text, size_t position, size_t* length = nullptr) const;
    // The glyph image in its colours (0xAARRGGBB); empty when nothing can be drawn.
    CClippedSurface renderGlyph(uint32_t code, uint32_t colour, uint32_t shadowColour, uint32_t outlineColour);

    // One 512 x 512 page that glyph images are packed into, shelf by shelf.
    struct CAtlas {
        static constexpr int32_t kPageSize = 512;
        std::shared_ptr<ISurface> page;
        int32_t x = 0;
        int32_t y = 0;
        int32_t shelfHeight = 0;
    };
    // What a glyph image is cached under.
    struct CKey {
        std::string face;
        uint32_t colour = 0;
        uint32_t shadowColour = 0;
        uint64_t sizeFlagsCode = 0;  // (size * 256 + flags) * 65536 + code
        uint32_t outlineColour = 0;
        bool operator==(const CKey&) const = default;
    };
    static size_t Hash(const CKey& key);

private:
    CFontCache* m_fonts;
    std::vector<std::shared_ptr<CFont>> m_sources;
    CFont* m_current = nullptr;
    std::string m_face;
    uint8_t m_size = 0;
    uint8_t m_flags = 0;
    Encoding m_charset = kShiftJis;
};

}  // namespace quorvel
