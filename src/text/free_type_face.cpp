// The shared FreeType face: loading, sizing and the two ways its glyphs are drawn.
#include "text/free_type_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstddef>
#include <utility>

namespace quorvel {

CFreeTypeFace::~CFreeTypeFace()
{
    if (face) FT_Done_Face(face);
}

bool CFreeTypeFace::load(std::shared_ptr<FT_LibraryRec_> library)
{
    if (!library || data.empty()) return true;
    m_library = std::move(library);
    if (FT_New_Memory_Face(m_library.get(), data.data(), FT_Long(data.size()), 0, &face)) {
        face = nullptr;
        return true;
    }
    if (!face->charmap && face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
    return !(face->face_flags & FT_FACE_FLAG_SCALABLE) || face->units_per_EM == 0;
}

bool CFreeTypeFace::setCharSize(int64_t size26_6)
{
    if (size26_6 == charSize) return false;
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(size26_6), 72, 72)) return true;
    charSize = size26_6;
    return false;
}

bool CFreeTypeFace::rasterise(uint32_t unicode, const CRaster& how, std::vector<uint8_t>& buffer, CGlyph& glyph)
{
    glyph = CGlyph{};
    FT_UInt index = FT_Get_Char_Index(face, unicode);
    if (index == 0) return true;
    // Without hinting the shapes stay those of the design at every size.
    FT_Int32 flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
    if (how.monochrome) flags = FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP;
    if (FT_Load_Glyph(face, index, flags)) return true;
    FT_GlyphSlot slot = face->glyph;
    if (how.bold) FT_GlyphSlot_Embolden(slot);
    if (how.italic) FT_GlyphSlot_Oblique(slot);
    if (FT_Render_Glyph(slot, how.monochrome ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL)) return true;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int32_t width = int32_t(bitmap.width), height = int32_t(bitmap.rows);
    buffer.assign(size_t(width) * height, 0);
    for (int32_t y = 0; y < height; ++y) {
        // A negative pitch means the rows are stored bottom first.
        const uint8_t* row = bitmap.pitch >= 0 ? bitmap.buffer + ptrdiff_t(y) * bitmap.pitch
                                               : bitmap.buffer + ptrdiff_t(height - 1 - y) * -bitmap.pitch;
        uint8_t* out = buffer.data() + size_t(y) * width;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (int32_t x = 0; x < width; ++x) out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            const int levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
            for (int32_t x = 0; x < width; ++x)
                out[x] = levels == 255 ? row[x] : uint8_t(std::min(255, row[x] * 255 / levels));
        } else {
            return true;
        }
    }
    glyph.pixels = buffer.empty() ? nullptr : buffer.data();
    glyph.pixelWidth = width;
    glyph.pixelHeight = height;
    glyph.pitch = width;
    glyph.bytesPerPixel = 1;
    glyph.advance = int32_t(slot->advance.x / 64);
    glyph.cellHeight = how.cellHeight;
    glyph.originX = std::max(0, int32_t(slot->bitmap_left));
    glyph.originY = std::max(0, how.ascent - int32_t(slot->bitmap_top));
    glyph.advance = std::max(glyph.advance, glyph.originX + glyph.pixelWidth);
    glyph.cellHeight = std::max(glyph.cellHeight, glyph.originY + glyph.pixelHeight);
    return false;
}

bool CFreeTypeFace::renderPlain(char32_t code, CPlainGlyph& glyph)
{
    if (!face || FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) return true;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        glyph.width = static_cast<int>(bitmap.width);
        glyph.height = static_cast<int>(bitmap.rows);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.height);
        for (int y = 0; y < glyph.height; ++y)
            std::copy_n(bitmap.buffer + y * bitmap.pitch, glyph.width,
                        glyph.coverage.begin() + static_cast<ptrdiff_t>(y) * glyph.width);
    }
    return false;
}

int CFreeTypeFace::ascender() const
{
    return static_cast<int>(face->size->metrics.ascender >> 6);
}

}  // namespace quorvel
