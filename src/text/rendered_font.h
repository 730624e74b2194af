// CRenderedFont: glyphs pre-rendered into an .rft file, one image record per
// character code of the file version's code ranges.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "text/free_type_font.h"

namespace quorvel {

class CFile;
class CFileFactory;
class CFontCache;

// The view of one .rft file: its version, its code ranges and the records.
class CRenderedFontFile {
public:
    struct Range {
        uint32_t first;
        uint32_t last;
    };
    // The code ranges of each kind of file, in index order.
    static const std::vector<Range>& ShiftJisRanges0();  // "rft0"
    static const std::vector<Range>& ShiftJisRanges();   // "rft1", "rft2"
    static const std::vector<Range>& ShiftJisRanges3();  // "rft3", Shift_JIS
    static const std::vector<Range>& Utf16Ranges3();     // "rft3", UTF-8
    // The index slot of code in ranges; -1 when no range holds it.
    static int64_t IndexOf(const std::vector<Range>& ranges, uint32_t code);
    // The number of index entries of ranges.
    static int64_t EntryCount(const std::vector<Range>& ranges);

    // The bytes of a file of version (0 to 3; utf16 picks the UTF-16 ranges of
    // version 3) holding records by code; codes without a record get an
    // empty entry. In version 3 the record of code 0 is the information text.
    static std::vector<uint8_t> Build(int32_t version, bool utf16,
                                      const std::map<uint32_t, std::vector<uint8_t>>& records);

    // Opens name through files and reads the magic; a "rft3" file's
    // information text decides its ranges, read once per name and kept in
    // fonts. True on failure.
    bool open(CFileFactory& files, const std::string& name, CFontCache& fonts);
    void close();
    int32_t version() const { return m_version; }
    bool isUtf16() const { return m_utf16; }
    const std::string& infoText() const { return m_info; }
    // The record of code (its bytes); true when the code has no readable record.
    bool read(uint32_t code, std::vector<uint8_t>& record);

private:
    bool readEntry(int64_t slot, std::vector<uint8_t>& record);

    std::shared_ptr<CFile> m_file;
    int64_t m_fileSize = 0;
    int32_t m_version = -1;
    bool m_utf16 = false;
    std::string m_info;
    const std::vector<Range>* m_ranges = nullptr;
};

class CRenderedFont : public CFont {
public:
    // files opens the .rft files (default: the pack-aware file class, whose
    // misses fonts remembers; other factories keep their own).
    explicit CRenderedFont(CFontCache& fonts, std::shared_ptr<CFileFactory> files = nullptr);
    ~CRenderedFont() override;
    bool open(const std::string& face, int32_t charset, uint8_t size, bool bold, bool italic,
              bool monochrome) override;
    bool getGlyph(uint32_t code, CGlyph& glyph) override;
    bool isColour32() const { return m_colour32; }
    const std::string& getFileName() const { return m_fileName; }

private:
    CFontCache* m_fonts;
    // Declared early: it is chosen by whether a factory was given.
    std::shared_ptr<CFreeTypeFont::CMissingFiles> m_missing;
    // A file this source had open before the current one. A layer switches
    // between the body and the ruby size around every ruby block, and each
    // switch would otherwise open the file and read its information again.
    // Like a miss, a kept file is trusted for CMissingFiles::kTrustMs from
    // its opening, so a file replaced in the game folder is read again.
    struct CKept {
        std::string name;
        CRenderedFontFile file;
        uint32_t openedAt = 0;
        uint8_t size = 0;
        bool colour32 = false;
        int32_t strikeoutSize = 0, strikeoutPosition = 0, underlineSize = 0, underlinePosition = 0;
    };
    static constexpr size_t kKeptFiles = 3;

    std::shared_ptr<CFileFactory> m_files;
    std::string m_fileName;
    CRenderedFontFile m_file;
    uint32_t m_openedAt = 0;  // platform::now() when m_file was opened
    std::vector<CKept> m_kept;  // the most recent last
    int32_t m_charset = 128;
    bool m_colour32 = false;
    std::vector<uint8_t> m_pixels;
    std::vector<uint8_t> m_record;
};

}  // namespace quorvel
