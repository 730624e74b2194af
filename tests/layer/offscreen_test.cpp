// Offscreen composition of a group: the image size and origin from the
// children's outlines or the mask, the render-target round trip, when the
// image is redrawn, and the separate image of the back page.
#include <gtest/gtest.h>

#include "layer/layer_set.h"
#include "layer_fakes.h"

namespace quorvel {
namespace {

using test::FakeImageLayer;
using test::FakeRenderer;
using test::Log;
using test::MakeSurface;

struct OffscreenTree {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    // Members are built in declaration order, so log, renderer and scene must stay above root,
    // which is built from them.
    FakeRenderer renderer{log};
    CScene scene{&renderer};
    std::shared_ptr<CLayerSet> root = std::make_shared<CLayerSet>(CLayerSet::kGroup, &scene);
    std::shared_ptr<CLayerSet> group;

    // Group g at (100, 0) with opacity 0.5 holding a 10x10 image at (5, 3)
    // and a 4x4 image at (20, 10): the outlines span x 5..23 and y 3..13.
    OffscreenTree()
    {
        root->setLayer("g.c1", image("c1", 10, 10, 5, 3));
        root->setLayer("g.c2", image("c2", 4, 4, 20, 10));
        group = root->findLayer("g");
        group->setX(100);
        group->setAlpha(0.5f);
    }
    std::shared_ptr<CLayerSet> image(const std::string& name, int32_t w, int32_t h, float x, float y)
    {
        // Passing the renderer makes each child's draw log the target it went into.
        auto layer = std::make_shared<FakeImageLayer>(name, log, &renderer);
        layer->surface = MakeSurface(w, h);
        layer->setX(x);
        layer->setY(y);
        return std::make_shared<CLayerSet>(CLayerSet::kImageWrapper, &scene, layer);
    }
    Log draw()
    {
        log->clear();
        root->draw(CMatrix2D(), 1);
        Log out = *log;
        log->clear();
        return out;
    }
    Log drawBack()
    {
        log->clear();
        root->drawBack(CMatrix2D(), 1);
        Log out = *log;
        log->clear();
        return out;
    }
};

TEST(Offscreen, ComposesChildrenOnceAtTheirBoundingBoxAndDrawsTheImageWithTheGroup)
{
    OffscreenTree t;
    // false means the group accepted the switch.
    ASSERT_FALSE(t.group->setIntermediateRender(true));
    t.root->commit();
    // Children are drawn at full opacity, shifted by minus the origin (5, 3), so c2 lands at 20 -
    // 5, 10 - 3 = 15,7. The image is then drawn at 100 + 5, 0 + 3 with the group's opacity of 0.5.
    EXPECT_EQ(t.draw(), (Log{
                            "target 19x11",  // floor(23 - 5 + 1) x floor(13 - 3 + 1)
                            "mode 1",
                            "draw c1 at 0,0 scale 1 alpha 1 into 19x11",
                            "draw c2 at 15,7 scale 1 alpha 1 into 19x11",
                            "target frame",
                            "mode 0",
                            "draw offscreen1 at 105,3 scale 1 alpha 0.5 into frame",
                        }));
    ASSERT_EQ(t.renderer.surfacesCreated, 1);
    const auto& surface = t.renderer.surfaces[0];
    EXPECT_EQ(surface->getFormat(), ISurface::PIXEL_32_ALPHA);
    // Composition asks for a 32-bit surface with alpha and the render-target flag.
    EXPECT_EQ(surface->getFlags(), ISurface::kRenderTarget);
    EXPECT_EQ(t.group->getSurface(), surface);

    // Nothing changed: the composed image is drawn again as it is.
    EXPECT_EQ(t.draw(), (Log{"draw offscreen1 at 105,3 scale 1 alpha 0.5 into frame"}));

    // A child moved: composed again, into a new image of the new size.
    t.root->findLayer("g.c2")->setX(30);
    // c2 now spans x 30..33, so the width is 33 - 5 + 1 = 29, and a second surface is created.
    const Log again = t.draw();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), "target 29x11");
    EXPECT_EQ(t.renderer.surfacesCreated, 2);
}

TEST(Offscreen, WithoutRenderTargetsFallsBackToAPlainImage)
{
    OffscreenTree t;
    t.renderer.refuseRenderTargets = true;
    t.group->setIntermediateRender(true);
    t.root->commit();
    // The same seven lines are logged; only the surface's flags differ.
    EXPECT_EQ(t.draw().size(), 7u);
    ASSERT_EQ(t.renderer.surfaces.size(), 1u);
    // After the refusal the surface is created again with flags 0, at the same width of 19.
    EXPECT_EQ(t.renderer.surfaces[0]->getFlags(), 0u);
    EXPECT_EQ(t.renderer.surfaces[0]->getWidth(), 19);
}

TEST(Offscreen, MaskFixesTheSizeAndTheOriginAndGoesOnTheImage)
{
    OffscreenTree t;
    auto mask = MakeSurface(8, 6, ISurface::PIXEL_8, 0x80);
    t.group->setIntermediateRender(true, mask);
    t.root->commit();
    // With a mask, the size comes from the mask and the origin is the group's own position.
    // Children keep their own coordinates and the image is drawn at 100,0.
    EXPECT_EQ(t.draw(), (Log{
                            "target 8x6",
                            "mode 1",
                            "draw c1 at 5,3 scale 1 alpha 1 into 8x6",
                            "draw c2 at 20,10 scale 1 alpha 1 into 8x6",
                            "target frame",
                            "mode 0",
                            "draw offscreen1 at 100,0 scale 1 alpha 0.5 into frame",
                        }));
    EXPECT_EQ(t.group->getMask(), mask);
    auto offscreen = t.group->getSurface();
    ASSERT_NE(offscreen, nullptr);
    EXPECT_EQ(offscreen->getWidth(), 8);
}

TEST(Offscreen, BackPageGetsItsOwnImageAndCommitKeepsItWhenBothWereDrawn)
{
    OffscreenTree t;
    t.group->setIntermediateRender(true);
    t.root->commit();
    t.draw();
    EXPECT_EQ(t.renderer.layersCreated, 1);
    // The back page gets a second offscreen layer, offscreen2.
    const Log back = t.drawBack();
    EXPECT_EQ(t.renderer.layersCreated, 2);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.back(), "draw offscreen2 at 105,3 scale 1 alpha 0.5 into frame");

    // The commit keeps the back image, so the next draw uses offscreen2 without composing again.
    t.root->commit();
    EXPECT_EQ(t.draw(), (Log{"draw offscreen2 at 105,3 scale 1 alpha 0.5 into frame"}));
}

TEST(Offscreen, ChangingTheChildrenRedrawsAfterTheCommit)
{
    OffscreenTree t;
    t.group->setIntermediateRender(true);
    t.root->commit();
    t.draw();
    // The new child goes only into g's back page.
    t.root->setLayer("g.c3", t.image("c3", 2, 2, 0, 0));
    EXPECT_EQ(t.draw(), (Log{"draw offscreen1 at 105,3 scale 1 alpha 0.5 into frame"}));  // front unchanged
    t.root->commit();
    const Log after = t.draw();
    // Three children now: target, mode, three draws, target, mode and the image make eight lines.
    // The image is drawn at 100 + 0, 0 + 0.
    ASSERT_EQ(after.size(), 8u);
    EXPECT_EQ(after[0], "target 24x14");  // now from 0,0 to 23,13
    EXPECT_EQ(after[7], "draw offscreen1 at 100,0 scale 1 alpha 0.5 into frame");
}

TEST(Offscreen, ImageIsClearedWhenNoChildDraws)
{
    OffscreenTree t;
    t.group->setIntermediateRender(true);
    t.root->findLayer("g.c1")->setVisible(false);
    t.root->findLayer("g.c2")->setVisible(false);
    t.root->commit();
    // drawMode is set directly so that the final check sees only what the group itself sets, since
    // no child draw resets it here.
    t.renderer.drawMode = 0;
    t.draw();
    ASSERT_EQ(t.renderer.surfaces.size(), 1u);
    auto& surface = *t.renderer.surfaces[0];
    // New surfaces are filled with the pattern, so all-zero pixels show that composition cleared
    // the image even though no child drew.
    for (int32_t y = 0; y < surface.getHeight(); ++y)
        for (int32_t x = 0; x < surface.getWidth(); ++x) ASSERT_EQ(surface.getPixel(CPoint(x, y)), 0) << x << "," << y;
    EXPECT_EQ(t.renderer.drawMode, 0);
    EXPECT_EQ(t.renderer.target, nullptr);
}

TEST(Offscreen, EmptyGroupDrawsNothingAndSwitchingOffDrawsChildrenDirectly)
{
    auto log = std::make_shared<Log>();
    FakeRenderer renderer(log);
    CScene scene(&renderer);
    CLayerSet group(CLayerSet::kGroup, &scene);
    group.setIntermediateRender(true);
    // A group with no children logs nothing and creates no surface.
    group.draw(CMatrix2D(), 1);
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(renderer.surfacesCreated, 0);

    OffscreenTree t;
    t.group->setIntermediateRender(true);
    t.group->setIntermediateRender(false);
    EXPECT_FALSE(t.group->isIntermediateRender());
    EXPECT_EQ(t.group->getSurface(), nullptr);
    t.root->commit();
    // With the switch off, children are drawn straight into the frame with the group's move and
    // opacity applied.
    EXPECT_EQ(t.draw(), (Log{"draw c1 at 105,3 scale 1 alpha 0.5 into frame",
                             "draw c2 at 120,10 scale 1 alpha 0.5 into frame"}));
}

TEST(Offscreen, OnlyGroupsCompose)
{
    OffscreenTree t;
    // true means refused: an image wrapper cannot compose, and neither can a group without a
    // scene.
    EXPECT_TRUE(t.root->findLayer("g.c1")->setIntermediateRender(true));
    CLayerSet noRenderer(CLayerSet::kGroup, nullptr);
    EXPECT_TRUE(noRenderer.setIntermediateRender(true));
}

}  // namespace
}  // namespace quorvel
