#include "text/font_renderer.h"

#include <algorithm>
#include <cstring>

#include "text/code_conversion.h"
#include "text/font_cache.h"
#include "text/free_type_font.h"
#include "text/rendered_font.h"
#include "text/system_font.h"

namespace quorvel {

namespace {

// One straight-alpha pixel: blue, green, red, alpha.
struct Pixel {
    uint8_t b = 0, g = 0, r = 0, a = 0;
};

// Source-over of straight-alpha colours: the result's alpha is
// sa + da (1 - sa), its colour the alpha-weighted mean of the two.
void Over(Pixel& dst, uint8_t sb, uint8_t sg, uint8_t sr, uint32_t sa)
{
    if (sa == 0) return;
    const uint32_t dw = uint32_t(dst.a) * (255 - sa);  // destination weight, scaled by 255
    const uint32_t total = sa * 255 + dw;
    auto mix = [&](uint32_t s, uint32_t d) { return uint8_t((s * sa * 255 + d * dw + total / 2) / total); };
    dst.b = mix(sb, dst.b);
    dst.g = mix(sg, dst.g);
    dst.r = mix(sr, dst.r);
    dst.a = uint8_t((total + 127) / 255);
}

}  // namespace

size_t CFontRenderer::Hash(const CKey& key)
{
    size_t seed = std::hash<std::string>{}(key.face);
    auto combine = [&seed](uint64_t value) {
        seed ^= std::hash<uint64_t>{}(value) + 0x9E3779B9 + (seed << 6) + (seed >> 2);
    };
    combine(key.colour);
    combine(key.shadowColour);
    combine(key.sizeFlagsCode);
    combine(key.outlineColour);
    return seed;
}

CFontRenderer::CFontRenderer(CFontCache& fonts)
    : m_fonts(&fonts),
      m_sources{std::make_shared<CFreeTypeFont>(fonts), std::make_shared<CRenderedFont>(fonts),
                std::make_shared<CSystemFont>(fonts)}
{
}

CFontRenderer::CFontRenderer(CFontCache& fonts, std::vector<std::shared_ptr<CFont>> sources)
    : m_fonts(&fonts), m_sources(std::move(sources))
{
}

bool CFontRenderer::setFont(const std::string& face, uint8_t size, bool bold, bool italic, bool underline,
                            bool strikeout)
{
    m_face = face;
    m_size = size;
    m_flags = uint8_t((m_flags & (kShadow | kOutline)) | (bold ? kBold : 0) | (italic ? kItalic : 0) |
                      (underline ? kUnderline : 0) | (strikeout ? kStrikeout : 0));
    m_current = nullptr;
    const int32_t fontCharset = m_charset == kUtf8 ? CFont::kUtf16Charset : CFont::kShiftJisCharset;
    for (const std::shared_ptr<CFont>& source : m_sources) {
        if (source && !source->open(face, fontCharset, size, bold, italic, (m_flags & kMonochrome) != 0)) {
            m_current = source.get();
            return false;
        }
    }
    if (!face.empty() && size != 0) m_fonts->NoteUnknownFace(face, size);
    return true;
}

void CFontRenderer::setShadow(bool on)
{
    m_flags = on ? (m_flags | kShadow) : (m_flags & ~kShadow);
}

void CFontRenderer::setOutline(bool on)
{
    m_flags = on ? (m_flags | kOutline) : (m_flags & ~kOutline);
}

void CFontRenderer::setMonochrome(bool on)
{
    uint8_t keep = m_flags & (kShadow | kOutline);
    uint8_t flags = m_flags;
    if (m_face.empty()) {
        m_flags = on ? (m_flags | kMonochrome) : (m_flags & ~kMonochrome);
        return;
    }
    m_flags = on ? kMonochrome : 0;
    setFont(m_face, m_size, flags & kBold, flags & kItalic, flags & kUnderline, flags & kStrikeout);
    m_flags = uint8_t((m_flags & ~(kShadow | kOutline)) | keep | (on ? kMonochrome : 0));
}

void CFontRenderer::setCharset(Encoding charset)
{
    if (charset == m_charset) return;
    m_charset = charset;
    if (!m_face.empty()) setMonochrome((m_flags & kMonochrome) != 0);
}

uint32_t CFontRenderer::charCode(std::string_view text, size_t position, size_t* length) const
{
    if (position >= text.size()) {
        if (length) *length = 0;
        return 0;
    }
    const auto* s = reinterpret_cast<const uint8_t*>(text.data()) + position;
    const size_t left = text.size() - position;
    if (m_charset == kUtf8) {
        // The character as the layer cuts its text; its code is the first
        // unit of its conversion to UTF-16, so bytes that make no character
        // draw as "?" like anywhere the engine converts text.
        const size_t used = CharLength(text, position, kUtf8, kMessageLeadRule);
        if (length) *length = used;
        return FirstUtf16Unit(text.substr(position, used));
    }
    const uint8_t lead = s[0];
    // A lead byte at the very end has no trail byte to pair with, and a zero
    // byte ends the text for a font code.
    const Encoding bytewise = m_charset == kEucJp ? kEucJp : kShiftJis;
    if (LeadLength(lead, bytewise, kScriptLeadRule) == 2 && left >= 2 && s[1] != 0) {
        if (length) *length = 2;
        return uint32_t(lead) * 256 + s[1];
    }
    if (length) *length = 1;
    return lead;
}

namespace {
// The largest cell, in pixels each way, a glyph may take.
constexpr int32_t kMaxCell = 4096;
}  // namespace

CFontRenderer::CClippedSurface CFontRenderer::renderGlyph(uint32_t code, uint32_t colour, uint32_t shadowColour,
                                                          uint32_t outlineColour)
{
    CKey key{m_face, colour, shadowColour, ((uint64_t(m_size) << 8 | m_flags) << 16) + code, outlineColour};
    if (const CClippedSurface* found = m_fonts->FindGlyph(key)) return *found;
    if (!m_current) return {};
    uint32_t fontCode = code;
    if (m_charset == kEucJp && !(fontCode = text::EucJpCodeToShiftJis(code))) return {};
    CGlyph glyph;
    if (m_current->getGlyph(fontCode, glyph)) return {};

    // The description is trusted only as far as it is whole.
    if (!glyph.pixels || glyph.pixelWidth <= 0 || glyph.pixelHeight <= 0 ||
        (glyph.bytesPerPixel != 1 && glyph.bytesPerPixel != 4) ||
        glyph.pitch < glyph.pixelWidth * glyph.bytesPerPixel) {
        glyph.pixels = nullptr;
        glyph.pixelWidth = glyph.pixelHeight = 0;
    }
    // No cell is larger than eight times the size (and never above
    // kMaxCell), whatever the font claims: real glyphs stay well inside it,
    // and a hostile font cannot make every character cost a huge cell of
    // shadow and outline. The pixels are cut to the cell they are drawn into.
    const int32_t maxCell = std::clamp(8 * int32_t(m_size), 64, kMaxCell);
    glyph.originX = std::clamp(glyph.originX, 0, maxCell);
    glyph.originY = std::clamp(glyph.originY, 0, maxCell);
    glyph.pixelWidth = std::clamp(glyph.pixelWidth, 0, maxCell);
    glyph.pixelHeight = std::clamp(glyph.pixelHeight, 0, maxCell);
    const int32_t advance = std::clamp(std::max(glyph.advance, glyph.originX + glyph.pixelWidth), 0, maxCell);
    const int32_t cell = std::clamp(std::max(glyph.cellHeight, glyph.originY + glyph.pixelHeight), 0, maxCell);
    glyph.pixelWidth = std::min(glyph.pixelWidth, advance - glyph.originX);
    glyph.pixelHeight = std::min(glyph.pixelHeight, cell - glyph.originY);
    if (glyph.pixelWidth <= 0 || glyph.pixelHeight <= 0) glyph.pixels = nullptr;

    const bool shadow = m_flags & kShadow, outline = m_flags & kOutline;
    const bool underline = m_flags & kUnderline, strikeout = m_flags & kStrikeout;
    const int32_t extra = (shadow ? 1 : 0) + (outline ? 2 : 0);
    const int32_t width = advance + extra, height = cell + extra;
    if (width <= 0 || height <= 0) return {};

    const bool space = code == 0x20 || code == 0x3000 || (code == 0x8140 && m_charset == kShiftJis);
    if (space && !underline && !strikeout) {
        CClippedSurface blank;
        blank.rect = CRectF(0, 0, float(width), float(height));
        m_fonts->StoreGlyph(key, blank);
        return blank;
    }

    // The glyph's mask in its cell: its coverage (a colour glyph's alpha)
    // with the underline and strike-out bands.
    std::vector<uint8_t> mask(size_t(advance) * cell, 0);
    const bool colour32 = glyph.bytesPerPixel == 4;
    for (int32_t y = 0; y < glyph.pixelHeight && glyph.pixels; ++y) {
        const uint8_t* row = glyph.pixels + size_t(y) * glyph.pitch;
        uint8_t* out = mask.data() + size_t(glyph.originY + y) * advance + glyph.originX;
        for (int32_t x = 0; x < glyph.pixelWidth; ++x) out[x] = colour32 ? row[4 * x + 3] : row[x];
    }
    std::vector<uint8_t> band(cell, 0);
    auto addBand = [&](int32_t position, int32_t size) {
        for (int32_t y = std::max(0, position); y < std::min(cell, position + size); ++y) band[y] = 1;
    };
    if (underline) addBand(m_current->getUnderlinePosition(), m_current->getUnderlineSize());
    if (strikeout) addBand(m_current->getStrikeoutPosition(), m_current->getStrikeoutSize());
    // A glyph without an advance has a band of no width, and no mask to mark.
    for (int32_t y = 0; y < cell && advance > 0; ++y)
        if (band[y]) std::memset(mask.data() + size_t(y) * advance, 255, advance);

    auto maskAt = [&](int32_t x, int32_t y) -> uint8_t {
        return x < 0 || y < 0 || x >= advance || y >= cell ? 0 : mask[size_t(y) * advance + x];
    };
    const int32_t glyphAt = outline ? 1 : 0;
    const int32_t shadowAt = glyphAt + (outline ? 2 : 1);
    const bool monochrome = m_flags & kMonochrome;
    std::vector<Pixel> box(size_t(width) * height);
    auto paint = [&](int32_t x, int32_t y, uint32_t argb, uint32_t coverage) {
        Pixel& dst = box[size_t(y) * width + x];
        const uint8_t b = argb & 0xFF, g = (argb >> 8) & 0xFF, r = (argb >> 16) & 0xFF;
        if (monochrome) {
            if (coverage >= 128) dst = Pixel{b, g, r, 255};
            return;
        }
        Over(dst, b, g, r, ((argb >> 24) * coverage + 127) / 255);
    };
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (shadow) paint(x, y, shadowColour, maskAt(x - shadowAt, y - shadowAt));
            if (outline) {
                // A one-pixel dilation: the largest coverage around the pixel.
                uint8_t most = 0;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx)
                        most = std::max(most, maskAt(x - glyphAt + dx, y - glyphAt + dy));
                paint(x, y, outlineColour, most);
            }
            const int32_t cx = x - glyphAt, cy = y - glyphAt;
            const uint8_t m = maskAt(cx, cy);
            if (colour32 && m && !band[cy]) {
                // A colour glyph keeps its own colours.
                const int32_t px = cx - glyph.originX, py = cy - glyph.originY;
                if (px >= 0 && py >= 0 && px < glyph.pixelWidth && py < glyph.pixelHeight) {
                    const uint8_t* p = glyph.pixels + size_t(py) * glyph.pitch + 4 * px;
                    paint(x, y, uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u, m);
                    continue;
                }
            }
            paint(x, y, colour, m);
        }
    }

    const int32_t sizeClass = m_size / 8;
    bool cached = false;
    CClippedSurface placed = m_fonts->Place(sizeClass, width, height, &cached);
    if (!placed.surface) return {};
    const int32_t left = int32_t(placed.rect.getLeft()), top = int32_t(placed.rect.getTop());
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = placed.surface->getRow(top + y);
        if (!row) continue;
        std::memcpy(row + 4 * left, box.data() + size_t(y) * width, size_t(width) * 4);
    }
    if (cached) m_fonts->StoreGlyph(key, placed);
    return placed;
}

}  // namespace quorvel
