#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "glyph_fixtures.h"
#include "fs/file.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "text/code_conversion.h"
#include "text/font_renderer.h"
#include "text/font_cache.h"
#include "text/free_type_font.h"
#include "text/rendered_font.h"
#include "text/system_font.h"

namespace quorvel {
namespace {

struct Argb {
    double a = 0, r = 0, g = 0, b = 0;  // 0..255
};

// The composition the renderer promises, done in real numbers: each layer's
// alpha is its colour's alpha times the coverage, rounded to a byte, and
// layers meet by source-over of straight alpha.
Argb Over(Argb dst, uint32_t colour, int coverage)
{
    double sa = std::lround((colour >> 24) * coverage / 255.0);
    if (sa == 0) return dst;
    double total = sa + dst.a * (255 - sa) / 255.0;
    auto mix = [&](double s, double d) { return std::lround((s * sa + d * dst.a * (255 - sa) / 255.0) / total); };
    Argb out;
    out.r = mix((colour >> 16) & 0xFF, dst.r);
    out.g = mix((colour >> 8) & 0xFF, dst.g);
    out.b = mix(colour & 0xFF, dst.b);
    out.a = std::lround(total);
    return out;
}

uint32_t Pack(const Argb& p)
{
    return uint32_t(p.a) << 24 | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b);
}

uint32_t PixelAt(const CFontRenderer::CClippedSurface& glyph, int32_t x, int32_t y)
{
    const uint8_t* row = glyph.surface->getRow(int32_t(glyph.rect.getTop()) + y);
    const uint8_t* p = row + 4 * (int32_t(glyph.rect.getLeft()) + x);
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The fake glyph's coverage in its 4 x 4 cell.
int CellCoverage(int x, int y)
{
    if (x < 1 || y < 1 || x > 2 || y > 2) return 0;
    return test::CFakeFont::kCoverage[(y - 1) * 2 + (x - 1)];
}

class FontRendererTest : public ::testing::Test {
protected:
    void SetUp() override { fonts.ResetCaches(); }
    CFontCache fonts;
    CFontRenderer renderer{fonts, {std::make_shared<test::CFakeFont>()}};
};

// A source that hands over whatever metrics a damaged font claims, with a
// pixel buffer exactly as large as the claimed rows.
class CHostileFont : public CFont {
public:
    explicit CHostileFont(CGlyph claim) : m_claim(claim) {}
    bool open(const std::string&, int32_t, uint8_t size, bool, bool, bool) override
    {
        m_size = size;
        // An underline band across the cell, so that it is drawn too.
        m_underlineSize = 2;
        m_underlinePosition = size - 3;
        return false;
    }
    bool getGlyph(uint32_t, CGlyph& glyph) override
    {
        glyph = m_claim;
        const int64_t rows = std::max<int64_t>(0, glyph.pixelHeight), pitch = std::max<int64_t>(0, glyph.pitch);
        m_pixels.assign(size_t(std::min<int64_t>(rows * pitch, 64 << 20)), 200);
        glyph.pixels = m_pixels.data();
        return false;
    }

private:
    CGlyph m_claim;
    std::vector<uint8_t> m_pixels;
};

// Whatever a font claims, the glyph drawn stays inside its cell and inside
// the buffers it is copied into (the sanitizer build checks every write).
TEST(FontRendererHostile, AGlyphIsCutToItsCellWhateverTheFontClaims)
{
    auto glyph = [](int32_t advance, int32_t cell, int32_t originX, int32_t originY, int32_t width, int32_t height) {
        CGlyph g;
        g.advance = advance;
        g.cellHeight = cell;
        g.originX = originX;
        g.originY = originY;
        g.pixelWidth = width;
        g.pixelHeight = height;
        g.bytesPerPixel = 1;
        g.pitch = width;
        return g;
    };
    const struct {
        const char* what;
        CGlyph claim;
    } cases[] = {
        {"wider than any cell", glyph(16, 16, 0, 0, 5000, 4)},
        {"taller than any cell", glyph(16, 16, 0, 0, 4, 5000)},
        {"an ascender far below the cell", glyph(16, 16, 0, 5000, 4, 4)},
        {"a bearing far right of the cell", glyph(16, 16, 5000, 0, 4, 4)},
        {"a bearing that overflows", glyph(16, 16, 0x7FFFFFF0, 0x7FFFFFF0, 32, 32)},
        {"negative sizes", glyph(-5, -5, -3, -3, 4, 4)},
        {"no advance and no pixels", glyph(0, 16, 0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFontCache fonts;
        CFontRenderer renderer{fonts, {std::make_shared<CHostileFont>(c.claim)}};
        ASSERT_FALSE(renderer.setFont("any", 16, false, false, true, false));
        renderer.setShadow(true);
        renderer.setOutline(true);
        const CFontRenderer::CClippedSurface drawn = renderer.renderGlyph('A', 0xFFFFFFFF, 0xFF000000, 0xFF000000);
        if (!drawn.surface) continue;
        // At size 16 no cell is over 8 x 16 pixels, plus the shadow and outline.
        EXPECT_LE(drawn.rect.getWidth(), 128.0f + 3);
        EXPECT_LE(drawn.rect.getHeight(), 128.0f + 3);
    }
}

// A damaged font file (found by fuzzing) whose glyphs include some of no
// advance and no pixels, drawn with an outline and an underline: the underline
// of such a glyph has no width, and its box is the outline's alone, empty.
TEST(FontRendererHostile, AFontFileGlyphOfNoAdvanceDrawsAnEmptyOutlineBox)
{
    CFontCache fonts;
    CFontRenderer renderer{fonts, {std::make_shared<CFreeTypeFont>(fonts, std::make_shared<CFileFactory>())}};
    renderer.setOutline(true);
    renderer.setMonochrome(true);
    ASSERT_FALSE(renderer.setFont(test::SourcePath("tests/text/fonts/zero_advance_underline.ttf"), 50, false, false,
                                  true, false));
    int emptyBoxes = 0;
    for (uint32_t code : {0x41u, 0x67u, 0x57u, 0x20u, 0x8140u, 0x82A0u, 0x889Fu, 0xB1u, 0x3733u}) {
        SCOPED_TRACE(code);
        const CFontRenderer::CClippedSurface drawn = renderer.renderGlyph(code, 0xFFFFFFFF, 0xFF000000, 0xFF000000);
        if (!drawn.surface) continue;
        ASSERT_LE(drawn.rect.getRight(), float(drawn.surface->getWidth()));
        ASSERT_LE(drawn.rect.getBottom(), float(drawn.surface->getHeight()));
        if (drawn.rect.getWidth() != 2) continue;
        ++emptyBoxes;
        for (int32_t y = 0; y < int32_t(drawn.rect.getHeight()); ++y)
            for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(PixelAt(drawn, x, y) >> 24, 0u) << x << "," << y;
    }
    EXPECT_GT(emptyBoxes, 0) << "the font no longer has a glyph of no advance";
}

TEST_F(FontRendererTest, BoxGrowsByOneForShadowAndTwoForOutline)
{
    struct Case {
        bool shadow, outline;
        int32_t side;
    };
    for (Case c : {Case{false, false, 4}, Case{true, false, 5}, Case{false, true, 6}, Case{true, true, 7}}) {
        ASSERT_FALSE(renderer.setFont("fake", 16, false, false, false, false));
        renderer.setShadow(c.shadow);
        renderer.setOutline(c.outline);
        CFontRenderer::CClippedSurface glyph = renderer.renderGlyph('X', 0xFFFFFFFF, 0xFF000000, 0xFF0000FF);
        ASSERT_FALSE(glyph.empty());
        EXPECT_EQ(glyph.rect.getWidth(), c.side);
        EXPECT_EQ(glyph.rect.getHeight(), c.side);
        CFontRenderer::CClippedSurface space = renderer.renderGlyph(0x20, 0xFFFFFFFF, 0xFF000000, 0xFF0000FF);
        EXPECT_TRUE(space.empty());
        EXPECT_EQ(space.rect.getWidth(), c.side);
    }
}

TEST_F(FontRendererTest, ShadowOutlineAndGlyphComposeInThatOrder)
{
    const uint32_t colour = 0xFFF0E0D0, shadow = 0x80102030, outline = 0xC0405060;
    renderer.setShadow(true);
    renderer.setOutline(true);
    ASSERT_FALSE(renderer.setFont("fake", 16, false, false, false, false));
    CFontRenderer::CClippedSurface glyph = renderer.renderGlyph('X', colour, shadow, outline);
    ASSERT_FALSE(glyph.empty());
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            // The glyph sits at (1, 1), its shadow 2 further, the outline
            // around the glyph.
            int dilated = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) dilated = std::max(dilated, CellCoverage(x - 1 + dx, y - 1 + dy));
            Argb p;
            p = Over(p, shadow, CellCoverage(x - 3, y - 3));
            p = Over(p, outline, dilated);
            p = Over(p, colour, CellCoverage(x - 1, y - 1));
            EXPECT_EQ(PixelAt(glyph, x, y), Pack(p)) << x << "," << y;
        }
    }
}

TEST_F(FontRendererTest, UnderlineIsABandInEveryLayer)
{
    const uint32_t colour = 0xFFFFFFFF, shadow = 0xFF000000;
    renderer.setShadow(true);
    ASSERT_FALSE(renderer.setFont("fake", 16, false, false, true, false));
    CFontRenderer::CClippedSurface glyph = renderer.renderGlyph('X', colour, shadow, 0);
    ASSERT_FALSE(glyph.empty());
    // Row 3 of the cell is the underline; the shadow's band lies on row 4.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(glyph, x, 3), colour) << x;
    for (int x = 1; x < 5; ++x) EXPECT_EQ(PixelAt(glyph, x, 4), shadow) << x;
    EXPECT_EQ(PixelAt(glyph, 0, 4), 0u);
    EXPECT_EQ(PixelAt(glyph, 0, 2), 0u);
}

TEST_F(FontRendererTest, MonochromeSetsCoveredPixelsOpaque)
{
    ASSERT_FALSE(renderer.setFont("fake", 16, false, false, false, false));
    renderer.setMonochrome(true);
    CFontRenderer::CClippedSurface glyph = renderer.renderGlyph('X', 0x40FF0000, 0, 0);
    ASSERT_FALSE(glyph.empty());
    EXPECT_EQ(PixelAt(glyph, 1, 1), 0xFFFF0000u);  // 255
    EXPECT_EQ(PixelAt(glyph, 2, 1), 0xFFFF0000u);  // 128
    EXPECT_EQ(PixelAt(glyph, 1, 2), 0u);           // 64
}

TEST_F(FontRendererTest, RenderersOfOneFaceShareCachedGlyphs)
{
    CFontRenderer other{fonts, {std::make_shared<test::CFakeFont>()}};
    ASSERT_FALSE(renderer.setFont("fake", 16, false, false, false, false));
    ASSERT_FALSE(other.setFont("fake", 16, false, false, false, false));
    auto a = renderer.renderGlyph('X', 0xFFFFFFFF, 0, 0);
    const uint64_t bytes = fonts.allocatedBytes();
    auto b = other.renderGlyph('X', 0xFFFFFFFF, 0, 0);
    EXPECT_EQ(a.surface, b.surface);
    EXPECT_EQ(a.rect.getLeft(), b.rect.getLeft());
    EXPECT_EQ(a.rect.getTop(), b.rect.getTop());
    EXPECT_EQ(fonts.allocatedBytes(), bytes);
    EXPECT_EQ(fonts.CachedGlyphs(), 1u);
    auto red = other.renderGlyph('X', 0xFFFF0000, 0, 0);
    EXPECT_EQ(red.surface, a.surface);  // same size class, same page
    EXPECT_NE(red.rect.getLeft(), a.rect.getLeft());
    EXPECT_EQ(fonts.CachedGlyphs(), 2u);
}

TEST_F(FontRendererTest, AtlasFillsShelvesThenPages)
{
    bool cached = false;
    auto first = fonts.Place(7, 200, 30, &cached);
    EXPECT_TRUE(cached);
    auto second = fonts.Place(7, 200, 50, &cached);
    auto third = fonts.Place(7, 200, 10, &cached);  // 402 + 200 > 512: next shelf
    ASSERT_TRUE(first.surface);
    EXPECT_EQ(first.surface->getWidth(), 512);
    EXPECT_EQ(second.surface, first.surface);
    EXPECT_EQ(second.rect.getLeft(), 201);
    EXPECT_EQ(second.rect.getTop(), 0);
    EXPECT_EQ(third.rect.getLeft(), 0);
    EXPECT_EQ(third.rect.getTop(), 51);
    auto tall = fonts.Place(7, 10, 450, &cached);  // 62 + 450 > 512 after the shelf of 10
    EXPECT_EQ(tall.surface, first.surface);
    EXPECT_EQ(tall.rect.getLeft(), 201);
    auto next = fonts.Place(7, 400, 450, &cached);  // neither fits: a new page
    EXPECT_NE(next.surface, first.surface);
    EXPECT_EQ(next.rect.getLeft(), 0);
    EXPECT_EQ(next.rect.getTop(), 0);
    auto other = fonts.Place(8, 10, 10, &cached);  // another size class
    EXPECT_NE(other.surface, next.surface);
    auto huge = fonts.Place(7, 600, 20, &cached);
    EXPECT_FALSE(cached);
    ASSERT_TRUE(huge.surface);
    EXPECT_EQ(huge.surface->getWidth(), 600);
}

TEST_F(FontRendererTest, UnknownFaceMakesNoCharacters)
{
    CFontRenderer engine{fonts};
    EXPECT_TRUE(engine.setFont("no such face anywhere", 24, false, false, false, false));
    EXPECT_EQ(engine.current(), nullptr);
    auto glyph = engine.renderGlyph('A', 0xFFFFFFFF, 0, 0);
    EXPECT_TRUE(glyph.empty());
    EXPECT_EQ(glyph.rect.getWidth(), 0);
    ASSERT_FALSE(renderer.setFont("fake", 16, false, false, false, false));
    EXPECT_TRUE(renderer.renderGlyph('Q', 0xFFFFFFFF, 0, 0).empty());  // a glyph the source lacks
}

TEST_F(FontRendererTest, CharCodeReadsEachCharset)
{
    struct Case {
        Encoding charset;
        std::string text;
        uint32_t code;
        size_t length;
    };
    const std::vector<Case> cases = {
        {CFontRenderer::kShiftJis, "\x82\xA0", 0x82A0, 2},  {CFontRenderer::kShiftJis, "\xE0\x40", 0xE040, 2},
        {CFontRenderer::kShiftJis, "\xB1", 0xB1, 1},        {CFontRenderer::kShiftJis, "A", 'A', 1},
        {CFontRenderer::kShiftJis, "\x82", 0x82, 1},        {CFontRenderer::kEucJp, "\xA4\xA2", 0xA4A2, 2},
        {CFontRenderer::kEucJp, "\x8E\xB1", 0x8EB1, 2},     {CFontRenderer::kEucJp, "\x82\xA0", 0x82, 1},
        {CFontRenderer::kUtf8, "\xE3\x81\x82", 0x3042, 3},  {CFontRenderer::kUtf8, "\xC3\xA9", 0xE9, 2},
        {CFontRenderer::kUtf8, "\xF0\x9F\x98\x80", 0xD83D, 4},
        // Bytes that make no character are cut as the layer cuts them and
        // draw "?"; trail bytes are taken as they come.
        {CFontRenderer::kUtf8, "\xE3\x81", '?', 2},      {CFontRenderer::kUtf8, "\x80", '?', 1},
        {CFontRenderer::kUtf8, "\xE3\x41\x42", 0x3042, 3}, {CFontRenderer::kUtf8, "\xF8\x88\x80\x80\x80", '?', 5},
        {CFontRenderer::kUtf8, std::string("\xFF") + std::string(7, '\x80'), '?', 8},
    };
    for (const Case& c : cases) {
        renderer.setCharset(c.charset);
        size_t length = 0;
        EXPECT_EQ(renderer.charCode("x" + c.text, 1, &length), c.code) << static_cast<int>(c.charset) << " " << c.text;
        EXPECT_EQ(length, c.length);
    }
}

// The pixels of a glyph image, row by row, with its size in front.
std::vector<uint32_t> GlyphPixels(const CFontRenderer::CClippedSurface& glyph)
{
    const int32_t width = int32_t(glyph.rect.getWidth()), height = int32_t(glyph.rect.getHeight());
    std::vector<uint32_t> pixels{uint32_t(width), uint32_t(height)};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) pixels.push_back(PixelAt(glyph, x, y));
    return pixels;
}

// A message page switches between the body and the ruby size around every
// ruby block; each switch must reach the glyphs a renderer that only ever
// had that size draws. The glyph cache is emptied before each drawing so that
// the source itself answers.
TEST_F(FontRendererTest, SwitchingSizesBackAndForthDrawsTheSameGlyphs)
{
    const std::string face = "ＭＳ ゴシック";
    const uint32_t hiragana = 0x3042;
    auto draw = [&](CFontRenderer& engine, uint8_t size) {
        fonts.ResetCaches();
        EXPECT_FALSE(engine.setFont(face, size, false, false, false, false)) << int(size);
        EXPECT_NE(dynamic_cast<CSystemFont*>(engine.current()), nullptr);
        CFontRenderer::CClippedSurface glyph = engine.renderGlyph(hiragana, 0xFFFFFFFF, 0, 0);
        EXPECT_FALSE(glyph.empty());
        return glyph.empty() ? std::vector<uint32_t>{} : GlyphPixels(glyph);
    };
    std::map<uint8_t, std::vector<uint32_t>> alone;
    for (uint8_t size : {24, 10}) {
        CFontRenderer engine{fonts};
        engine.setCharset(CFontRenderer::kUtf8);
        alone[size] = draw(engine, size);
    }
    ASSERT_NE(alone[24], alone[10]);
    CFontRenderer engine{fonts};
    engine.setCharset(CFontRenderer::kUtf8);
    for (uint8_t size : {24, 10, 24, 10, 24}) EXPECT_EQ(draw(engine, size), alone[size]) << int(size);
}

// Runs a test on the headless backend's virtual clock and gives the backend
// back afterwards, whatever the test's outcome.
class CVirtualClock {
public:
    explicit CVirtualClock(uint32_t start)
    {
        EXPECT_FALSE(platform::SelectBackend("headless"));
        platform::SetVirtualTime(start);
    }
    ~CVirtualClock() { platform::SelectBackend(m_backend == platform::Backend::Headless ? "headless" : "sdl"); }

private:
    platform::Backend m_backend = platform::CurrentBackend();
};

// Misses of font files in the game data are remembered for the engine, so
// a switch costs no file-system calls; a file put into the game folder later
// is found once the miss is older than the memo trusts it.
TEST(FontRendererMemo, FileAddedAfterAMissIsFoundWhenTheMemoRunsOut)
{
    CFontCache fonts;
    struct Case {
        const char* name;
        std::function<void(const std::string& face)> write;
        std::function<bool(CFont*)> isSource;
    };
    const std::vector<Case> cases = {
        {"font file",
         [](const std::string& face) {
             test::WriteFile(face, test::ReadFile("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"));
         },
         [](CFont* font) { return dynamic_cast<CFreeTypeFont*>(font) != nullptr; }},
        {".rft file",
         [](const std::string& face) {
             test::WriteFile(face + "_24.rft", CRenderedFontFile::Build(1, false, {{'A', test::GreyPng(7, 24)}}));
         },
         [](CFont* font) { return dynamic_cast<CRenderedFont*>(font) != nullptr; }},
    };
    CVirtualClock clock(0xFFFFF800u);  // the memo must hold across the wrap of the clock
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fonts.ResetCaches();
        const std::string face = dir / (std::string(c.name) + " late");
        CFontRenderer first{fonts}, second{fonts};
        EXPECT_TRUE(first.setFont(face, 24, false, false, false, false));
        c.write(face);
        // Every renderer of the engine shares the memo: the miss still holds.
        EXPECT_TRUE(second.setFont(face, 24, false, false, false, false));
        platform::AdvanceVirtualTime(CFreeTypeFont::CMissingFiles::kTrustMs - 1);
        EXPECT_TRUE(first.setFont(face, 24, false, false, false, false));
        platform::AdvanceVirtualTime(1);
        ASSERT_FALSE(first.setFont(face, 24, false, false, false, false));
        EXPECT_TRUE(c.isSource(first.current()));
        EXPECT_FALSE(first.renderGlyph('A', 0xFFFFFFFF, 0, 0).empty());
        ASSERT_FALSE(second.setFont(face, 24, false, false, false, false));
        EXPECT_TRUE(c.isSource(second.current()));
    }
}

// .rft files are one per size; the files a layer switches between stay open,
// and one replaced in the game folder is read again once its opening is older
// than the memo trusts it.
TEST(FontRendererMemo, RftFilesOfBothSizesStayOpenForTheTrustedTime)
{
    CFontCache fonts;
    CVirtualClock clock(1000);
    fonts.ResetCaches();
    test::TempDir dir;
    const std::string face = dir / "switching";
    // The width of the image of 'A' tells the files apart. A file is
    // replaced as an installer does, by renaming a new one over it: a handle
    // still open keeps reading the old one.
    auto write = [&](uint8_t size, int32_t width) {
        const std::string name = face + "_" + std::to_string(size) + ".rft";
        test::WriteFile(name + ".new", CRenderedFontFile::Build(1, false, {{'A', test::GreyPng(width, size)}}));
        ASSERT_FALSE(platform::RenameFile(name + ".new", name));
    };
    write(24, 5);
    write(10, 3);
    CFontRenderer engine{fonts};
    auto widthAt = [&](uint8_t size) {
        fonts.ResetCaches();
        EXPECT_FALSE(engine.setFont(face, size, false, false, false, false)) << int(size);
        EXPECT_NE(dynamic_cast<CRenderedFont*>(engine.current()), nullptr);
        return engine.renderGlyph('A', 0xFFFFFFFF, 0, 0).rect.getWidth();
    };
    for (uint8_t size : {24, 10, 24, 10}) EXPECT_EQ(widthAt(size), size == 24 ? 5 : 3) << int(size);
    write(24, 9);
    EXPECT_EQ(widthAt(24), 5);  // kept open since its opening
    platform::AdvanceVirtualTime(CFreeTypeFont::CMissingFiles::kTrustMs);
    EXPECT_EQ(widthAt(10), 3);
    EXPECT_EQ(widthAt(24), 9);
}

// Each engine owns its font cache: glyphs, atlases, faces and the shuffle
// order of one are never seen by another in the same process.
TEST(FontCache, TwoCachesShareNothing)
{
    CFontCache one, two;
    CFontRenderer a{one, {std::make_shared<test::CFakeFont>()}};
    CFontRenderer b{two, {std::make_shared<test::CFakeFont>()}};
    ASSERT_FALSE(a.setFont("fake", 16, false, false, false, false));
    ASSERT_FALSE(b.setFont("fake", 16, false, false, false, false));
    auto first = a.renderGlyph('X', 0xFFFFFFFF, 0, 0);
    EXPECT_EQ(one.CachedGlyphs(), 1u);
    EXPECT_EQ(two.CachedGlyphs(), 0u);
    EXPECT_EQ(two.allocatedBytes(), 0u);
    auto second = b.renderGlyph('X', 0xFFFFFFFF, 0, 0);
    EXPECT_NE(first.surface, second.surface);
    EXPECT_EQ(first.rect.getLeft(), second.rect.getLeft());  // each starts its own atlas
    EXPECT_EQ(two.CachedGlyphs(), 1u);
    one.ResetCaches();
    EXPECT_EQ(one.CachedGlyphs(), 0u);
    EXPECT_EQ(two.CachedGlyphs(), 1u);

    CSystemFont installedOne{one}, installedTwo{two};
    ASSERT_FALSE(installedOne.open("MS Gothic", CFont::kShiftJisCharset, 24, false, false, false));
    EXPECT_EQ(one.LoadedFaces(), 1u);
    EXPECT_EQ(two.LoadedFaces(), 0u);
    ASSERT_FALSE(installedTwo.open("MS Gothic", CFont::kShiftJisCharset, 24, false, false, false));
    EXPECT_EQ(two.LoadedFaces(), 1u);

    // Both orders start alike, so headless runs of a game shuffle alike.
    std::mt19937& orderOne = one.ShuffleSource();
    EXPECT_EQ(orderOne(), two.ShuffleSource()());
    EXPECT_NE(&orderOne, &two.ShuffleSource());
}

TEST(FontRendererHash, KeysThatDifferInOneFieldHashApart)
{
    CFontRenderer::CKey key{"face", 1, 2, 3, 4};
    const size_t base = CFontRenderer::Hash(key);
    CFontRenderer::CKey changed = key;
    changed.outlineColour = 5;
    EXPECT_NE(CFontRenderer::Hash(changed), base);
    changed = key;
    changed.face = "facf";
    EXPECT_NE(CFontRenderer::Hash(changed), base);
    changed = key;
    std::swap(changed.colour, changed.shadowColour);
    EXPECT_NE(CFontRenderer::Hash(changed), base);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

TEST(GlyphCodes, ScriptCodesReachFontCodes)
{
    EXPECT_EQ(text::ShiftJisCodeToUtf16(0x82A0), 0x3042u);  // あ
    EXPECT_EQ(text::ShiftJisCodeToUtf16(0x8140), 0x3000u);  // the full-width space
    EXPECT_EQ(text::ShiftJisCodeToUtf16(0xB1), 0xFF71u);    // half-width ｱ
    EXPECT_EQ(text::ShiftJisCodeToUtf16('A'), uint32_t('A'));
    EXPECT_EQ(text::ShiftJisCodeToUtf16(0x85A0), 0u);       // unassigned
    EXPECT_EQ(text::EucJpCodeToShiftJis(0xA4A2), 0x82A0u);
    EXPECT_EQ(text::EucJpCodeToShiftJis(0xA1A1), 0x8140u);
    EXPECT_EQ(text::EucJpCodeToShiftJis(0x8EB1), 0xB1u);
}

}  // namespace
}  // namespace quorvel
