// Transitions on a stage: crossfade and rule frames compared byte for byte
// with the blend and mask formulas worked out here, tiled rules, the commit
// that ends a transition, and screenshots of a letterboxed window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "render/software_renderer.h"
#include "fs/file.h"
#include "render/layer.h"
#include "layer/stage.h"
#include "platform/platform.h"

namespace quorvel {
namespace {

constexpr int32_t kWidth = 8, kHeight = 4;

// The three colour bytes of 0xRRGGBB, blue first as in the frame.
int Channel(uint32_t color, int c) { return static_cast<int>((color >> (8 * c)) & 0xFF); }

uint32_t PerChannel(uint32_t d, uint32_t s, int (*mix)(int d, int s, int k), int k)
{
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) out |= static_cast<uint32_t>(mix(Channel(d, c), Channel(s, c), k)) << (8 * c);
    return out;
}

// A format 1 source at opacity a < 255: d + ((s - d) * a >> 8).
int WithOpacity(int d, int s, int a) { return d + ((s - d) * a >> 8); }
// A format 2 source at full opacity: d + ((s - d) * sA >> 8).
int WithAlpha(int d, int s, int sA) { return d + ((s - d) * sA >> 8); }

// The rule mask of a value m for a threshold and a vague width, from the
// three cases: fully shown up to threshold - vague, hidden from threshold + vague.
int RuleMask(int m, int threshold, int vague)
{
    const int lo = threshold - vague, hi = threshold + vague;
    if (m <= lo) return 255;
    if (m >= hi) return 0;
    return (hi - m) * 256 / (2 * vague);
}

// The alpha a masked format 1 image gets: 255 * (mask + 1) >> 8.
int MaskedAlpha(int mask) { return 255 * (mask + 1) >> 8; }

class TransitionStage : public ::testing::Test {
protected:
    void SetUp() override { Make(0); }

    void Make(platform::WindowHandle window)
    {
        CStage::CSettings settings;
        settings.gameWidth = kWidth;
        settings.gameHeight = kHeight;
        stage = std::make_unique<CStage>(window, settings, std::make_shared<CFileFactory>(),
                                         std::make_unique<CSoftwareRenderer>());
        ASSERT_TRUE(stage->IsUsable());
    }

    // An opaque layer of one colour covering the game, at name on the back page.
    void SetColorLayer(const std::string& name, uint32_t color)
    {
        auto image = stage->Renderer().createSurface();
        ASSERT_FALSE(image->create(kWidth, kHeight, ISurface::PIXEL_32, 0));
        image->fill(0xFF000000 | color);
        auto layer = stage->Renderer().createLayer();
        layer->setSurface(image);
        ASSERT_FALSE(stage->Root()->setLayer(name, stage->NewImageLayer(layer)));
    }

    std::shared_ptr<ISurface> Rule(int32_t width, int32_t height, const std::vector<int>& values)
    {
        auto rule = stage->Renderer().createSurface();
        EXPECT_FALSE(rule->create(width, height, ISurface::PIXEL_8, 0));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) rule->getRow(y)[x] = static_cast<uint8_t>(values[y * width + x]);
        return rule;
    }

    uint32_t Pixel(int32_t x, int32_t y)
    {
        return static_cast<uint32_t>(dynamic_cast<CSoftwareRenderer&>(stage->Renderer()).getPixel(CPoint(x, y))) & 0xFFFFFF;
    }

    std::unique_ptr<CStage> stage;
};

constexpr uint32_t kFront = 0x204060, kBack = 0xE0C0A0, kLater = 0x10F080;

TEST_F(TransitionStage, CrossfadeMixesTheBackPageAtTheTweenedOpacity)
{
    SetColorLayer("bg", kFront);
    stage->Commit();
    SetColorLayer("bg", kBack);
    ASSERT_FALSE(stage->Transition().startFade(kWidth, kHeight));
    EXPECT_EQ(stage->Transition().getState(), CTransition::kFade);

    stage->Compose();
    EXPECT_EQ(Pixel(3, 2), kFront) << "opacity 0 shows only the front page";

    // Midpoint: a = floor(0.5 * 255 + 0.5) = 128.
    stage->Transition().setOpacity(0.5f);
    stage->Compose();
    const uint32_t half = PerChannel(kFront, kBack, WithOpacity, 128);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) ASSERT_EQ(Pixel(x, y), half) << x << "," << y;

    // A change of the back page during the fade shows in the very next frame.
    SetColorLayer("bg", kLater);
    stage->Compose();
    EXPECT_EQ(Pixel(0, 0), PerChannel(kFront, kLater, WithOpacity, 128));

    // The commit ends it: the new page is the front page, exactly.
    stage->Transition().setOpacity(1.0f);
    stage->Commit();
    EXPECT_EQ(stage->Transition().getState(), CTransition::kNone);
    stage->Compose();
    EXPECT_EQ(Pixel(5, 1), kLater);
}

TEST_F(TransitionStage, BackPageIsDrawnOverOpaqueBlack)
{
    SetColorLayer("bg", kFront);
    stage->Commit();
    // The back page loses its only layer: the transition layer shows black.
    ASSERT_FALSE(stage->Root()->setLayer("bg", nullptr));
    ASSERT_FALSE(stage->Transition().startFade(kWidth, kHeight));
    stage->Transition().setOpacity(0.5f);
    stage->Compose();
    EXPECT_EQ(Pixel(2, 2), PerChannel(kFront, 0, WithOpacity, 128));
}

// Rule values across the game; threshold and vague pairs to try them with.
const std::vector<int> kRuleValues = {0,  10,  50,  92,  93,  94,  99,  100,  //
                                      101, 104, 106, 107, 108, 109, 150, 255,  //
                                      0,  255, 127, 128, 96,  97,  98,  103,  //
                                      5,  250, 200, 100, 100, 60,  61,  62};

struct RuleCase {
    int threshold, vague;
};

class RuleFrames : public TransitionStage, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(RuleFrames, EveryPixelFollowsTheMaskFormula)
{
    const RuleCase c = GetParam();
    SetColorLayer("bg", kFront);
    stage->Commit();
    SetColorLayer("bg", kBack);
    ASSERT_FALSE(stage->Transition().startRule(Rule(kWidth, kHeight, kRuleValues), c.vague, kWidth, kHeight));
    EXPECT_EQ(stage->Transition().getThreshold(), -c.vague);
    stage->Transition().setThreshold(c.threshold);
    stage->Compose();
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const int m = kRuleValues[y * kWidth + x];
            const uint32_t expected = PerChannel(kFront, kBack, WithAlpha, MaskedAlpha(RuleMask(m, c.threshold, c.vague)));
            ASSERT_EQ(Pixel(x, y), expected) << "m=" << m << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Thresholds, RuleFrames,
                         ::testing::Values(RuleCase{100, 0}, RuleCase{99, 0}, RuleCase{0, 0}, RuleCase{255, 0},
                                           RuleCase{100, 8}, RuleCase{60, 1}, RuleCase{-8, 8}, RuleCase{263, 8},
                                           RuleCase{128, 40}));

TEST_F(TransitionStage, HardEdgeRevealsARuleValueExactlyWhenTheThresholdReachesIt)
{
    SetColorLayer("bg", kFront);
    stage->Commit();
    SetColorLayer("bg", kBack);
    ASSERT_FALSE(stage->Transition().startRule(Rule(kWidth, kHeight, std::vector<int>(32, 77)), 0, kWidth, kHeight));
    stage->Transition().setThreshold(76);
    stage->Compose();
    EXPECT_EQ(Pixel(0, 0), kFront);
    stage->Transition().setThreshold(77);
    stage->Compose();
    // Fully revealed through a format 2 copy: 255 * 256 >> 8 = 255 alpha.
    EXPECT_EQ(Pixel(0, 0), PerChannel(kFront, kBack, WithAlpha, 255));
}

TEST_F(TransitionStage, ASmallerRuleIsTiledNotStretched)
{
    SetColorLayer("bg", kFront);
    stage->Commit();
    const std::vector<int> small = {10, 20, 30, 40, 50, 60};  // 3 x 2
    ASSERT_FALSE(stage->Transition().startRule(Rule(3, 2, small), 0, kWidth, kHeight));
    const std::shared_ptr<ISurface>& tiled = stage->Transition().getRule();
    ASSERT_EQ(tiled->getWidth(), kWidth);
    ASSERT_EQ(tiled->getHeight(), kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) EXPECT_EQ(tiled->getRow(y)[x], small[(y % 2) * 3 + x % 3]) << x << "," << y;
}

TEST_F(TransitionStage, ARuleOfTheGameSizeIsUsedAsItIs)
{
    auto rule = Rule(kWidth, kHeight, kRuleValues);
    ASSERT_FALSE(stage->Transition().startRule(rule, 3, kWidth, kHeight));
    EXPECT_EQ(stage->Transition().getRule(), rule);
}

TEST_F(TransitionStage, RulesThatAreNotGreyAreRefusedAndChangeNothing)
{
    auto colour = stage->Renderer().createSurface();
    ASSERT_FALSE(colour->create(kWidth, kHeight, ISurface::PIXEL_32, 0));
    EXPECT_TRUE(stage->Transition().startRule(colour, 0, kWidth, kHeight));
    EXPECT_TRUE(stage->Transition().startRule(nullptr, 0, kWidth, kHeight));
    EXPECT_TRUE(stage->Transition().startRule(stage->Renderer().createSurface(), 0, kWidth, kHeight));
    EXPECT_EQ(stage->Transition().getState(), CTransition::kNone);
}

TEST_F(TransitionStage, TheCommitTakesTheRuleOffTheLayer)
{
    SetColorLayer("bg", kFront);
    stage->Commit();
    SetColorLayer("bg", kBack);
    ASSERT_FALSE(stage->Transition().startRule(Rule(kWidth, kHeight, kRuleValues), 4, kWidth, kHeight));
    stage->Transition().setThreshold(100);
    stage->Compose();
    ILayer& layer = stage->Transition().getLayer();
    EXPECT_NE(layer.getMask(), nullptr);
    EXPECT_EQ(layer.getMaskRange(), std::make_pair(4, 100));

    stage->Commit();
    EXPECT_EQ(stage->Transition().getState(), CTransition::kNone);
    EXPECT_EQ(layer.getMask(), nullptr);
    EXPECT_EQ(layer.getMaskRange(), std::make_pair(-1, 0));
    stage->Compose();
    EXPECT_EQ(Pixel(0, 0), kBack);
    EXPECT_EQ(Pixel(7, 3), kBack);

    // A crossfade after it is not masked by the old rule.
    SetColorLayer("bg", kFront);
    ASSERT_FALSE(stage->Transition().startFade(kWidth, kHeight));
    stage->Transition().setOpacity(0.5f);
    stage->Compose();
    EXPECT_EQ(Pixel(0, 0), PerChannel(kBack, kFront, WithOpacity, 128));
}

TEST(RangeMask, ValuesFollowTheThreeCases)
{
    CSurface rule;
    ASSERT_FALSE(rule.create(256, 1, ISurface::PIXEL_8, 0));
    for (int m = 0; m < 256; ++m) rule.getRow(0)[m] = static_cast<uint8_t>(m);
    for (const RuleCase c : {RuleCase{100, 0}, RuleCase{100, 10}, RuleCase{-5, 5}, RuleCase{260, 5}, RuleCase{30, 1}}) {
        CSurface out;
        ASSERT_FALSE(CLayer::BuildRangeMask(rule, c.vague, c.threshold, out));
        ASSERT_EQ(out.getFormat(), ISurface::PIXEL_8);
        for (int m = 0; m < 256; ++m)
            ASSERT_EQ(out.getRow(0)[m], RuleMask(m, c.threshold, c.vague)) << m << " t=" << c.threshold << " v=" << c.vague;
    }
    CSurface colour, out;
    ASSERT_FALSE(colour.create(2, 2, ISurface::PIXEL_32, 0));
    EXPECT_TRUE(CLayer::BuildRangeMask(colour, 0, 0, out));
}

TEST(RangeMask, ALayerWithoutARangeUsesItsMaskAsItIs)
{
    // An image layer's own mask (lyc mask=) is not a rule: a fresh layer's
    // range must leave it alone.
    CSoftwareRenderer renderer;
    ASSERT_FALSE(renderer.initSize(2, 1));
    renderer.fill(0xFF000000);
    auto image = renderer.createSurface();
    ASSERT_FALSE(image->create(2, 1, ISurface::PIXEL_32, 0));
    image->fill(0xFFFFFFFF);
    auto mask = renderer.createSurface();
    ASSERT_FALSE(mask->create(2, 1, ISurface::PIXEL_8, 0));
    mask->getRow(0)[0] = 0;
    mask->getRow(0)[1] = 127;
    auto layer = renderer.createLayer();
    layer->setSurface(image);
    ASSERT_FALSE(layer->setMask(mask));
    EXPECT_LT(layer->getMaskRange().first, 0);
    layer->draw(CMatrix2D(), 1.0f);
    EXPECT_EQ(renderer.getRow(0)[0], 0);
    EXPECT_EQ(renderer.getRow(0)[4], WithAlpha(0, 255, MaskedAlpha(127)));
}

TEST(TransitionScreenshot, SavesOnlyTheGameAreaOfALetterboxedWindow)
{
    ASSERT_FALSE(platform::SelectBackend("headless"));
    platform::WindowParams params;
    params.clientWidth = 12;  // game 8 x 4: bars of 2 pixels left and right
    params.clientHeight = 4;
    platform::WindowHandle window = 0;
    ASSERT_FALSE(platform::CreateWindow(params, window));
    {
        CStage::CSettings settings;
        settings.gameWidth = kWidth;
        settings.gameHeight = kHeight;
        CStage stage(window, settings, std::make_shared<CFileFactory>(),
                     std::make_unique<CSoftwareRenderer>());
        ASSERT_TRUE(stage.IsUsable());
        ASSERT_EQ(stage.Fit().offsetX, 2.0f);
        // Columns of different greys, so the resampler's reach shows.
        auto image = stage.Renderer().createSurface();
        ASSERT_FALSE(image->create(kWidth, kHeight, ISurface::PIXEL_32, 0));
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint8_t v = static_cast<uint8_t>(40 + 25 * x + y);
                uint8_t* p = image->getRow(y) + x * 4;
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        auto layer = stage.Renderer().createLayer();
        layer->setSurface(image);
        ASSERT_FALSE(stage.Root()->setLayer("bg", stage.NewImageLayer(layer)));
        stage.Commit();
        stage.Compose();

        CScreenshot& shot = stage.Screenshot();
        shot.take(stage.Renderer(), stage.Fit().offsetX, stage.Fit().offsetY);
        ASSERT_EQ(shot.surface.getWidth(), 12) << "the capture has the client size, bars included";
        auto frame = [&](int x, int y) { return static_cast<int>(shot.surface.getRow(y)[x * 4]); };
        ASSERT_EQ(frame(0, 0), 0);
        ASSERT_EQ(frame(2, 0), 40);

        CSurface out;
        ASSERT_FALSE(shot.gameArea(kWidth, kHeight, out));
        ASSERT_EQ(out.getFormat(), ISurface::PIXEL_32);
        // Source rectangle (2, 0, 8, 4): step trunc(8 * 65535 / 8) = 65535,
        // start trunc(2 * 65535) = 131070. Output x sits at (2 + x) * 65535:
        // index 1 + x with weight 255, so each pixel is its frame pixel at
        // 1 + x moved 255/256 of the way to the one at 2 + x. Rows alike.
        auto mix = [](int a, int b, int f) { return a + (f * (b - a) >> 8); };
        for (int y = 0; y < kHeight; ++y) {
            const int iy = y == 0 ? 0 : y - 1;  // (y * 65535) >> 16; weight 255 - ... below
            const int py = y * 65535;
            ASSERT_EQ(py >> 16, iy);
            const int fy = (py >> 8) & 255;
            const int iy1 = std::min(iy + 1, kHeight - 1);
            for (int x = 0; x < kWidth; ++x) {
                const int upper = mix(frame(1 + x, iy), frame(2 + x, iy), 255);
                const int lower = mix(frame(1 + x, iy1), frame(2 + x, iy1), 255);
                const int expected = mix(upper, lower, fy);
                for (int c = 0; c < 3; ++c) ASSERT_EQ(out.getRow(y)[x * 4 + c], expected) << x << "," << y;
            }
        }
        // The bars barely reach in: the first column is 255/256 of the game's
        // first column over black.
        EXPECT_EQ(out.getRow(0)[0], mix(0, 40, 255));

        CSurface none;
        CScreenshot empty;
        EXPECT_TRUE(empty.gameArea(4, 4, none));
        EXPECT_TRUE(shot.gameArea(0, 4, none));
    }
    platform::DestroyWindow(window);
}

}  // namespace
}  // namespace quorvel
