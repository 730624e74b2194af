#include "text/free_type_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "fs/file.h"
#include "platform/platform.h"
#include "text/code_conversion.h"

namespace quorvel {

namespace {

std::mutex g_facesMutex;

FT_Library Library()
{
    // One library for the process; faces live until it ends.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made)) made = nullptr;
        return made;
    }();
    return library;
}

std::map<std::string, std::shared_ptr<CFreeTypeFont::COneFont>>& Faces()
{
    static std::map<std::string, std::shared_ptr<CFreeTypeFont::COneFont>> faces;
    return faces;
}

struct CDataLookup {
    CFileFactory* files;
    CFreeTypeFont::CMissingFiles* missing;
};

// Reached only for a face not loaded yet, so a face loaded once never asks the memo.
bool ReadFromData(const std::string& name, void* context, std::vector<uint8_t>& data)
{
    auto* lookup = static_cast<CDataLookup*>(context);
    if (lookup->missing->missing(name)) return true;
    std::shared_ptr<CFile> file = lookup->files->Create();
    if (!file || file->Open(name)) return true;
    std::string bytes;
    bool failed = file->ReadAll(bytes);
    file->Close();
    if (failed || bytes.empty()) return true;
    data.assign(bytes.begin(), bytes.end());
    return false;
}

// Enough for every face and .rft name of a game; past it the memo starts again.
constexpr size_t kMaxMissingNames = 1024;

}  // namespace

const std::shared_ptr<CFreeTypeFont::CMissingFiles>& CFreeTypeFont::CMissingFiles::Engine()
{
    static const std::shared_ptr<CMissingFiles> memo = std::make_shared<CMissingFiles>();
    return memo;
}

bool CFreeTypeFont::CMissingFiles::missing(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_missedAt.find(name);
    if (found == m_missedAt.end()) return false;
    // The clock wraps, so the age is an unsigned difference.
    if (platform::now() - found->second < kTrustMs) return true;
    m_missedAt.erase(found);
    return false;
}

void CFreeTypeFont::CMissingFiles::remember(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_missedAt.size() >= kMaxMissingNames) m_missedAt.clear();
    // A miss already remembered keeps its time, so the memo runs out however
    // often the name is asked for.
    m_missedAt.try_emplace(name, platform::now());
}

void CFreeTypeFont::CMissingFiles::forget()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_missedAt.clear();
}

CFreeTypeFont::COneFont::~COneFont()
{
    if (face) FT_Done_Face(face);
}

bool CFreeTypeFont::COneFont::load()
{
    FT_Library library = Library();
    if (!library || data.empty()) return true;
    if (FT_New_Memory_Face(library, data.data(), FT_Long(data.size()), 0, &face)) {
        face = nullptr;
        return true;
    }
    if (!face->charmap && face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
    return !(face->face_flags & FT_FACE_FLAG_SCALABLE) || face->units_per_EM == 0;
}

bool CFreeTypeFont::COneFont::setCharSize(int64_t size26_6)
{
    if (size26_6 == charSize) return false;
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(size26_6), 72, 72)) return true;
    charSize = size26_6;
    return false;
}

std::shared_ptr<CFreeTypeFont::COneFont> CFreeTypeFont::Share(
    const std::string& key, bool (*loader)(const std::string&, void*, std::vector<uint8_t>&), void* context)
{
    std::lock_guard<std::mutex> lock(g_facesMutex);
    auto found = Faces().find(key);
    if (found != Faces().end()) {
        ++found->second->useCount;
        return found->second;
    }
    auto font = std::make_shared<COneFont>();
    if (loader(key, context, font->data) || font->load()) return nullptr;
    font->useCount = 1;
    Faces()[key] = font;
    return font;
}

size_t CFreeTypeFont::LoadedFaces()
{
    std::lock_guard<std::mutex> lock(g_facesMutex);
    return Faces().size();
}

bool CFreeTypeFont::Rasterise(COneFont& font, uint32_t unicode, const CRaster& how, std::vector<uint8_t>& buffer,
                              CGlyph& glyph)
{
    glyph = CGlyph{};
    FT_Face face = font.face;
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

CFreeTypeFont::CFreeTypeFont(std::shared_ptr<CFileFactory> files)
    : m_missing(files ? std::make_shared<CMissingFiles>() : CMissingFiles::Engine()),
      m_files(files ? std::move(files) : std::make_shared<CQuorvelPackFileFactory>())
{
}

CFreeTypeFont::~CFreeTypeFont()
{
    release();
}

void CFreeTypeFont::release()
{
    if (m_font) {
        std::lock_guard<std::mutex> lock(g_facesMutex);
        --m_font->useCount;
    }
    m_font.reset();
    m_face.clear();
}

bool CFreeTypeFont::open(const std::string& face, int32_t charset, uint8_t size, bool bold, bool italic,
                         bool monochrome)
{
    if (face.empty() || size == 0) return true;
    if (face != m_face || !m_font) {
        release();
        // Font files are looked up by the face name exactly as the script wrote it.
        CDataLookup lookup{m_files.get(), m_missing.get()};
        std::shared_ptr<COneFont> font = Share(face, ReadFromData, &lookup);
        if (!font) {
            m_missing->remember(face);
            return true;
        }
        m_font = std::move(font);
        m_face = face;
        m_size = 0;
    }
    m_charset = charset;
    m_bold = bold;
    m_italic = italic;
    m_monochrome = monochrome;
    if (size != m_size) {
        if (m_font->setCharSize(int64_t{size} * 64)) return true;
        m_size = size;
        FT_Face f = m_font->face;
        const double scale = double(f->size->metrics.y_ppem) / f->units_per_EM;
        m_ascent = int32_t(std::lround(f->ascender * scale));
        // Line positions are rows from the top of the cell; the font's own
        // figures are measured upward from the baseline.
        m_underlineSize = std::max(1, int32_t(std::lround(f->underline_thickness * scale)));
        m_underlinePosition = m_ascent - int32_t(std::lround(f->underline_position * scale));
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
            m_strikeoutSize = std::max(1, int32_t(std::lround(os2->yStrikeoutSize * scale)));
            m_strikeoutPosition = m_ascent - int32_t(std::lround(os2->yStrikeoutPosition * scale));
        } else {
            m_strikeoutSize = m_underlineSize;
            m_strikeoutPosition = m_ascent - int32_t(std::lround(size * 0.3));
        }
        // The cell is only size rows tall and a line below it would never be
        // drawn; the font's underline often lies in the descent beyond it.
        m_underlineSize = std::min<int32_t>(m_underlineSize, size);
        m_underlinePosition = std::clamp<int32_t>(m_underlinePosition, 0, size - m_underlineSize);
        m_strikeoutSize = std::min<int32_t>(m_strikeoutSize, size);
        m_strikeoutPosition = std::clamp<int32_t>(m_strikeoutPosition, 0, size - m_strikeoutSize);
    }
    return false;
}

bool CFreeTypeFont::getGlyph(uint32_t code, CGlyph& glyph)
{
    glyph = CGlyph{};
    if (!m_font || m_size == 0) return true;
    uint32_t unicode = code;
    if (m_charset == kShiftJisCharset && code >= 0x80) unicode = text::ShiftJisCodeToUtf16(code);
    if (unicode == 0) return true;
    // Another layer may have set another size on the shared face.
    if (m_font->setCharSize(int64_t{m_size} * 64)) return true;
    CRaster how;
    how.bold = m_bold;
    how.italic = m_italic;
    how.monochrome = m_monochrome;
    how.ascent = m_ascent;
    how.cellHeight = m_size;
    return Rasterise(*m_font, unicode, how, m_pixels, glyph);
}

}  // namespace quorvel
