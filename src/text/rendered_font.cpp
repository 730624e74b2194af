#include "text/rendered_font.h"

#include <cstring>
#include <map>

#include "base/endian.h"
#include "config/ini.h"
#include "fs/file.h"
#include "gfx/surface.h"
#include "image/jpg.h"
#include "image/png.h"
#include "platform/platform.h"
#include "text/font_cache.h"

namespace quorvel {

namespace {

// A record larger than this is no glyph; refusing it keeps a damaged index
// from asking for gigabytes.
constexpr uint32_t kMaxRecord = 16u << 20;

}  // namespace

const std::vector<CRenderedFontFile::Range>& CRenderedFontFile::ShiftJisRanges0()
{
    static const std::vector<Range> ranges{
        {0x21, 0x7E}, {0xA1, 0xDF}, {0x8141, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
    return ranges;
}

const std::vector<CRenderedFontFile::Range>& CRenderedFontFile::ShiftJisRanges()
{
    static const std::vector<Range> ranges{
        {0x21, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
    return ranges;
}

const std::vector<CRenderedFontFile::Range>& CRenderedFontFile::ShiftJisRanges3()
{
    static const std::vector<Range> ranges{
        {0, 0}, {0x21, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
    return ranges;
}

const std::vector<CRenderedFontFile::Range>& CRenderedFontFile::Utf16Ranges3()
{
    static const std::vector<Range> ranges{{0, 0}, {0x21, 0x7E}, {0x80, 0xD7FF}, {0xE000, 0xFFFF}};
    return ranges;
}

int64_t CRenderedFontFile::IndexOf(const std::vector<Range>& ranges, uint32_t code)
{
    int64_t before = 0;
    for (const Range& range : ranges) {
        if (code >= range.first && code <= range.last) return before + (code - range.first);
        before += int64_t{range.last} - range.first + 1;
    }
    return -1;
}

int64_t CRenderedFontFile::EntryCount(const std::vector<Range>& ranges)
{
    int64_t count = 0;
    for (const Range& range : ranges) count += int64_t{range.last} - range.first + 1;
    return count;
}

std::vector<uint8_t> CRenderedFontFile::Build(int32_t version, bool utf16,
                                              const std::map<uint32_t, std::vector<uint8_t>>& records)
{
    const std::vector<Range>& ranges = version == 0 ? ShiftJisRanges0()
                                       : version < 3 ? ShiftJisRanges()
                                       : utf16        ? Utf16Ranges3()
                                                      : ShiftJisRanges3();
    const int64_t entries = EntryCount(ranges);
    std::vector<uint8_t> bytes(size_t(4 + 8 * entries), 0);
    std::memcpy(bytes.data(), "rft", 3);
    bytes[3] = uint8_t('0' + version);
    auto put = [&bytes](size_t at, uint32_t value) { StoreLe32(bytes.data() + at, value); };
    for (const auto& [code, record] : records) {
        const int64_t slot = IndexOf(ranges, code);
        if (slot < 0 || record.empty()) continue;
        put(size_t(4 + 8 * slot), uint32_t(bytes.size()));
        put(size_t(8 + 8 * slot), uint32_t(record.size()));
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

void CRenderedFontFile::close()
{
    if (m_file) m_file->Close();
    m_file.reset();
    m_fileSize = 0;
    m_version = -1;
    m_utf16 = false;
    m_info.clear();
    m_ranges = nullptr;
}

bool CRenderedFontFile::open(CFileFactory& files, const std::string& name, CFontCache& fonts)
{
    close();
    std::shared_ptr<CFile> file = files.Create();
    if (!file || file->Open(name)) return true;
    uint8_t magic[4];
    if (file->Read(magic, 4) != 4 || std::memcmp(magic, "rft", 3) != 0 || magic[3] < '0' || magic[3] > '3') {
        file->Close();
        return true;
    }
    m_file = file;
    m_fileSize = file->GetSize();
    m_version = magic[3] - '0';
    m_ranges = m_version == 0 ? &ShiftJisRanges0() : m_version < 3 ? &ShiftJisRanges() : &ShiftJisRanges3();
    if (m_version == 3) {
        // Code 0 is the first entry in both range sets, so the information
        // text can be read before the ranges are known.
        std::vector<uint8_t> info;
        if (!readEntry(0, info)) m_info.assign(info.begin(), info.end());
        if (const bool* known = fonts.RenderedFontIsUtf16(name)) {
            m_utf16 = *known;
        } else {
            CIni ini;
            ini.Load(m_info);
            m_utf16 = ini.GetString("FONT", "CHARSET", "") == "UTF-8";
            fonts.SetRenderedFontIsUtf16(name, m_utf16);
        }
        if (m_utf16) m_ranges = &Utf16Ranges3();
    }
    return false;
}

bool CRenderedFontFile::readEntry(int64_t slot, std::vector<uint8_t>& record)
{
    record.clear();
    if (!m_file || !m_ranges || slot < 0 || slot >= EntryCount(*m_ranges)) return true;
    uint8_t entry[8];
    if (m_file->Seek(4 + 8 * slot, 0) != 0 || m_file->Read(entry, 8) != 8) return true;
    uint32_t offset = LoadLe32(entry), length = LoadLe32(entry + 4);
    if (length == 0 || length > kMaxRecord || int64_t{offset} + length > m_fileSize) return true;
    record.resize(length);
    if (m_file->Seek(offset, 0) != 0 || m_file->Read(record.data(), length) != length) {
        record.clear();
        return true;
    }
    return false;
}

bool CRenderedFontFile::read(uint32_t code, std::vector<uint8_t>& record)
{
    if (!m_ranges) return true;
    return readEntry(IndexOf(*m_ranges, code), record);
}

CRenderedFont::CRenderedFont(CFontCache& fonts, std::shared_ptr<CFileFactory> files)
    : m_fonts(&fonts),
      m_missing(files ? std::make_shared<CFreeTypeFont::CMissingFiles>() : fonts.MissingFiles()),
      m_files(files ? std::move(files) : std::make_shared<CQuorvelPackFileFactory>())
{
}

CRenderedFont::~CRenderedFont() = default;

bool CRenderedFont::open(const std::string& face, int32_t charset, uint8_t size, bool, bool, bool)
{
    m_charset = charset;
    std::string name = face + "_" + std::to_string(size) + ".rft";
    if (name == m_fileName) return false;
    const uint32_t now = platform::now();
    if (!m_fileName.empty()) {
        if (m_kept.size() >= kKeptFiles) m_kept.erase(m_kept.begin());
        m_kept.push_back(CKept{m_fileName, std::move(m_file), m_openedAt, m_size, m_colour32, m_strikeoutSize,
                               m_strikeoutPosition, m_underlineSize, m_underlinePosition});
        m_file = CRenderedFontFile();
    }
    m_fileName.clear();
    for (auto kept = m_kept.begin(); kept != m_kept.end(); ++kept) {
        if (kept->name != name) continue;
        // The clock wraps, so the age is an unsigned difference.
        if (now - kept->openedAt >= CFreeTypeFont::CMissingFiles::kTrustMs) {
            m_kept.erase(kept);
            break;
        }
        m_file = std::move(kept->file);
        m_openedAt = kept->openedAt;
        m_size = kept->size;
        m_colour32 = kept->colour32;
        m_strikeoutSize = kept->strikeoutSize;
        m_strikeoutPosition = kept->strikeoutPosition;
        m_underlineSize = kept->underlineSize;
        m_underlinePosition = kept->underlinePosition;
        m_kept.erase(kept);
        m_fileName = name;
        return false;
    }
    if (face.empty() || m_missing->missing(name)) {
        m_file.close();
        return true;
    }
    if (m_file.open(*m_files, name, *m_fonts)) {
        m_missing->remember(name);
        return true;
    }
    std::vector<uint8_t> record;
    if (!m_file.read(0, record)) {
        CIni ini;
        ini.Load(std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
        m_strikeoutSize = ini.GetInt("FONT", "STRIKEOUT_SIZE", 0);
        m_strikeoutPosition = ini.GetInt("FONT", "STRIKEOUT_POSITION", 0);
        m_underlineSize = ini.GetInt("FONT", "UNDERSCORE_SIZE", 0);
        m_underlinePosition = ini.GetInt("FONT", "UNDERSCORE_POSITION", 0);
        m_colour32 = ini.GetInt("FONT", "COLOR_32", 0) != 0;
    } else {
        if (m_file.read('A', record)) {
            m_file.close();
            m_missing->remember(name);
            return true;
        }
        m_strikeoutSize = m_strikeoutPosition = m_underlineSize = m_underlinePosition = 0;
        m_colour32 = m_file.version() == 2;
    }
    m_size = size;
    m_fileName = name;
    m_openedAt = now;
    return false;
}

bool CRenderedFont::getGlyph(uint32_t code, CGlyph& glyph)
{
    glyph = CGlyph{};
    if (m_fileName.empty()) return true;
    if (!m_file.read(code, m_record)) {
        CSurface image;
        CPng png;
        CJpg jpg;
        if (png.decodeMemory(image, m_record.data(), m_record.size()) &&
            jpg.decodeMemory(image, m_record.data(), m_record.size()))
            return true;
        const int32_t width = image.getWidth(), height = image.getHeight();
        const int32_t bpp = m_colour32 ? 4 : 1;
        m_pixels.assign(size_t(width) * height * bpp, 0);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = image.getRow(y);
            uint8_t* out = m_pixels.data() + size_t(y) * width * bpp;
            for (int32_t x = 0; x < width; ++x) {
                if (image.getFormat() == ISurface::PIXEL_8) {
                    // A grey record: coverage, or an opaque grey in colour files.
                    uint8_t v = row[x];
                    if (bpp == 1) out[x] = v;
                    else out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = v, out[4 * x + 3] = 255;
                } else {
                    const uint8_t* p = row + 4 * x;
                    uint8_t alpha = image.getFormat() == ISurface::PIXEL_32_ALPHA ? p[3] : 255;
                    if (bpp == 4) {
                        std::memcpy(out + 4 * x, p, 3);
                        out[4 * x + 3] = alpha;
                    } else {
                        // A colour record in a coverage file: its alpha, or its
                        // brightness when it has none.
                        out[x] = image.getFormat() == ISurface::PIXEL_32_ALPHA
                                     ? alpha : uint8_t((p[0] + 2 * p[1] + p[2]) / 4);
                    }
                }
            }
        }
        glyph.pixels = m_pixels.data();
        glyph.advance = glyph.pixelWidth = width;
        glyph.cellHeight = glyph.pixelHeight = height;
        glyph.bytesPerPixel = bpp;
        glyph.pitch = width * bpp;
        return false;
    }
    // Codes without a record: only the spaces are known.
    if (CRenderedFontFile::IndexOf(m_file.isUtf16() ? CRenderedFontFile::Utf16Ranges3()
                                   : m_file.version() == 0 ? CRenderedFontFile::ShiftJisRanges0()
                                   : m_file.version() < 3 ? CRenderedFontFile::ShiftJisRanges()
                                                          : CRenderedFontFile::ShiftJisRanges3(), code) >= 0)
        return true;
    glyph.cellHeight = m_size;
    if (code == 0x20) {
        glyph.advance = (m_size + 1) / 2;
        return false;
    }
    if ((code == 0x8140 && m_charset == 128) || code == 0x3000) {
        glyph.advance = m_size;
        return false;
    }
    glyph.cellHeight = 0;
    return true;
}

}  // namespace quorvel
