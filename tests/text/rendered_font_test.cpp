/*
 * Tests that CRenderedFont reads .rft files built in memory by CRenderedFontFile::Build. It covers
 * which codes each version's ranges accept, the space glyphs, UTF-16 indexing, metrics taken from
 * the info record, 32-bit colour, the face_size file name and damaged files. Each make call writes
 * one file and opens it through the shared font object, so each test reopens that object many
 * times.
 */
#include <gtest/gtest.h>

#include "fs/file.h"
#include "glyph_fixtures.h"
#include "support/test_support.h"
#include "text/font_cache.h"
#include "text/rendered_font.h"

namespace quorvel {
namespace {

using test::Bytes;
using test::GreyPng;

// One version's codes that must load and codes that must fail to load; the loop checks the outside
// list for failure.
struct EdgeCase {
    int32_t version;
    std::vector<uint32_t> inside;   // codes with a record
    std::vector<uint32_t> outside;  // codes outside every range
};

class RenderedFontTest : public ::testing::Test {
protected:
    // Writes face_size.rft and opens it; each code's image is as wide as its
    // place in codes plus one, so a wrong index shows as a wrong width.
    bool make(int32_t version, bool utf16, const std::vector<uint32_t>& codes, const std::string& info = "")
    {
        // Record 0 holds the info text, which version 3 needs for its charset and extra metrics.
        std::map<uint32_t, std::vector<uint8_t>> records;
        for (size_t i = 0; i < codes.size(); ++i) records[codes[i]] = GreyPng(int32_t(i) + 1, 3);
        if (!info.empty()) records[0] = Bytes(info);
        // The name written and the one opened share one serial, because it is only incremented in
        // the open call. The next make then writes and opens a fresh file.
        test::WriteFile(dir / ("f" + std::to_string(serial) + "_24.rft"),
                        CRenderedFontFile::Build(version, utf16, records));
        // open takes the name without "_24.rft" and adds it from the size. It returns false on
        // success.
        return font.open(dir / ("f" + std::to_string(serial++) + ""), CFont::kShiftJisCharset, 24, false,
                         false, false);
    }

    test::TempDir dir;
    int serial = 0;
    CFontCache fonts;
    CRenderedFont font{fonts, std::make_shared<CFileFactory>()};
};

TEST_F(RenderedFontTest, EveryRangeEdgeFindsItsOwnRecord)
{
    // Version 0 has a record at 0x8141 rather than 0x8140 and lists 0x20 and 0x8140 as outside.
    // Version 3 under Shift_JIS rejects only the two listed codes.
    const std::vector<EdgeCase> cases = {
        {0, {'A', 0x21, 0x7E, 0xA1, 0xDF, 0x8141, 0x9FFC, 0xE040, 0xEAA4, 0xF040, 0xF9FC},
         {0x20, 0x7F, 0xA0, 0xE0, 0x8140, 0x9FFD, 0xE03F, 0xEAA5, 0xF9FD}},
        {1, {'A', 0x21, 0x7E, 0xA1, 0xDF, 0x8140, 0x9FFC, 0xE040, 0xEAA4, 0xF040, 0xF9FC},
         {0x7F, 0xA0, 0x813F, 0xA000, 0xF03F, 0xFA40}},
        {3, {'A', 0x21, 0x7E, 0xA1, 0xDF, 0x8140, 0x9FFC, 0xE040, 0xEAA4, 0xF040, 0xF9FC}, {0x7F, 0x3042}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.version);
        ASSERT_FALSE(make(c.version, false, c.inside, c.version == 3 ? "[FONT]\nCHARSET=Shift_JIS\n" : ""));
        for (size_t i = 0; i < c.inside.size(); ++i) {
            CGlyph glyph;
            ASSERT_FALSE(font.getGlyph(c.inside[i], glyph)) << std::hex << c.inside[i];
            // A width of i + 1 proves the record at index i was read rather than a neighbour; 200
            // is GreyPng's default grey.
            EXPECT_EQ(glyph.pixelWidth, int32_t(i) + 1) << std::hex << c.inside[i];
            EXPECT_EQ(glyph.advance, int32_t(i) + 1);
            EXPECT_EQ(glyph.cellHeight, 3);
            EXPECT_EQ(glyph.bytesPerPixel, 1);
            ASSERT_NE(glyph.pixels, nullptr);
            EXPECT_EQ(glyph.pixels[0], 200);
        }
        for (uint32_t code : c.outside) {
            CGlyph glyph;
            bool failed = font.getGlyph(code, glyph);
            // In version 0 these two codes load as spaces even without a record, so only the call
            // is made, not the check.
            if (code == 0x20 || code == 0x8140) continue;  // spaces, below
            EXPECT_TRUE(failed) << std::hex << code;
        }
    }
}

TEST_F(RenderedFontTest, Rft0DrawsCode8140AsTheFullWidthSpace)
{
    ASSERT_FALSE(make(0, false, {'A', 0x8141}));
    CGlyph glyph;
    // The full-width space has no pixels; its advance and cell height both equal the size, 24.
    ASSERT_FALSE(font.getGlyph(0x8140, glyph));
    EXPECT_EQ(glyph.pixels, nullptr);
    EXPECT_EQ(glyph.advance, 24);
    EXPECT_EQ(glyph.cellHeight, 24);
    ASSERT_FALSE(font.getGlyph(0x20, glyph));
    EXPECT_EQ(glyph.advance, 12);  // (24 + 1) / 2
    ASSERT_FALSE(font.getGlyph(0x8141, glyph));
    EXPECT_EQ(glyph.pixelWidth, 2);
}

TEST_F(RenderedFontTest, Rft3WithUtf8CharsetIsIndexedByUtf16Units)
{
    const std::string info =
        "[FONT]\nCHARSET=UTF-8\nSTRIKEOUT_SIZE=2\nSTRIKEOUT_POSITION=11\nUNDERSCORE_SIZE=3\n"
        "UNDERSCORE_POSITION=20\n";
    // The file uses UTF-16 indexing, and the expected widths 1 to 6 follow the order of the codes.
    ASSERT_FALSE(make(3, true, {'A', 0x80, 0x3042, 0xD7FF, 0xE000, 0xFFFF}, info));
    for (auto [code, width] : std::vector<std::pair<uint32_t, int32_t>>{
             {'A', 1}, {0x80, 2}, {0x3042, 3}, {0xD7FF, 4}, {0xE000, 5}, {0xFFFF, 6}}) {
        CGlyph glyph;
        ASSERT_FALSE(font.getGlyph(code, glyph)) << std::hex << code;
        EXPECT_EQ(glyph.pixelWidth, width) << std::hex << code;
    }
    CGlyph glyph;
    EXPECT_TRUE(font.getGlyph(0xD800, glyph));  // a surrogate lies outside the ranges
    // These metrics come from the info keys; the UNDERSCORE keys set the underline values.
    EXPECT_EQ(font.getStrikeoutSize(), 2);
    EXPECT_EQ(font.getStrikeoutPosition(), 11);
    EXPECT_EQ(font.getUnderlineSize(), 3);
    EXPECT_EQ(font.getUnderlinePosition(), 20);
    EXPECT_FALSE(font.isColour32());
}

TEST_F(RenderedFontTest, Colour32GlyphsHaveFourBytesPerPixel)
{
    // With COLOR_32=1 a grey pixel widens to four bytes: 200 in byte 0 and alpha 255 in byte 3, so
    // a 1-pixel row has pitch 4.
    ASSERT_FALSE(make(3, false, {'A'}, "[FONT]\nCOLOR_32=1\n"));
    CGlyph glyph;
    ASSERT_FALSE(font.getGlyph('A', glyph));
    EXPECT_EQ(glyph.bytesPerPixel, 4);
    EXPECT_EQ(glyph.pitch, 4);
    EXPECT_EQ(glyph.pixels[0], 200);
    EXPECT_EQ(glyph.pixels[3], 255);
    // Version 2 is 32-bit colour without any info record; version 1 is not.
    ASSERT_FALSE(make(2, false, {'A'}));
    EXPECT_TRUE(font.isColour32());
    ASSERT_FALSE(make(1, false, {'A'}));
    EXPECT_FALSE(font.isColour32());
}

TEST_F(RenderedFontTest, FileNameIsFaceUnderscoreSizeAndAFileWithoutAFails)
{
    // A file with no record for 'A' fails to open.
    EXPECT_TRUE(make(1, false, {'B'}));
    test::WriteFile(dir / "g_12.rft", CRenderedFontFile::Build(1, false, {{'A', GreyPng(1, 1)}}));
    // Only g_12.rft exists, so asking for size 24 finds no file.
    EXPECT_TRUE(font.open(dir / "g", CFont::kShiftJisCharset, 24, false, false, false));
    EXPECT_FALSE(font.open(dir / "g", CFont::kShiftJisCharset, 12, false, false, false));
    EXPECT_EQ(font.getFileName(), dir / "g_12.rft");
}

TEST_F(RenderedFontTest, DamagedRecordsFailWithoutReadingOutsideTheFile)
{
    std::vector<uint8_t> bytes = CRenderedFontFile::Build(1, false, {{'A', GreyPng(2, 2)}, {'B', Bytes("junk")}});
    // 'C' points past the end of the file.
    const size_t slotC = 4 + 8 * ('C' - 0x21);
    bytes[slotC] = 0xF0;
    bytes[slotC + 4] = 0x10;
    test::WriteFile(dir / "d_24.rft", bytes);
    ASSERT_FALSE(font.open(dir / "d", CFont::kShiftJisCharset, 24, false, false, false));
    CGlyph glyph;
    EXPECT_FALSE(font.getGlyph('A', glyph));
    // 'B' has a record, but its bytes are not a PNG.
    EXPECT_TRUE(font.getGlyph('B', glyph));
    EXPECT_TRUE(font.getGlyph('C', glyph));
    // A file holding only the four header bytes fails to open, and so does one with a different
    // header.
    test::WriteFile(dir / "t_24.rft", Bytes("rft1"));
    EXPECT_TRUE(font.open(dir / "t", CFont::kShiftJisCharset, 24, false, false, false));
    test::WriteFile(dir / "m_24.rft", Bytes("xyz1"));
    EXPECT_TRUE(font.open(dir / "m", CFont::kShiftJisCharset, 24, false, false, false));
}

}  // namespace
}  // namespace quorvel
