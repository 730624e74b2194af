// The stage: fitting the game screen into the window, and composing frames
// only when the picture can have changed.
#include <gtest/gtest.h>

#include <cmath>

#include "render/software_renderer.h"
#include "fs/file.h"
#include "layer/stage.h"

namespace quorvel {
namespace {

struct FitCase {
    int32_t clientWidth, clientHeight, gameWidth, gameHeight;
    bool sideCut;
    float scale, offsetX, offsetY;
    int32_t barWidth, barHeight;
};

class StageFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(StageFit, ScaleOffsetAndBars)
{
    const FitCase& c = GetParam();
    const CStage::CFit fit = CStage::ComputeFit(c.clientWidth, c.clientHeight, c.gameWidth, c.gameHeight, c.sideCut);
    EXPECT_NEAR(fit.scale, c.scale, 1e-4);
    EXPECT_NEAR(fit.offsetX, c.offsetX, 1e-3);
    EXPECT_NEAR(fit.offsetY, c.offsetY, 1e-3);
    EXPECT_EQ(fit.barWidth, c.barWidth);
    EXPECT_EQ(fit.barHeight, c.barHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StageFit,
    ::testing::Values(
        // Same size: nothing moves, no bars.
        FitCase{1280, 720, 1280, 720, false, 1.0f, 0, 0, 0, 0},
        // Both factors 1.25: scaled, no offset, no bars.
        FitCase{1600, 900, 1280, 720, false, 1.25f, 0, 0, 0, 0},
        // Taller window, no side cut: bars above and below of 50 pixels.
        FitCase{1600, 1000, 1280, 720, false, 1.25f, 0, 50, 1600, 50},
        // Wider window: bars left and right, rounded to whole pixels.
        FitCase{1000, 480, 640, 480, false, 1.0f, 180, 0, 180, 480},
        FitCase{1001, 480, 640, 480, false, 1.0f, 180.5f, 0, 181, 480},
        // Side cut fills the window and cuts what overflows.
        FitCase{1600, 1000, 1280, 720, true, 1000.0f / 720.0f, (1600 - 1280 * (1000.0f / 720.0f)) / 2, 0, 0, 0},
        FitCase{1600, 800, 1280, 720, true, 1.25f, 0, (800 - 900) / 2.0f, 0, 0}));

// A stage without a window draws into a frame of the game size.
class StageFrames : public ::testing::Test {
protected:
    StageFrames()
    {
        CStage::CSettings settings;
        settings.gameWidth = 8;
        settings.gameHeight = 4;
        stage = std::make_unique<CStage>(0, settings, std::make_shared<CFileFactory>(),
                                         std::make_unique<CSoftwareRenderer>());
    }

    // Adds an opaque image layer of one colour at path, on the back page.
    void AddColorLayer(const std::string& path, uint32_t color, int32_t width, int32_t height)
    {
        auto image = stage->Renderer().createSurface();
        ASSERT_FALSE(image->create(width, height, ISurface::PIXEL_32, 0));
        image->fill(color);
        auto layer = stage->Renderer().createLayer();
        layer->setSurface(image);
        ASSERT_FALSE(stage->Root()->setLayer(path, stage->NewImageLayer(layer)));
        stage->Scene().noteChange();
    }

    uint32_t FramePixel(int32_t x, int32_t y)
    {
        return static_cast<uint32_t>(dynamic_cast<CSoftwareRenderer&>(stage->Renderer()).getPixel(CPoint(x, y))) & 0xFFFFFF;
    }

    std::unique_ptr<CStage> stage;
};

TEST_F(StageFrames, ABackPageLayerShowsOnlyAfterTheCommit)
{
    stage->Draw();
    AddColorLayer("bg", 0x00336699, 8, 4);
    stage->Draw();
    EXPECT_EQ(FramePixel(3, 2), 0u);
    stage->Commit();
    stage->Draw();
    EXPECT_EQ(FramePixel(3, 2), 0x336699u);
}

TEST_F(StageFrames, AFrameThatCannotHaveChangedIsNotComposedAgain)
{
    AddColorLayer("bg", 0x00FF0000, 8, 4);
    stage->Commit();
    stage->Draw();
    stage->Draw();
    // The first two frames are always composed.
    const uint64_t composed = stage->ComposedFrames();
    stage->Draw();
    stage->Draw();
    EXPECT_EQ(stage->ComposedFrames(), composed);
    stage->Root()->findLayer("bg")->editBackObject()->setX(2);
    stage->Commit();
    stage->Draw();
    EXPECT_EQ(stage->ComposedFrames(), composed + 1);
    EXPECT_EQ(FramePixel(2, 0), 0xFF0000u);
}

// Every composed frame starts from black, so a see-through layer over no
// background looks the same however many frames were composed before.
TEST_F(StageFrames, ASeeThroughLayerDoesNotBuildUpOverFrames)
{
    AddColorLayer("glass", 0x00FFFFFF, 8, 4);
    stage->Root()->findLayer("glass")->editBackObject()->setAlpha(0.5f);
    stage->Commit();
    stage->Draw();
    const uint32_t first = FramePixel(3, 2);
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, 0xFFFFFFu);
    for (int frame = 0; frame < 5; ++frame) {
        stage->Scene().noteChange();
        stage->Draw();
    }
    EXPECT_EQ(stage->ComposedFrames(), 6u);
    EXPECT_EQ(FramePixel(3, 2), first);
}

TEST_F(StageFrames, LayersDrawInNameOrder)
{
    // 9, 10 and bg: bg is drawn last, on top.
    AddColorLayer("bg", 0x000000FF, 2, 1);
    AddColorLayer("10", 0x0000FF00, 4, 1);
    AddColorLayer("9", 0x00FF0000, 6, 1);
    stage->Commit();
    stage->Draw();
    EXPECT_EQ(FramePixel(0, 0), 0x0000FFu);
    EXPECT_EQ(FramePixel(3, 0), 0x00FF00u);
    EXPECT_EQ(FramePixel(5, 0), 0xFF0000u);
}

}  // namespace
}  // namespace quorvel
