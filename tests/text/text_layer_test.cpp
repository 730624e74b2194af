// CTextLayer layout with a font of known metrics: every character is a full
// box, half as wide as its size below code 0x100 and as wide as its size from
// there on, and as tall as its size.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "render/software_renderer.h"
#include "layer/tween_registry.h"
#include "text/font_cache.h"
#include "text/glyph_fixtures.h"
#include "text/text_layer.h"

namespace quorvel {
namespace {

using test::CBoxFont;

// One block's place: line number, x and y in the message layer's area.
struct Place {
    int line;
    float x, y;
    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& p)
{
    return out << "{" << p.line << ", " << p.x << ", " << p.y << "}";
}

class TextLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A face of our own keeps other tests' glyphs out.
        auto renderer = std::make_shared<CFontRenderer>(fonts, std::vector<std::shared_ptr<CFont>>{box});
        layer = std::make_unique<CTextLayer>(renderer);
        layer->setCharset(CFontRenderer::kUtf8);
        CFontProperty& p = layer->property();
        p.face = p.rubyface = "box test face";
        p.size = 10;
        p.rubysize = 4;
        p.width = 50;
        p.left = 100;
        p.top = 40;
    }

    // Body blocks (indent blocks left out) in the layer's area, after layout.
    std::vector<Place> places()
    {
        layer->layout();
        std::vector<Place> out;
        const auto& lines = layer->lines();
        for (size_t i = 0; i < lines.size(); ++i)
            for (const auto& b : lines[i]->blocks)
                if (!b->isIndent)
                    out.push_back({int(i), b->getX(), lines[i]->getY() - layer->property().top + b->getY()});
        return out;
    }

    CFontCache fonts;
    std::shared_ptr<CBoxFont> box = std::make_shared<CBoxFont>();
    std::unique_ptr<CTextLayer> layer;
};

// A line of text 10 high with a ruby row of 4 is 14 thick.
constexpr float kLine = 14;

TEST_F(TextLayerTest, WrapsAtTheWidth)
{
    EXPECT_EQ(layer->addText("あいうえおかき"), 7);
    EXPECT_EQ(places(), (std::vector<Place>{{0, 0, 0}, {0, 10, 0}, {0, 20, 0}, {0, 30, 0}, {0, 40, 0},
                                            {1, 0, kLine}, {1, 10, kLine}}));
    EXPECT_FLOAT_EQ(layer->lines()[1]->getY(), 40 + kLine);
    EXPECT_FLOAT_EQ(layer->lines()[1]->getX(), 100);
    // The body row sits under the ruby row.
    EXPECT_FLOAT_EQ(layer->lines()[0]->blocks[0]->chars[0]->getY(), 4);
}

TEST_F(TextLayerTest, EnglishWordsMoveWhole)
{
    // "abcd" 20, " " 5, "efghij" 30: the word does not fit behind 25.
    layer->addText("abcd efghij");
    EXPECT_EQ(places(), (std::vector<Place>{{0, 0, 0}, {0, 20, 0}, {1, 0, kLine}}));
    EXPECT_EQ(layer->lines()[1]->blocks[0]->chars.size(), 6u);
}

TEST_F(TextLayerTest, LongWordsAreCutAfter1023Letters)
{
    layer->property().width = 100000;
    EXPECT_EQ(layer->addText(std::string(1030, 'a')), 1030);
    layer->layout();
    const auto& blocks = layer->lines()[0]->blocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->chars.size(), 1023u);
    EXPECT_EQ(blocks[1]->chars.size(), 7u);
    EXPECT_FLOAT_EQ(blocks[1]->x, 1023 * 5);
}

TEST_F(TextLayerTest, HeadProhibitedCharacters)
{
    struct Case {
        const char* name;
        bool hung;
        const char* text;
        std::vector<Place> expected;
    };
    const Case cases[] = {
        // "。" hangs past the end of the full line.
        {"hanging", true, "あいうえお。か",
         {{0, 0, 0}, {0, 10, 0}, {0, 20, 0}, {0, 30, 0}, {0, 40, 0}, {0, 50, 0}, {1, 0, kLine}}},
        // Without hanging the last character comes down with it.
        {"pulling", false, "あいうえお。か",
         {{0, 0, 0}, {0, 10, 0}, {0, 20, 0}, {0, 30, 0}, {1, 0, kLine}, {1, 10, kLine}, {1, 20, kLine}}},
        // A pulled character that may not begin a line pulls the one before it.
        {"pulling twice", false, "あいうえ。。",
         {{0, 0, 0}, {0, 10, 0}, {0, 20, 0}, {1, 0, kLine}, {1, 10, kLine}, {1, 20, kLine}}},
        // Only one character hangs: a second one pulls the hanging one down.
        {"hanging once", true, "あいうえお。。",
         {{0, 0, 0}, {0, 10, 0}, {0, 20, 0}, {0, 30, 0}, {1, 0, kLine}, {1, 10, kLine}, {1, 20, kLine}}},
        // After a line feed "。" may begin a line.
        {"after a line feed", true, "あ\n。", {{0, 0, 0}, {1, 0, kLine}}},
        // "「" must not end a line: it goes down with the character that wrapped.
        {"line end", true, "あいうえ「か", {{0, 0, 0}, {0, 10, 0}, {0, 20, 0}, {0, 30, 0}, {1, 0, kLine}, {1, 10, kLine}}},
    };
    for (const Case& c : cases) {
        SetUp();
        layer->property().hung = c.hung;
        layer->addText(c.text);
        EXPECT_EQ(places(), c.expected) << c.name;
    }
}

TEST_F(TextLayerTest, ShiftJisDefaultsHoldTheFullWidthMarks)
{
    layer->setCharset(CFontRenderer::kShiftJis);
    EXPECT_TRUE(layer->headProhibited().count("\x81\x42"));  // 。
    EXPECT_TRUE(layer->footProhibited().count("\x81\x75"));  // 「
    EXPECT_TRUE(layer->headProhibited().count("?"));
    layer->setCharset(CFontRenderer::kEucJp);
    EXPECT_EQ(layer->headProhibited().size(), 10u);
    EXPECT_EQ(layer->footProhibited().size(), 3u);
    layer->setProhibit({"x"}, {});
    EXPECT_EQ(layer->headProhibited(), (std::set<std::string>{"x"}));
}

TEST_F(TextLayerTest, BracketIndentHoldsAcrossLines)
{
    layer->setIndent({{"「", "」"}}, 0, false);
    layer->addText("あ「いうえおかきく」けこ");
    // The text after "「" starts at 20; wrapped lines start there too until "」".
    EXPECT_EQ(places(), (std::vector<Place>{{0, 0, 0},          {0, 10, 0},         {0, 20, 0},
                                            {0, 30, 0},         {0, 40, 0},         {1, 20, kLine},
                                            {1, 30, kLine},     {1, 40, kLine},     {2, 20, 2 * kLine},
                                            {2, 30, 2 * kLine}, {2, 40, 2 * kLine}, {3, 0, 3 * kLine}}));
    EXPECT_TRUE(layer->indentStack().empty());
}

TEST_F(TextLayerTest, AnIndentedBracketIsNotKeptFromItsOnlyLine)
{
    // Line 1 holds the indent and "「" only; "abc" does not fit behind it.
    // Taking the bracket down would leave a line of only the indent, again
    // and again, until the page overflowed.
    layer->property().width = 30;
    layer->setIndent({{"「", "」"}}, 0, false);
    EXPECT_EQ(layer->addText("「ああ「abc"), 7);
    EXPECT_EQ(places(), (std::vector<Place>{{0, 0, 0}, {0, 10, 0}, {0, 20, 0}, {1, 10, kLine}, {2, 10, 2 * kLine}}));
}

TEST_F(TextLayerTest, IndentRangeAndPageCarryOver)
{
    // With range 1 a bracket that is not the first character opens nothing.
    layer->setIndent({{"「", "」"}}, 1, false);
    layer->addText("あ「いうえお");
    EXPECT_EQ(places().back(), (Place{1, 0, kLine}));
    layer->clearTextNow();
    layer->addText("「あ");
    ASSERT_EQ(layer->indentStack().size(), 1u);
    layer->clearTextNow();
    // The open bracket carries over to the next page.
    layer->addText("い");
    EXPECT_EQ(places(), (std::vector<Place>{{0, 10, 0}}));
}

TEST_F(TextLayerTest, RubyOverItsBase)
{
    struct Case {
        const char* base;
        const char* ruby;
        float advance;
        std::vector<float> bodyX, rubyX;
    };
    // Ruby characters are 4 wide, body characters 10.
    const Case cases[] = {
        {"あ", "かなかな", 16, {3}, {0, 4, 8, 12}},                        // g = (16 - 10) / 2
        {"あい", "かなかなかな", 24, {4.0f / 3, 4.0f / 3 * 2 + 10}, {0, 4, 8, 12, 16, 20}},  // g = 4 / 3
        {"あいう", "かな", 30, {0, 10, 20}, {22.0f / 3, 22.0f / 3 * 2 + 4}},  // g = 22 / 3
        {"あ", "かなa", 10, {0}, {0, 4, 8}},                                 // equal widths
    };
    for (const Case& c : cases) {
        SetUp();
        layer->property().width = 100;
        ASSERT_GT(layer->addUnit(c.base, c.ruby), 0);
        const auto& block = layer->lines()[0]->blocks[0];
        EXPECT_FLOAT_EQ(block->advance, c.advance) << c.base;
        ASSERT_EQ(block->chars.size(), c.bodyX.size());
        ASSERT_EQ(block->rubyChars.size(), c.rubyX.size());
        for (size_t i = 0; i < c.bodyX.size(); ++i) {
            EXPECT_NEAR(block->chars[i]->x, c.bodyX[i], 1e-4) << c.base << " body " << i;
            EXPECT_FLOAT_EQ(block->chars[i]->y, 4);
        }
        for (size_t i = 0; i < c.rubyX.size(); ++i) {
            EXPECT_NEAR(block->rubyChars[i]->x, c.rubyX[i], 1e-4) << c.base << " ruby " << i;
            EXPECT_FLOAT_EQ(block->rubyChars[i]->y, 0);
        }
    }
}

TEST_F(TextLayerTest, Alignment)
{
    struct Case {
        int32_t align;
        const char* text;
        std::vector<float> xs;
    };
    const Case cases[] = {
        {CFontProperty::kCenter, "あいう", {10, 20, 30}},
        {CFontProperty::kRight, "あいう", {20, 30, 40}},
        {CFontProperty::kEqualize, "あいう", {0, 20, 40}},   // gap (50 - 30) / 2; the last ends at 50
        {CFontProperty::kEqualize, "あ", {0}},               // one block: as left
        {CFontProperty::kEqualize, "abあ", {0, 40}},         // "ab" 10, "あ" 10: gap 30
    };
    for (const Case& c : cases) {
        SetUp();
        layer->property().align = c.align;
        layer->addText(c.text);
        std::vector<float> xs;
        for (const Place& p : places()) xs.push_back(p.x);
        EXPECT_EQ(xs, c.xs) << c.align << " " << c.text;
    }
}

TEST_F(TextLayerTest, EmptyLinesAreAsThickAsText)
{
    layer->addText("あ\n\nい");
    EXPECT_EQ(places(), (std::vector<Place>{{0, 0, 0}, {2, 0, 2 * kLine}}));
    EXPECT_FLOAT_EQ(layer->lines()[1]->thickness, kLine);
    layer->newLine(true);
    layer->newLine(true);  // only if not empty: the second does nothing
    EXPECT_EQ(layer->lines().size(), 4u);
}

TEST_F(TextLayerTest, ShadowAndOutlineThickenLines)
{
    layer->property().style = CFontProperty::kShadow | CFontProperty::kOutline;
    layer->addText("あ\n\nい");
    const auto& lines = layer->lines();
    // Glyph boxes grow by 3; lines by 2 + 4, and the body row moves down 1 + 2.
    EXPECT_FLOAT_EQ(lines[0]->blocks[0]->advance, 13);
    EXPECT_FLOAT_EQ(lines[0]->thickness, kLine + 6);
    EXPECT_FLOAT_EQ(lines[1]->thickness, kLine + 6);
    EXPECT_FLOAT_EQ(lines[0]->blocks[0]->chars[0]->y, 4 + 3);
}

TEST_F(TextLayerTest, OverflowReportsTheRest)
{
    layer->property().width = 20;
    layer->property().height = 30;  // two lines of 14
    const std::string text = "あいうえおか";
    size_t stop = 0;
    EXPECT_EQ(layer->addText(text, stop), -2);
    EXPECT_EQ(text.substr(stop), "おか");
    EXPECT_EQ(layer->charCount(), 4);
    EXPECT_EQ(places().size(), 4u);
    EXPECT_FLOAT_EQ(layer->currentBottom(), 2 * kLine);
}

TEST_F(TextLayerTest, OverflowKeepsALineEndBracketOnThePage)
{
    layer->property().height = 20;  // one line
    const std::string text = "あいうえ「か";
    size_t stop = 0;
    EXPECT_EQ(layer->addText(text, stop), -2);
    EXPECT_EQ(text.substr(stop), "か");
    EXPECT_EQ(layer->charCount(), 5);
    EXPECT_EQ(places().size(), 5u);
}

TEST_F(TextLayerTest, BlockWiderThanTheLineIsDropped)
{
    layer->property().width = 20;
    const std::string text = "あabcde";
    size_t stop = 0;
    EXPECT_EQ(layer->addText(text, stop), -1);
    EXPECT_EQ(text.substr(stop), "abcde");
    EXPECT_EQ(layer->charCount(), 1);
}

// A page that cannot hold one line: a new page would overflow again, so the
// text is dropped as too big instead of continuing on page after page.
TEST_F(TextLayerTest, BlockTallerThanAnEmptyPageIsDropped)
{
    layer->property().height = 10;  // lines are 14 thick
    size_t stop = 0;
    EXPECT_EQ(layer->addText("あい", stop), -1);
    EXPECT_EQ(stop, 0u);
    EXPECT_EQ(layer->charCount(), 0);
    // Empty lines above are a page that holds something: that overflows.
    layer->property().height = 20;
    layer->newLine(false);
    EXPECT_EQ(layer->addText("あ", stop), -2);
}

TEST_F(TextLayerTest, VerticalLinesBecomeColumnsFromRightToLeft)
{
    layer->property().vertical = 1;
    layer->property().width = 30;
    layer->property().left = 300;
    layer->property().top = 20;
    layer->addText("あいうえ");
    layer->update(CMatrix2D(), 1);
    auto corner = [&](size_t line, size_t block) {
        float x, y;
        layer->lines()[line]->blocks[block]->getWorldMatrix().map(0, 0, x, y);
        return std::make_pair(x, y);
    };
    // A block's top-left corner turns to its top-right: the first column's
    // right edge is at left, the next one a line thickness further left.
    auto near = [](std::pair<float, float> got, float x, float y) {
        EXPECT_NEAR(got.first, x, 1e-3);
        EXPECT_NEAR(got.second, y, 1e-3);
    };
    near(corner(0, 0), 300, 20);
    near(corner(0, 2), 300, 40);
    near(corner(1, 0), 300 - kLine, 20);
}

TEST_F(TextLayerTest, WholeTextPivot)
{
    layer->property().align = CFontProperty::kRight;
    layer->addText("あいうえおか");
    layer->layout();
    EXPECT_FLOAT_EQ(layer->property().entireanchorx, 50 - 25);
    EXPECT_FLOAT_EQ(layer->property().entireanchory, kLine);
    // Block "か" on the second line points at the pivot of the text area.
    const auto& block = layer->lines()[1]->blocks[0];
    EXPECT_FLOAT_EQ(block->getAnchorX(), 25 - block->x);
    EXPECT_FLOAT_EQ(block->getAnchorY(), kLine - kLine);
    EXPECT_FLOAT_EQ(layer->lines()[1]->getAnchorY(), -kLine);
}

class CBox : public CDisplayObject {
public:
    float getWidth() const override { return 8; }
};

TEST_F(TextLayerTest, AttachGlyph)
{
    auto glyph = std::make_shared<CBox>();
    layer->attachGlyph(glyph);
    EXPECT_EQ(layer->lines()[0]->attached, glyph);

    layer->addText("あい");
    layer->attachGlyph(glyph);
    EXPECT_EQ(layer->lines()[0]->attached, nullptr);
    EXPECT_EQ(layer->lines()[0]->blocks[1]->attached, glyph);
    EXPECT_FLOAT_EQ(glyph->getX(), 10);
    EXPECT_FLOAT_EQ(glyph->getY(), 0);

    // 45 + 8 > 50: without hanging the glyph goes to the head of the next line.
    layer->addText("abcde");
    layer->property().hung = 0;
    layer->attachGlyph(glyph);
    EXPECT_EQ(layer->lines()[0]->blocks[1]->attached, nullptr);
    EXPECT_EQ(layer->lines()[0]->blocks[0]->attached, glyph);
    EXPECT_FLOAT_EQ(glyph->getY(), kLine);
    // With hanging it stays behind the text.
    layer->property().hung = 1;
    layer->attachGlyph(glyph);
    EXPECT_EQ(layer->lines()[0]->blocks.back()->attached, glyph);
    EXPECT_FLOAT_EQ(glyph->getX(), 25);
}

TEST_F(TextLayerTest, PrintOrderSpreadsRubyOverItsBase)
{
    layer->addUnit("あい", "かなかな");
    std::vector<int> order;
    for (const auto& c : layer->collectOrder()) order.push_back(c->index);
    // Body 0, 1; ruby 2..5 at 0, 0.5, 1, 1.5.
    EXPECT_EQ(order, (std::vector<int>{0, 2, 3, 1, 4, 5}));
}

TEST_F(TextLayerTest, ShowAndClearTweens)
{
    CScene scene;
    layer->setScene(&scene);
    CTextLayer::CTweenInfo in;
    in.target = CTextLayer::CTweenInfo::kAlpha;
    in.diff = -1;
    in.time = 100;
    in.delay = 10;
    layer->addText("あい");
    layer->showTweens({in}, true);
    const auto first = layer->lines()[0]->blocks[0]->chars[0];
    EXPECT_FLOAT_EQ(first->getAlpha(), 0);  // the start value shows at once
    EXPECT_FALSE(layer->inTweensDone());
    layer->addText("う");
    layer->showTweens({in}, true);  // only the new character
    EXPECT_EQ(scene.tweens().size(), 3u);
    layer->finishTweens();
    EXPECT_TRUE(layer->inTweensDone());
    EXPECT_FLOAT_EQ(first->getAlpha(), 1);

    CTextLayer::CTweenInfo out = in;
    out.out = true;
    out.target = CTextLayer::CTweenInfo::kY;
    out.entire = true;
    out.diff = 20;
    layer->clearText({out});
    EXPECT_EQ(layer->charCount(), 0);
    EXPECT_EQ(layer->lines().size(), 1u);
    EXPECT_FALSE(layer->outTweensDone());
    EXPECT_EQ(scene.tweens().size(), 3u);  // one per block
    scene.tweens().update(1000);
    scene.tweens().update(2000);
    EXPECT_TRUE(layer->outTweensDone());
    layer->setScene(nullptr);
}

// UTF-8 message text is cut into characters by the leading one bits of
// their first bytes, and each character draws the first UTF-16 unit of its
// conversion: trail bytes are taken as they come, and what is no character
// (a stray trail byte, a sequence cut off, a value past U+10FFFF) draws "?".
TEST_F(TextLayerTest, MalformedUtf8DrawsAsTheEngineConvertsIt)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<uint32_t> codes;
    };
    const std::string trail7(7, '\x80');
    const std::vector<Case> cases = {
        {"well formed", "\xE3\x81\x82", {0x3042}},
        {"trail bytes taken as they come", "\xE3\x41\x42", {0x3042}},
        {"overlong form", "\xC1\x81", {'A'}},
        {"four bytes give the high surrogate", "\xF0\x9F\x98\x80", {0xD83D}},
        {"a stray trail byte", "\x80", {'?'}},
        {"a stray trail byte between letters", "a\xBF" "b", {'a', '?', 'b'}},
        {"cut off by the end", "x\xE3\x81", {'x', '?'}},
        {"five bytes past U+10FFFF", "\xF8\x88\x80\x80\x80" "a", {'?', 'a'}},
        {"six bytes past U+10FFFF", "\xFC\x84\x80\x80\x80\x80" "a", {'?', 'a'}},
        {"FE takes seven bytes", "\xFE" + trail7.substr(1) + "a", {'?', 'a'}},
        {"FF takes eight bytes", "\xFF" + trail7 + "a", {'?', 'a'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layer->clearTextNow();
        fonts.ResetCaches();
        box->asked.clear();
        layer->addText(c.bytes);
        EXPECT_EQ(box->asked, c.codes);
        EXPECT_EQ(layer->charCount(), static_cast<int32_t>(c.codes.size()));
    }
}

// A definition of a property the layer does not know moves nothing, yet the
// text is showing for its whole time and delay like any other effect's, so
// a click first completes the text and a wait for effects waits.
TEST_F(TextLayerTest, ATweenOfNoPropertyTakesItsTimeAndMovesNothing)
{
    CScene scene;
    layer->setScene(&scene);
    CTextLayer::CTweenInfo nothing;
    nothing.target = CTextLayer::CTweenInfo::kNothing;
    nothing.diff = -1;
    nothing.time = 100;
    nothing.delay = 10;
    for (bool out : {false, true}) {
        SCOPED_TRACE(out ? "out" : "in");
        layer->clearTextNow();
        layer->addText("あい");
        layer->layout();
        const auto first = layer->lines()[0]->blocks[0]->chars[0];
        const auto second = layer->lines()[0]->blocks[1]->chars[0];
        const std::tuple<float, float, float> before{first->getAlpha(), first->getX(), second->getY()};
        nothing.out = out;
        if (out) layer->clearText({nothing});
        else layer->showTweens({nothing}, true);
        EXPECT_EQ(scene.tweens().size(), 2u);  // one per character
        auto done = [&] { return out ? layer->outTweensDone() : layer->inTweensDone(); };
        scene.tweens().update(1000);
        // The second character starts 10 ms later: it runs until 1110.
        scene.tweens().update(1105);
        EXPECT_FALSE(done());
        EXPECT_EQ((std::tuple<float, float, float>{first->getAlpha(), first->getX(), second->getY()}), before);
        scene.tweens().update(1111);
        EXPECT_TRUE(done());
        EXPECT_EQ((std::tuple<float, float, float>{first->getAlpha(), first->getX(), second->getY()}), before);
    }
    layer->setScene(nullptr);
}

TEST(TextLayerDrawing, CharactersDrawTheirGlyphBoxes)
{
    CSoftwareRenderer renderer;
    ASSERT_FALSE(renderer.initSize(16, 10));
    renderer.fill(0xFF000000);
    CFontCache cache;
    auto fonts = std::make_shared<CFontRenderer>(cache, std::vector<std::shared_ptr<CFont>>{std::make_shared<CBoxFont>()});
    CTextLayer layer(fonts, &renderer);
    CFontProperty& p = layer.property();
    p.face = p.rubyface = "box drawing face";
    p.size = 4;  // "a" is a 2 x 4 box
    p.rubysize = 0;
    p.left = 3;
    p.top = 2;
    p.color = 0x00FF00;
    layer.addText("a b");
    layer.update(CMatrix2D(), 1);
    layer.draw(CMatrix2D(), 1);
    auto at = [&](int x, int y) {
        const uint8_t* px = renderer.getRow(y) + 4 * x;
        return uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
    };
    // An opaque glyph pixel over black in the renderer's arithmetic:
    // d += (s - d) * sA >> 8.
    const uint32_t green = uint32_t((255 - 0) * 255 >> 8) << 8;
    // "a" covers x 3..4, the space 5..6 draws nothing, "b" covers 7..8; rows 2..5.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = y >= 2 && y <= 5 && ((x >= 3 && x <= 4) || (x >= 7 && x <= 8));
            EXPECT_EQ(at(x, y), inside ? green : 0u) << x << ", " << y;
        }
    // Turned text draws through the glyph's image layer: a half turn of the
    // whole text about the middle of "a b" (x 3..8, rows 2..5) maps the
    // boxes onto themselves mirrored: "b" lands on 3..4, "a" on 7..8.
    renderer.fill(0xFF000000);
    layer.property().anchorcenter = 0;
    layer.property().entireanchorx = 3;
    layer.property().entireanchory = 2;
    layer.finishTweensAndRelayout();
    for (const auto& b : layer.lines()[0]->blocks) b->setRotate(180);
    layer.update(CMatrix2D(), 1);
    layer.draw(CMatrix2D(), 1);
    EXPECT_NE(at(3, 3), 0u);
    EXPECT_NE(at(8, 3), 0u);
    EXPECT_EQ(at(5, 3), 0u);
    EXPECT_EQ(at(1, 3), 0u);
}

}  // namespace
}  // namespace quorvel
