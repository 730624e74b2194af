// CQuorvelLayer: the layer property applier, collecting layers by path, the
// pixel filters on tiny images, lyedit's private copy, drag suspension.
#include <gtest/gtest.h>

#include <cmath>

#include "layer/quorvel_layer.h"
#include "layer_fakes.h"

namespace quorvel {
namespace {

using test::FakeImageLayer;
using test::FakeRenderer;
using test::Log;
using test::MakeSurface;

// Wraps the parameters in a block named "lyprop", which is the tag shape applyProperties and
// setProperties take in the property tests.
CScriptBlock Tag(CScriptBlock::Params params)
{
    return CScriptBlock("lyprop", std::move(params));
}

// Members are built in declaration order: the renderer takes the log, the scene takes the renderer
// and the root takes the scene, so reordering them would hand over pointers to unbuilt members.
struct Layers {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    FakeRenderer renderer{log};
    CScene scene{&renderer};
    std::shared_ptr<CQuorvelLayer> root = std::make_shared<CQuorvelLayer>(CLayerSet::kGroup, &scene);

    // Builds an image-wrapper layer around a fake image layer with a 2x2 default surface; callers
    // pass nullptr or an empty surface to reach the editPixels error paths.
    std::shared_ptr<CQuorvelLayer> image(const std::string& name, std::shared_ptr<ISurface> surface = MakeSurface(2, 2))
    {
        auto layer = std::make_shared<FakeImageLayer>(name, log, &renderer);
        layer->surface = std::move(surface);
        return std::make_shared<CQuorvelLayer>(CLayerSet::kImageWrapper, &scene, layer);
    }
};

// ---- properties ----

TEST(LayerProperties, EachParameterInItsUnit)
{
    using Check = bool (*)(const IDisplayObject&);
    // Units, by case: alpha 51 gives 51/255 = 0.2, scales are percents (50 gives 0.5), rotate 370
    // wraps to 10, and clip needs exactly four numbers, so three or a trailing comma leave it
    // empty. "false" is not "0", so visible stays true, and an unknown key changes nothing.
    const struct {
        const char *key, *value;
        Check check;
    } cases[] = {
        {"left", "12.5", [](const IDisplayObject& o) { return o.getX() == 12.5f; }},
        {"top", "-3", [](const IDisplayObject& o) { return o.getY() == -3.0f; }},
        {"alpha", "51", [](const IDisplayObject& o) { return o.getAlpha() == 0.2f; }},
        {"anchorx", "8", [](const IDisplayObject& o) { return o.getAnchorX() == 8.0f; }},
        {"anchory", "9", [](const IDisplayObject& o) { return o.getAnchorY() == 9.0f; }},
        {"rotate", "370", [](const IDisplayObject& o) { return o.getRotate() == 10.0f; }},
        {"xscale", "50", [](const IDisplayObject& o) { return o.getXScale() == 0.5f; }},
        {"yscale", "250", [](const IDisplayObject& o) { return o.getYScale() == 2.5f; }},
        {"reversex", "1", [](const IDisplayObject& o) { return o.getReverseX(); }},
        {"reversey", "", [](const IDisplayObject& o) { return o.getReverseY(); }},  // only "0" is false
        {"visible", "0", [](const IDisplayObject& o) { return !o.isVisible(); }},
        {"visible", "false", [](const IDisplayObject& o) { return o.isVisible(); }},
        {"clip", "1,2,30,40", [](const IDisplayObject& o) { return o.getClip() == CRectF(1, 2, 30, 40); }},
        {"clip", "0,0,100", [](const IDisplayObject& o) { return o.getClip().isEmpty(); }},
        {"clip", "0,0,100,100,", [](const IDisplayObject& o) { return o.getClip().isEmpty(); }},
        {"layermode", "add", [](const IDisplayObject& o) { return o.getLayerMode() == 1; }},
        {"layermode", "multiply", [](const IDisplayObject& o) { return o.getLayerMode() == 2; }},
        {"layermode", "screen", [](const IDisplayObject& o) { return o.getLayerMode() == 4; }},
        {"layermode", "overlay", [](const IDisplayObject& o) { return o.getLayerMode() == 1; }},  // unchanged
        {"layermode", "normal", [](const IDisplayObject& o) { return o.getLayerMode() == 0; }},
        {"unknown", "5", [](const IDisplayObject& o) { return o.getX() == 0 && o.getAlpha() == 1; }},
    };
    for (const auto& c : cases) {
        CDisplayObject o;
        // Mode 1 is preset so that "overlay" can be seen to leave the mode unchanged, while
        // "normal" resets it to 0.
        o.setLayerMode(1);
        CQuorvelLayer::applyProperties(o, Tag({{c.key, c.value}}));
        // All cases share one assertion, so the streamed key and value name the case that failed.
        EXPECT_TRUE(c.check(o)) << c.key << "=" << c.value;
    }
}

TEST(LayerProperties, SeveralAtOnceAndOthersLeftAlone)
{
    CDisplayObject o;
    // The anchor is set beforehand and xscale is never passed, so both must keep their values;
    // yscale 0 shows that zero is applied, not skipped.
    o.setAnchorX(6);
    CQuorvelLayer::applyProperties(o, Tag({{"yscale", "0"}, {"rotate", "-90"}, {"left", "4"}}));
    EXPECT_EQ(o.getRotate(), -90.0f);
    EXPECT_EQ(o.getYScale(), 0.0f);
    EXPECT_EQ(o.getX(), 4.0f);
    EXPECT_EQ(o.getAnchorX(), 6.0f);
    EXPECT_EQ(o.getXScale(), 1.0f);
}

TEST(LayerProperties, GoToTheBackObjectUntilCommit)
{
    Layers l;
    auto a = l.image("a");
    l.root->setLayer("a", a);
    l.root->commit();
    // On a committed layer, properties go to the back object only; getX stays 0 until the root's
    // next commit brings the back values to the front.
    a->setProperties(Tag({{"left", "30"}, {"alpha", "0"}}));
    EXPECT_EQ(a->getX(), 0);
    EXPECT_EQ(a->getBackObject()->getX(), 30);
    l.root->commit();
    EXPECT_EQ(a->getX(), 30);
    EXPECT_EQ(a->getAlpha(), 0);
}

// ---- tree ----

TEST(QuorvelLayer, IntermediateGroupsAreQuorvelLayers)
{
    Layers l;
    // Setting a dotted path creates the groups a and a.b on the way, as CQuorvelLayer groups with
    // base opacity 1.
    l.root->setLayer("a.b.c", l.image("c"));
    auto b = l.root->findQuorvelLayer("a.b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getKind(), CLayerSet::kGroup);
    EXPECT_EQ(b->getBaseOpacity(), 1.0f);
}

TEST(QuorvelLayer, CloneCarriesBaseOpacityAndCreatingTagOnlyWithProperties)
{
    Layers l;
    auto a = l.image("a");
    a->setBaseOpacity(0.5f);
    a->setCreatingTag(std::make_shared<CScriptBlock>("lyc"));
    a->setX(9);
    // clone(true) carries the kind, base opacity, the same creating-tag pointer and x;
    // clone(false) leaves base opacity at 1, no tag and x at 0.
    auto full = std::dynamic_pointer_cast<CQuorvelLayer>(a->clone(true));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->getKind(), CLayerSet::kImageWrapper);
    EXPECT_EQ(full->getBaseOpacity(), 0.5f);
    EXPECT_EQ(full->getCreatingTag(), a->getCreatingTag());
    EXPECT_EQ(full->getX(), 9);
    auto bare = std::dynamic_pointer_cast<CQuorvelLayer>(a->clone(false));
    EXPECT_EQ(bare->getBaseOpacity(), 1.0f);
    EXPECT_EQ(bare->getCreatingTag(), nullptr);
    EXPECT_EQ(bare->getX(), 0);
}

TEST(QuorvelLayer, CollectLayersGivesFullDottedPaths)
{
    Layers l;
    l.root->setLayer("a.b", l.image("b"));
    l.root->setLayer("a.c.d", l.image("d"));
    l.root->setLayer("e", l.image("e"));

    // collectLayers adds the named layer and everything below it, keyed by full dotted path; the
    // map iterates in key order, so a, a.b, a.c, a.c.d.
    CQuorvelLayer::LayerMap below;
    l.root->collectLayers("a", below);
    std::vector<std::string> keys;
    for (const auto& [key, layer] : below) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "a.b", "a.c", "a.c.d"}));
    EXPECT_EQ(below["a.c.d"], l.root->findLayer("a.c.d"));

    CQuorvelLayer::LayerMap all;
    // An empty path starts at the root; the third argument is prefixed to each key, so all five
    // layers appear as "!a" through "!e".
    l.root->collectLayers("", all, "!");
    EXPECT_EQ(all.size(), 5u);
    EXPECT_TRUE(all.count("!e"));
    EXPECT_TRUE(all.count("!a.c.d"));

    CQuorvelLayer::LayerMap none;
    // A path below an image layer ("e.x") or an unknown name ("zz") adds nothing and does not
    // fail.
    l.root->collectLayers("e.x", none);
    l.root->collectLayers("zz", none);
    EXPECT_TRUE(none.empty());
}

TEST(QuorvelLayer, CollectAllLayersSeesBothPagesOnce)
{
    Layers l;
    l.root->setLayer("a", l.image("a"));
    l.root->setLayer("g.b", l.image("b"));
    l.root->commit();
    // After this, a is only on the front page and c only on the back page; collectAllLayers walks
    // both pages and counts each layer once, giving four.
    l.root->setLayer("a", nullptr);   // still shown until the commit
    l.root->setLayer("c", l.image("c"));
    std::vector<std::shared_ptr<CQuorvelLayer>> all;
    l.root->collectAllLayers(all);
    EXPECT_EQ(all.size(), 4u);  // a, g, g.b, c
}

TEST(QuorvelLayer, DragSuspensionRestoresOnlyWhatWasOn)
{
    Layers l;
    auto drag = l.image("drag");
    auto still = l.image("still");
    drag->setDraggable(true);
    // The back object is kept to check that suspension reaches both pages.
    auto back = std::dynamic_pointer_cast<ILayer>(drag->editBackObject());
    // Two suspends are undone by one resume. still was never draggable, so resuming it leaves it
    // off: only a drag that was on is restored.
    drag->suspendDrag(true);
    drag->suspendDrag(true);
    still->suspendDrag(true);
    EXPECT_FALSE(drag->isDraggable());
    EXPECT_FALSE(back->isDraggable());
    drag->suspendDrag(false);
    still->suspendDrag(false);
    EXPECT_TRUE(drag->isDraggable());
    EXPECT_TRUE(back->isDraggable());
    EXPECT_FALSE(still->isDraggable());
}

TEST(QuorvelLayer, TweensAreRecordedUntilFinished)
{
    Layers l;
    auto a = l.image("a");
    // Tweens are kept as a set of ids, so adding 3 twice records it once; finishTweens empties the
    // set.
    a->addTween(3);
    a->addTween(7);
    a->addTween(3);
    EXPECT_EQ(a->getTweens(), (std::set<int>{3, 7}));
    a->finishTweens();
    EXPECT_TRUE(a->getTweens().empty());
}

// ---- filters ----

struct Px {
    // The field order b, g, r, a matches the byte order that Pixels writes and Read reads.
    uint8_t b, g, r, a;
    bool operator==(const Px&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Px& p)
{
    return os << "(b" << int(p.b) << " g" << int(p.g) << " r" << int(p.r) << " a" << int(p.a) << ")";
}

// Makes a one-row surface with one pixel per entry; PIXEL_32 can be passed for a frame without
// alpha.
std::shared_ptr<CSurface> Pixels(std::vector<Px> pixels, int32_t format = ISurface::PIXEL_32_ALPHA)
{
    auto s = MakeSurface(static_cast<int32_t>(pixels.size()), 1, format);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Each pixel takes four bytes in both 32-bit formats, so pixel i starts at byte 4*i.
        uint8_t* p = s->getRow(0) + 4 * i;
        p[0] = pixels[i].b, p[1] = pixels[i].g, p[2] = pixels[i].r, p[3] = pixels[i].a;
    }
    return s;
}

// Steps four bytes per pixel, so it only reads 32-bit surfaces.
std::vector<Px> Read(ISurface& s)
{
    std::vector<Px> out;
    for (int32_t y = 0; y < s.getHeight(); ++y) {
        const uint8_t* p = s.getRow(y);
        for (int32_t x = 0; x < s.getWidth(); ++x, p += 4) out.push_back({p[0], p[1], p[2], p[3]});
    }
    return out;
}

// The alphas 40 and 255 let each case show that the filters keep alpha.
const std::vector<Px> kSample = {{10, 20, 30, 40}, {200, 100, 50, 255}};

TEST(PixelFilters, ByteFormulas)
{
    // Luma of the samples: 30*0.298912 + 20*0.586611 + 10*0.114478 = 21.84..
    // and 50*0.298912 + 100*0.586611 + 200*0.114478 = 96.50..
    const struct {
        CScriptBlock::Params params;
        // Negative is 255 - v per colour (10 gives 245). Add clamps at 255, as the red of FF0000
        // shows. Multiply is v * factor >> 8. Emboss and an empty tag leave the pixels as they
        // were.
        std::vector<Px> expected;
    } cases[] = {
        {{{"mode", "negative"}}, {{245, 235, 225, 40}, {55, 155, 205, 255}}},
        {{{"mode", "gray"}}, {{21, 21, 21, 40}, {96, 96, 96, 255}}},
        // red = trunc(v*240) >> 8, green v*200, blue v*145
        {{{"mode", "sepia"}}, {{3167 >> 8, 4368 >> 8, 5242 >> 8, 40}, {13992 >> 8, 19300 >> 8, 23160 >> 8, 255}}},
        {{{"mode", "add"}, {"color", "10203040"}}, {{74, 68, 62, 56}, {255, 148, 82, 255}}},
        {{{"mode", "add"}, {"color", "FF0000"}}, {{10, 20, 255, 40}, {200, 100, 255, 255}}},
        {{{"mode", "multiply"}, {"color", "804020"}}, {{10 * 32 >> 8, 20 * 64 >> 8, 30 * 128 >> 8, 40},
                                                       {200 * 32 >> 8, 100 * 64 >> 8, 50 * 128 >> 8, 255}}},
        {{{"mode", "emboss"}}, kSample},
        {{}, kSample},
    };
    for (const auto& c : cases) {
        auto s = Pixels(kSample);
        // applyFilter edits the surface in place and returns "" on success or an error message
        // otherwise.
        EXPECT_EQ(CQuorvelLayer::applyFilter(*s, CScriptBlock("lyedit", c.params)), "");
        // The first parameter's value names the case that failed.
        EXPECT_EQ(Read(*s), c.expected) << (c.params.empty() ? "" : c.params.begin()->second);
    }
}

TEST(PixelFilters, GrayIsTruncatedInSinglePrecision)
{
    // 255 * (0.298912 + 0.586611 + 0.114478) is 255.0003: still 255, no wrap.
    auto s = Pixels({{255, 255, 255, 7}});
    // The luma weights add up to a little over 1, so white gives 255.0003; truncating it keeps 255
    // instead of wrapping to 0.
    CQuorvelLayer::applyFilter(*s, CScriptBlock("lyedit", {{"mode", "gray"}}));
    EXPECT_EQ(Read(*s)[0], (Px{255, 255, 255, 7}));
}

TEST(PixelFilters, OneBytePerPixelImagesAreLeftAlone)
{
    // Negative would change 0x10, so an unchanged pixel together with a "" result shows that 8-bit
    // surfaces are skipped without an error.
    auto s = MakeSurface(2, 1, ISurface::PIXEL_8, 0x10);
    EXPECT_EQ(CQuorvelLayer::applyFilter(*s, CScriptBlock("lyedit", {{"mode", "negative"}})), "");
    EXPECT_EQ(s->getPixel(CPoint(0, 0)), 0x10);
}

// Serves named images and records blends; the default blend is the kernel.
struct FakeContext : IFilterContext {
    std::map<std::string, std::shared_ptr<ISurface>> files;
    int loads = 0, releases = 0;
    bool record = true;
    std::vector<std::string> blends;

    // Only a known name counts as a load; a missing one returns nullptr without counting.
    std::shared_ptr<ISurface> loadImage(const std::string& name) override
    {
        auto it = files.find(name);
        if (it == files.end()) return nullptr;
        ++loads;
        return it->second;
    }
    void releaseImage(const std::shared_ptr<ISurface>&) override { ++releases; }
    void blendNormal(ISurface& target, int32_t x, int32_t y, ISurface& source, const CRect& r) override
    {
        // With recording off, the base class kernel mixes real pixels.
        if (!record) return IFilterContext::blendNormal(target, x, y, source, r);
        blends.push_back("at " + std::to_string(x) + "," + std::to_string(y) + " from " + std::to_string(r.getLeft()) +
                         "," + std::to_string(r.getTop()) + " size " + std::to_string(r.getWidth()) + "x" +
                         std::to_string(r.getHeight()));
    }
};

// left and top are strings, so offsets too large for an int can be passed.
CScriptBlock BlendTag(const std::string& file, const std::string& left, const std::string& top)
{
    return CScriptBlock("lyedit", {{"mode", "blend"}, {"file", file}, {"left", left}, {"top", top}});
}

TEST(PixelFilters, BlendCutsTheImageToTheTarget)
{
    FakeContext context;
    // A 3x3 image on a 4x4 target. At (2,-1) the top row is cut off and the right column
    // overflows, giving 2x2 from source (0,1) drawn at (2,0). At (-2,3) only source (2,0) lands,
    // at (0,3).
    context.files["over.png"] = MakeSurface(3, 3);
    const struct {
        const char *left, *top;
        const char* expected;  // empty: no overlap
    } cases[] = {
        {"0", "0", "at 0,0 from 0,0 size 3x3"},
        {"2", "-1", "at 2,0 from 0,1 size 2x2"},
        {"-2", "3", "at 0,3 from 2,0 size 1x1"},
        {"4", "0", ""},
        {"0", "-3", ""},
        {"99999999999", "0", ""},  // clamped, not wrapped
    };
    for (const auto& c : cases) {
        context.blends.clear();
        auto target = MakeSurface(4, 4);
        EXPECT_EQ(CQuorvelLayer::applyFilter(*target, BlendTag("over.png", c.left, c.top), &context), "");
        // An empty expectation means blendNormal was never called, as for (4,0), (0,-3) and a huge
        // left offset that is clamped rather than wrapped.
        if (*c.expected) EXPECT_EQ(context.blends, (std::vector<std::string>{c.expected})) << c.left << "," << c.top;
        else EXPECT_TRUE(context.blends.empty()) << c.left << "," << c.top;
    }
    // Each loaded image is released, even when nothing overlapped.
    EXPECT_EQ(context.loads, context.releases);
}

TEST(PixelFilters, BlendMixesWithTheNormalKernel)
{
    FakeContext context;
    context.record = false;
    context.files["over.png"] = Pixels({{200, 0, 50, 128}});
    auto target = Pixels({{100, 100, 100, 0}, {100, 100, 100, 0}}, ISurface::PIXEL_32);
    EXPECT_EQ(CQuorvelLayer::applyFilter(*target, BlendTag("over.png", "1", "0"), &context), "");
    // Onto a frame without alpha: d += (s - d) * sA >> 8, shifts rounding down.
    const std::vector<Px> pixels = Read(*target);
    // At left 1 only the second pixel is touched. b: 100 + (100*128 >> 8) = 150. g: 100 + (-12800
    // >> 8) = 50. r: 100 + (-6400 >> 8) = 75.
    EXPECT_EQ(pixels[0], (Px{100, 100, 100, 0}));
    EXPECT_EQ(pixels[1].b, 100 + (100 * 128 >> 8));
    EXPECT_EQ(pixels[1].g, 100 + (-100 * 128 >> 8));
    EXPECT_EQ(pixels[1].r, 100 + (-50 * 128 >> 8));
}

TEST(PixelFilters, BlendErrors)
{
    FakeContext context;
    // An empty CSurface loads but has no pixels, and that gives its own error message.
    context.files["economized.png"] = std::make_shared<CSurface>();  // no reachable pixels
    auto target = Pixels(kSample);
    // An unknown name and a call with no context at all give the same message.
    EXPECT_EQ(CQuorvelLayer::applyFilter(*target, BlendTag("missing.png", "0", "0"), &context),
              "指定されたファイルは見つからないか、非対応形式です。");
    EXPECT_EQ(CQuorvelLayer::applyFilter(*target, BlendTag("x.png", "0", "0")),
              "指定されたファイルは見つからないか、非対応形式です。");
    EXPECT_EQ(CQuorvelLayer::applyFilter(*target, BlendTag("economized.png", "0", "0"), &context),
              "この画像は別のレイヤーに economize=\"1\" で読み込まれているため、使用できません。");
    // Only economized.png was loaded, so one release; the failed calls leave the target's pixels
    // as they were.
    EXPECT_EQ(context.releases, 1);
    EXPECT_EQ(Read(*target), kSample);
}

// ---- lyedit ----

TEST(EditPixels, FiltersAPrivateCopyAndKeepsTheMask)
{
    Layers l;
    // a and b share one surface, so the filter must work on a copy.
    auto shared = Pixels(kSample);
    auto a = l.image("a", shared);
    auto b = l.image("b", shared);
    auto mask = MakeSurface(2, 1, ISurface::PIXEL_8, 0x7F);
    // setMask reports success with false, as the other create and set calls do.
    ASSERT_FALSE(a->setMask(mask));
    l.root->setLayer("a", a);
    l.root->commit();

    // editPixels filters a copy made through the renderer, which creates exactly one surface. The
    // copy goes to the back object with the original format and mask, while the front page and
    // layer b keep the shared original.
    EXPECT_EQ(a->editPixels(CScriptBlock("lyedit", {{"mode", "negative"}})), "");
    auto back = std::dynamic_pointer_cast<ILayer>(a->getBackObject());
    ASSERT_NE(back->getSurface(), shared);
    EXPECT_EQ(Read(*back->getSurface()), (std::vector<Px>{{245, 235, 225, 40}, {55, 155, 205, 255}}));
    EXPECT_EQ(back->getSurface()->getFormat(), shared->getFormat());
    EXPECT_EQ(back->getMask(), mask);
    EXPECT_EQ(Read(*shared), kSample);  // the other layer's image and the cached one
    EXPECT_EQ(b->getSurface(), shared);
    EXPECT_EQ(a->getSurface(), shared);  // the front page until the commit
    EXPECT_EQ(l.renderer.surfacesCreated, 1);
}

TEST(EditPixels, Errors)
{
    Layers l;
    const CScriptBlock gray("lyedit", {{"mode", "gray"}});
    // The root group and a null surface give the same message; an empty surface gives a different
    // one.
    EXPECT_EQ(l.root->editPixels(gray), "このレイヤーにはサーフェイスがありません。");
    EXPECT_EQ(l.image("none", nullptr)->editPixels(gray), "このレイヤーにはサーフェイスがありません。");
    EXPECT_EQ(l.image("hollow", std::make_shared<CSurface>())->editPixels(gray), "このレイヤーはピクセル操作できません。");

    auto image = Pixels(kSample);
    auto a = l.image("a", image);
    FakeContext context;
    // A failed blend leaves the back object on the original surface, with no copy put in its
    // place.
    EXPECT_EQ(a->editPixels(BlendTag("missing.png", "0", "0"), &context),
              "指定されたファイルは見つからないか、非対応形式です。");
    EXPECT_EQ(std::dynamic_pointer_cast<ILayer>(a->getBackObject())->getSurface(), image);
}

}  // namespace
}  // namespace quorvel
