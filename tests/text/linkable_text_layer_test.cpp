// CLinkableTextLayer: which characters join a link and the boxes they get,
// the pointer lighting a link across a line break, the pulse rising and
// falling on the scene's tweens, clicks making the page's links inert, and
// the boxes drawn additively over the glyphs. The face draws full boxes of
// known widths (glyph_fixtures.h), so every place follows from the layout.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "layer/layer_event.h"
#include "layer/tween_registry.h"
#include "render/software_renderer.h"
#include "text/font_cache.h"
#include "text/glyph_fixtures.h"
#include "text/linkable_text_layer.h"

namespace quorvel {
namespace {

using CLinkChar = CLinkableTextLayer::CLinkableOneChar;

class LinkableTextLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(renderer.initSize(64, 48));
        fonts = std::make_shared<CFontRenderer>(cache,
                                                std::vector<std::shared_ptr<CFont>>{std::make_shared<test::CBoxFont>()});
        layer = std::make_shared<CLinkableTextLayer>(fonts, &renderer);
        layer->setCharset(CFontRenderer::kUtf8);
        layer->setScene(&scene);
        CFontProperty& p = layer->property();
        p.face = p.rubyface = "link test face";
        // A line of 4 + 10 pixels; four full-width characters of 10 to a line.
        p.size = 10;
        p.rubysize = 4;
        p.width = 40;
        p.height = 48;
        p.left = 2;
        p.top = 3;
    }

    // One update pass with the pointer on game pixel (x, y).
    void Frame(float x, float y, bool click = false)
    {
        CPointerState pointer;
        pointer.game = CPointF(x, y);
        pointer.click = click;
        context.setPointer(pointer);
        CLayerEventContext::CScope scope(scene, context);
        layer->update(CMatrix2D(), 1);
    }
    void Tick(uint32_t now) { scene.tweens().update(now); }

    // The character of line l, block b (its first body character, or ruby k).
    std::shared_ptr<CLinkChar> Char(size_t l, size_t b, int ruby = -1)
    {
        const auto& block = layer->lines().at(l)->blocks.at(b);
        return std::dynamic_pointer_cast<CLinkChar>(ruby < 0 ? block->chars.at(0) : block->rubyChars.at(size_t(ruby)));
    }
    // The link's characters, in its order.
    static std::vector<CLinkChar*> Members(const CLinkableTextLayer::COneLink& link)
    {
        std::vector<CLinkChar*> out;
        for (const auto& weak : link.chars) out.push_back(weak.lock().get());
        return out;
    }
    static float BoxAlpha(const CLinkChar& c) { return c.box ? c.box->getAlpha() : -1; }

    CSoftwareRenderer renderer;
    CScene scene{&renderer};
    CFontCache cache;
    std::shared_ptr<CFontRenderer> fonts;
    CLayerEventContext context;
    std::shared_ptr<CLinkableTextLayer> layer;
};

TEST_F(LinkableTextLayerTest, CharactersMadeInALinkGetBoxesOverTheirRows)
{
    CFontProperty& p = layer->property();
    p.spacetop = 1;
    p.spacemiddle = 2;
    p.spacebottom = 3;
    p.kerning = 1;
    p.rubykerning = 0.5f;
    layer->addText("x");
    layer->beginLink({});
    layer->addUnit("漢", "かん");
    layer->endLink();
    layer->addText("y");

    ASSERT_EQ(layer->links().size(), 1u);
    // The body first, then the ruby of the block.
    EXPECT_EQ(Members(*layer->links()[0]),
              (std::vector<CLinkChar*>{Char(0, 1).get(), Char(0, 1, 0).get(), Char(0, 1, 1).get()}));
    EXPECT_EQ(Char(0, 0)->box, nullptr) << "made before the link";
    EXPECT_EQ(Char(0, 2)->box, nullptr) << "made after it";

    struct Expected {
        std::shared_ptr<CLinkChar> c;
        int width, height;
        float top;
    };
    // Body: advance 10 + 1 by size + spacemiddle + spacebottom, from the gap
    // above the body. Ruby: advance 4 + 0.5 rounded up by rubysize +
    // spacetop, from the top of the ruby row.
    const Expected cases[] = {{Char(0, 1), 11, 15, -2}, {Char(0, 1, 0), 5, 5, -1}, {Char(0, 1, 1), 5, 5, -1}};
    for (const Expected& e : cases) {
        ASSERT_NE(e.c->box, nullptr);
        const auto surface = e.c->box->getSurface();
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->getWidth(), e.width);
        EXPECT_EQ(surface->getHeight(), e.height);
        EXPECT_EQ(surface->getFormat(), ISurface::PIXEL_32_ALPHA);
        EXPECT_EQ(surface->getPixel(CPoint(e.width - 1, e.height - 1)), 0xFFFFFFFF) << "opaque white";
        EXPECT_FLOAT_EQ(e.c->box->getY(), e.top);
        EXPECT_FLOAT_EQ(e.c->box->getAlpha(), 0);
        EXPECT_EQ(e.c->box->getLayerMode(), 1) << "additive";
    }
}

TEST_F(LinkableTextLayerTest, ALinkLightsUpOnBothLinesAndMovingWithinItKeepsThePulse)
{
    layer->addText("ああ");
    layer->beginLink({});
    layer->addText("いいいい");
    layer->endLink();
    layer->layout();
    ASSERT_EQ(layer->lines().size(), 2u);
    const auto first = Char(0, 2), last = Char(1, 1);
    // The body row of line 0 is y 3 + 4 .. 3 + 14, of line 1 fourteen lower.
    Frame(1, 1);
    EXPECT_EQ(scene.tweens().size(), 0u);
    Frame(2 + 25, 3 + 8);
    const std::vector<CLinkChar*> members = Members(*layer->links()[0]);
    ASSERT_EQ(members.size(), 4u);
    std::vector<int> pulses;
    for (CLinkChar* c : members) {
        EXPECT_NE(c->pulseTween, CLinkChar::kNoTween);
        pulses.push_back(c->pulseTween);
    }
    EXPECT_TRUE(layer->links()[0]->hovered);
    EXPECT_EQ(Char(0, 0)->pulseTween, CLinkChar::kNoTween) << "not in the link";

    // Onto the second line of the link: nothing starts again.
    Frame(2 + 15, 3 + 14 + 8);
    for (size_t i = 0; i < members.size(); ++i) EXPECT_EQ(members[i]->pulseTween, pulses[i]);
    EXPECT_TRUE(last->over);
    EXPECT_FALSE(first->over);

    Tick(1000);
    Tick(1250);
    for (CLinkChar* c : members) EXPECT_FLOAT_EQ(BoxAlpha(*c), 0.25f) << "all together";
    EXPECT_FLOAT_EQ(BoxAlpha(*Char(0, 0)), -1) << "no box";

    // Off the text: the link is no longer hovered; its pulse runs out.
    Frame(60, 45);
    EXPECT_FALSE(layer->links()[0]->hovered);
    Tick(1500);
    Tick(2000);
    EXPECT_EQ(scene.tweens().size(), 0u);
    for (CLinkChar* c : members) EXPECT_FLOAT_EQ(BoxAlpha(*c), 0);
}

TEST_F(LinkableTextLayerTest, ALeftLinkFinishesItsPulseAtZero)
{
    // Leaving while the boxes brighten lets them rise to 0.5 and fall back;
    // leaving while they dim lets them finish dimming.
    struct Case {
        const char* what;
        uint32_t leaveAt;
        std::vector<std::pair<uint32_t, float>> after;  // time, opacity
        uint32_t endsAt;
    };
    const Case cases[] = {
        {"rising", 1200, {{1400, 0.4f}, {1500, 0.5f}, {1750, 0.25f}}, 2000},
        {"falling", 1600, {{1750, 0.25f}, {1900, 0.1f}}, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layer->clearTextNow();
        layer->beginLink({});
        layer->addText("あ");
        layer->layout();
        const auto box = Char(0, 0);
        Frame(60, 45);
        Frame(2 + 5, 3 + 8);
        // The pulse starts counting at its first tween update.
        Tick(1000);
        for (uint32_t t = 1100; t <= c.leaveAt; t += 100) Tick(t);
        Frame(60, 45);
        for (const auto& [time, opacity] : c.after) {
            Tick(time);
            EXPECT_NEAR(BoxAlpha(*box), opacity, 1e-6) << time;
        }
        Tick(c.endsAt);
        EXPECT_FLOAT_EQ(BoxAlpha(*box), 0);
        EXPECT_EQ(scene.tweens().size(), 0u) << "the pulse ended";
    }
}

TEST_F(LinkableTextLayerTest, AClickRunsTheActionAndMakesEveryLinkInertUntilEnabled)
{
    int first = 0, second = 0;
    layer->beginLink([&] { ++first; });
    layer->addText("あ");
    layer->beginLink([&] { ++second; });  // closes the first
    layer->addText("い");
    layer->endLink();
    layer->layout();
    const float y = 3 + 8;

    Frame(2 + 5, y);
    Frame(2 + 5, y, true);
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(layer->links()[0]->hovered);
    EXPECT_FLOAT_EQ(BoxAlpha(*Char(0, 0)), 0) << "dark at once";
    EXPECT_EQ(scene.tweens().size(), 0u);

    // The other link neither lights up nor answers a click.
    Frame(2 + 15, y);
    Frame(2 + 15, y, true);
    Frame(60, 45);
    Frame(2 + 15, y);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(layer->links()[1]->hovered);
    EXPECT_EQ(scene.tweens().size(), 0u);

    // Enabled again under a resting pointer: nothing until it comes onto a
    // link anew.
    layer->enableLinks();
    Frame(2 + 15, y);
    EXPECT_FALSE(layer->links()[1]->hovered);
    Frame(60, 45);
    Frame(2 + 15, y);
    EXPECT_TRUE(layer->links()[1]->hovered);
    Frame(2 + 15, y, true);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 1);
}

TEST_F(LinkableTextLayerTest, AnActionMayClearThePageItsLinkIsOn)
{
    int clicked = 0;
    layer->beginLink([&] {
        ++clicked;
        layer->clearTextNow();
    });
    layer->addText("あい");
    layer->beginLink([&] { ++clicked; });
    layer->addText("う");
    layer->layout();
    Frame(2 + 5, 3 + 8);
    Frame(2 + 5, 3 + 8, true);
    EXPECT_EQ(clicked, 1);
    EXPECT_TRUE(layer->links().empty());
    EXPECT_EQ(layer->charCount(), 0);
    Frame(2 + 25, 3 + 8, true);
    EXPECT_EQ(clicked, 1);
}

TEST_F(LinkableTextLayerTest, ALayoutEndsAnOpenLink)
{
    layer->beginLink({});
    layer->addText("い");
    layer->layout();
    EXPECT_FALSE(layer->linkOpen());
    layer->addText("う");
    EXPECT_EQ(layer->links()[0]->chars.size(), 1u);
    EXPECT_EQ(Char(0, 1)->box, nullptr);
}

TEST_F(LinkableTextLayerTest, ClearingThePageDropsItsLinksAndEndsTheirPulses)
{
    layer->beginLink({});
    layer->addText("いう");
    layer->layout();
    Frame(60, 45);
    Frame(2 + 5, 3 + 8);
    EXPECT_EQ(scene.tweens().size(), 2u);
    CTextLayer::CTweenInfo out;
    out.out = true;
    out.target = CTextLayer::CTweenInfo::kAlpha;
    out.diff = -1;
    out.time = 100;
    const auto leaving = Char(0, 0);
    layer->clearText({out});
    EXPECT_TRUE(layer->links().empty());
    EXPECT_FALSE(layer->linkOpen());
    EXPECT_EQ(scene.tweens().size(), 2u) << "only the out tweens run";
    EXPECT_FLOAT_EQ(BoxAlpha(*leaving), 0);
    // The old text is still updated while it fades; it does not answer.
    Frame(2 + 5, 3 + 8, true);
    EXPECT_FALSE(leaving->clicked);
    EXPECT_FALSE(leaving->over);
}

TEST_F(LinkableTextLayerTest, TextThatDoesNotFitNeverJoinsTheLink)
{
    layer->property().height = 14;  // one line
    layer->beginLink({});
    EXPECT_EQ(layer->addUnit("いいいいい", ""), -1) << "wider than a line";
    EXPECT_EQ(layer->addText("ういいいい"), -2) << "the fifth overflows";
    ASSERT_EQ(layer->links().size(), 1u);
    EXPECT_EQ(layer->links()[0]->chars.size(), 4u);
}

TEST_F(LinkableTextLayerTest, WithoutALinkOrARendererCharactersHaveNoBox)
{
    CTextLayer& base = *layer;
    base.addText("い");
    EXPECT_NE(Char(0, 0), nullptr) << "a linkable character all the same";
    EXPECT_EQ(Char(0, 0)->box, nullptr);

    CLinkableTextLayer bare(fonts);
    bare.beginLink({});
    bare.addText("い");
    bare.endLink();
    bare.disableLinks();
    bare.enableLinks();
    // No renderer, so nothing to draw the box with.
    for (const auto& weak : bare.links().at(0)->chars) EXPECT_EQ(weak.lock()->box, nullptr);
}

TEST(LinkableTextLayerDrawing, BoxesAddWhiteOverTheirGlyphsAtThePulse)
{
    CSoftwareRenderer renderer;
    ASSERT_FALSE(renderer.initSize(24, 12));
    CScene scene(&renderer);
    CFontCache cache;
    auto fonts =
        std::make_shared<CFontRenderer>(cache, std::vector<std::shared_ptr<CFont>>{std::make_shared<test::CBoxFont>()});
    CLinkableTextLayer layer(fonts, &renderer);
    layer.setScene(&scene);
    CFontProperty& p = layer.property();
    p.face = p.rubyface = "link drawing face";
    p.size = 4;  // "a" is a 2 x 4 box
    p.rubysize = 0;
    p.spacemiddle = 1;
    p.spacebottom = 2;
    p.left = 3;
    p.top = 2;
    p.color = 0x204080;
    layer.addText("a");
    layer.beginLink({});
    layer.addText("b c");
    layer.endLink();
    layer.layout();

    // Pointer on "b" (x 5..6, rows 3..6 with spacemiddle above), then the
    // pulse a quarter of the way: opacity 0.25.
    CLayerEventContext context;
    CLayerEventContext::CScope scope(scene, context);
    layer.update(CMatrix2D(), 1);  // new boxes take the pointer as they find it
    CPointerState pointer;
    pointer.game = CPointF(5, 4);
    context.setPointer(pointer);
    layer.update(CMatrix2D(), 1);
    scene.tweens().update(1000);
    scene.tweens().update(1250);
    renderer.fill(0xFF000000);
    layer.draw(CMatrix2D(), 1);

    auto at = [&](int x, int y) {
        const uint8_t* px = renderer.getRow(y) + 4 * x;
        return uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
    };
    // An opaque glyph pixel: d += (s - d) * 255 >> 8; then the box adds
    // min(255, d + (255 * (a * 255 >> 8) >> 8)) with a the opacity byte.
    const int a = static_cast<int>(std::floor(0.25f * 255.0f + 0.5f));
    const int lift = 255 * (a * 255 >> 8) >> 8;
    auto glyph = [](uint32_t colour) {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) out |= uint32_t((int((colour >> (8 * c)) & 0xFF) * 255) >> 8) << (8 * c);
        return out;
    };
    auto lifted = [&](uint32_t d) {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) out |= uint32_t(std::min(255, int((d >> (8 * c)) & 0xFF) + lift)) << (8 * c);
        return out;
    };
    const uint32_t text = glyph(0x204080);
    // Cells from x 3: "a" 3..4, "b" 5..6, " " 7..8, "c" 9..10. Glyphs on
    // rows 3..6 (top 2 + spacemiddle 1); boxes from row 2 for 1 + 4 + 2 rows.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool glyphed = y >= 3 && y <= 6 && ((x >= 3 && x <= 6) || (x >= 9 && x <= 10));
            const bool boxed = y >= 2 && y <= 8 && x >= 5 && x <= 10;
            const uint32_t base = glyphed ? text : 0;
            EXPECT_EQ(at(x, y), boxed ? lifted(base) : base) << x << ", " << y;
        }
}

}  // namespace
}  // namespace quorvel
