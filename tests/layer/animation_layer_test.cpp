// Flip-book animation layers: which frame the clock shows (looping for
// ever, a given number of times, or stopping on the last frame; after a long
// pause; across the clock's wrap), how the frames are drawn through the stage,
// and lyedit on every frame.
#include "layer/animation_layer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "fs/file.h"
#include "gfx/surface.h"
#include "layer/quorvel_layer.h"
#include "layer/stage.h"
#include "platform/platform.h"
#include "render/software_renderer.h"

namespace quorvel {
namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// A stage of 4 x 2 pixels on the virtual clock, and frames of one colour.
class Animation : public ::testing::Test {
protected:
    Animation()
    {
        platform::SelectBackend("headless");
        platform::SetVirtualTime(m_start);
        CStage::CSettings settings;
        settings.gameWidth = 4;
        settings.gameHeight = 2;
        stage = std::make_unique<CStage>(0, settings, std::make_shared<CFileFactory>(),
                                         std::make_unique<CSoftwareRenderer>());
    }
    ~Animation() override
    {
        stage.reset();
        platform::SelectBackend("sdl");
    }

    std::shared_ptr<ILayer> Frame(uint32_t color, int32_t width = 4, int32_t height = 2)
    {
        auto image = stage->Renderer().createSurface();
        EXPECT_FALSE(image->create(width, height, ISurface::PIXEL_32, 0));
        image->fill(color);
        auto layer = stage->Renderer().createLayer();
        layer->setSurface(image);
        return layer;
    }

    // Red from 0, green from 100, blue from 200, the end at 300.
    std::shared_ptr<CAnimationLayer> ThreeFrames(int32_t loop)
    {
        auto animation = std::make_shared<CAnimationLayer>();
        animation->reset(Frame(kRed));
        animation->addFrame(100, Frame(kGreen));
        animation->addFrame(200, Frame(kBlue));
        animation->addFrame(300, nullptr);
        animation->setLoop(loop);
        return animation;
    }

    // The offset of the frame shown at start + elapsed.
    int32_t OffsetAt(CAnimationLayer& animation, uint32_t elapsed)
    {
        platform::SetVirtualTime(m_start + elapsed);
        animation.advance();
        return animation.getCurrentOffset();
    }

    uint32_t FramePixel(int32_t x, int32_t y)
    {
        return static_cast<uint32_t>(dynamic_cast<CSoftwareRenderer&>(stage->Renderer()).getPixel(CPoint(x, y))) &
               0xFFFFFF;
    }

    uint32_t m_start = 5000;
    std::unique_ptr<CStage> stage;
};

struct Sample {
    uint32_t elapsed;
    int32_t offset;
};

void ExpectOffsets(const std::vector<Sample>& samples, const std::function<int32_t(uint32_t)>& offsetAt)
{
    for (const Sample& s : samples) EXPECT_EQ(offsetAt(s.elapsed), s.offset) << "at " << s.elapsed << " ms";
}

TEST_F(Animation, ThreeFramesOfAHundredMillisecondsLoopForEver)
{
    auto animation = ThreeFrames(-1);
    ExpectOffsets({{0, 0},
                   {99, 0},
                   {100, 100},
                   {199, 100},
                   {200, 200},
                   {299, 200},
                   {300, 0},
                   {350, 0},
                   {420, 100},
                   {560, 200},
                   {600, 0},
                   {30150, 100}},
                  [&](uint32_t t) { return OffsetAt(*animation, t); });
    EXPECT_EQ(animation->getLoop(), -1);
}

TEST_F(Animation, LoopZeroKeepsTheLastFrameAfterTheEnd)
{
    auto animation = ThreeFrames(0);
    ExpectOffsets({{50, 0}, {250, 200}, {300, 200}, {301, 200}, {1000, 200}, {100000, 200}},
                  [&](uint32_t t) { return OffsetAt(*animation, t); });
}

TEST_F(Animation, AFiniteLoopCountPlaysThatManyMoreRunsThenStays)
{
    // Loop 2: three runs in all, then the last frame stays.
    auto animation = ThreeFrames(2);
    ExpectOffsets({{350, 0}, {650, 0}, {750, 100}, {850, 200}, {899, 200}, {900, 200}, {950, 200}, {5000, 200}},
                  [&](uint32_t t) { return OffsetAt(*animation, t); });
    EXPECT_EQ(animation->getLoop(), 0);
}

TEST_F(Animation, ALongPauseJumpsToTheFrameDueNow)
{
    // One update 10 hours on: the frame due then is shown at once, and the
    // start moves on by whole runs, so the next frames keep their times.
    auto endless = ThreeFrames(-1);
    EXPECT_EQ(OffsetAt(*endless, 50), 0);
    const uint32_t later = 36000000 + 150;
    EXPECT_EQ(OffsetAt(*endless, later), 100);
    EXPECT_EQ(endless->getStartTime(), m_start + 36000000);
    EXPECT_EQ(OffsetAt(*endless, later + 60), 200);

    // A finite count runs out during the pause: the last frame stays.
    platform::SetVirtualTime(m_start);
    auto counted = ThreeFrames(5);
    EXPECT_EQ(OffsetAt(*counted, 50), 0);
    EXPECT_EQ(OffsetAt(*counted, later), 200);
    EXPECT_EQ(counted->getLoop(), 0);

    // A pause shorter than the count leaves the rest of it.
    platform::SetVirtualTime(m_start);
    auto partly = ThreeFrames(5);
    EXPECT_EQ(OffsetAt(*partly, 950), 0);  // three runs over, the fourth began at 900
    EXPECT_EQ(partly->getLoop(), 2);
    EXPECT_EQ(OffsetAt(*partly, 1050), 100);
}

TEST_F(Animation, TheClockMayWrapDuringARun)
{
    m_start = 0xFFFFFF00u;  // 256 ms before the 32-bit clock wraps
    platform::SetVirtualTime(m_start);
    auto animation = ThreeFrames(-1);
    ExpectOffsets({{250, 200}, {300, 0}, {420, 100}}, [&](uint32_t t) { return OffsetAt(*animation, t); });
}

TEST_F(Animation, AnEndMarkAtTheStartLeavesNothingToShow)
{
    // Only the class itself can be given this (the anime tag refuses it):
    // an end mark at 0 replaces the first frame, nothing is shown and the
    // walk stays put.
    auto animation = std::make_shared<CAnimationLayer>();
    animation->reset(Frame(kRed));
    animation->addFrame(0, nullptr);
    EXPECT_EQ(OffsetAt(*animation, 1000), 0);
    EXPECT_EQ(animation->getWidth(), 0);
    EXPECT_EQ(animation->currentFrame(), nullptr);
}

TEST_F(Animation, SizeIsThatOfTheCurrentFrame)
{
    auto animation = std::make_shared<CAnimationLayer>();
    animation->reset(Frame(kRed, 4, 2));
    animation->addFrame(100, Frame(kGreen, 3, 1));
    EXPECT_EQ(animation->getWidth(), 4);
    EXPECT_EQ(animation->getHeight(), 2);
    EXPECT_EQ(OffsetAt(*animation, 100), 100);
    EXPECT_EQ(animation->getWidth(), 3);
    EXPECT_EQ(animation->getHeight(), 1);
    EXPECT_EQ(animation->getRight(), 2);
    EXPECT_EQ(CAnimationLayer().getWidth(), 0) << "no frame at all";
}

TEST_F(Animation, AskingForTheDirtyFlagsAdvancesUnlessAChangeIsPending)
{
    auto animation = ThreeFrames(-1);
    animation->clearDirtyFlags(~0);
    platform::SetVirtualTime(m_start + 150);
    EXPECT_EQ(animation->getDirtyFlags(), IDisplayObject::kDirtyAppearance);
    EXPECT_EQ(animation->getCurrentOffset(), 100);
    // With the change not yet drawn, asking again does not move it on.
    platform::SetVirtualTime(m_start + 250);
    animation->getDirtyFlags();
    EXPECT_EQ(animation->getCurrentOffset(), 100);
}

TEST_F(Animation, TheStageShowsTheFrameDueAtEachDraw)
{
    // The animation sits in the tree as an object wrapper, as the anime tag
    // puts it there; the update pass and the draw keep it going.
    auto animation = ThreeFrames(-1);
    animation->setX(1);
    ASSERT_FALSE(stage->Root()->setLayer(
        "a", std::make_shared<CQuorvelLayer>(CLayerSet::kObjectWrapper, &stage->Scene(), animation)));
    stage->Commit();
    for (const auto& [elapsed, color] : std::vector<std::pair<uint32_t, uint32_t>>{
             {10, kRed}, {110, kGreen}, {210, kBlue}, {320, kRed}, {9150, kGreen}}) {
        platform::SetVirtualTime(m_start + elapsed);
        stage->Update();
        stage->Draw();
        EXPECT_EQ(FramePixel(1, 0), color) << "at " << elapsed << " ms";
        EXPECT_EQ(FramePixel(0, 0), 0u) << "the frame sits at the animation's place";
    }
    // A frame drawn once is not composed again until the next one is due.
    const uint64_t composed = stage->ComposedFrames();
    stage->Update();
    stage->Draw();
    EXPECT_EQ(stage->ComposedFrames(), composed);
}

TEST_F(Animation, ClipAndBlendModeApplyToEveryFrame)
{
    auto animation = ThreeFrames(-1);
    animation->setClip(CRectF(0, 0, 2, 1));
    animation->setLayerMode(1);
    auto late = Frame(kRed);
    animation->addFrame(250, late);
    for (const auto& [offset, frame] : animation->getFrames()) {
        if (!frame) continue;
        EXPECT_EQ(frame->getClip().getWidth(), 2) << offset;
        EXPECT_EQ(frame->getLayerMode(), 1) << offset;
    }
    EXPECT_EQ(animation->getWidth(), 2);
}

TEST_F(Animation, ACloneHasItsOwnFramesAndTheSameTiming)
{
    auto animation = ThreeFrames(3);
    OffsetAt(*animation, 150);
    auto copy = std::dynamic_pointer_cast<CAnimationLayer>(animation->clone(true));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getCurrentOffset(), 100);
    EXPECT_EQ(copy->getLoop(), 3);
    EXPECT_EQ(copy->getStartTime(), animation->getStartTime());
    ASSERT_EQ(copy->getFrames().size(), 4u);
    EXPECT_NE(copy->getFrames().at(100), animation->getFrames().at(100));
    EXPECT_EQ(copy->getFrames().at(100)->getSurface(), animation->getFrames().at(100)->getSurface());
    EXPECT_EQ(copy->getFrames().at(300), nullptr);
}

// lyedit on an animation layer: every frame of the back copy, or none.
class AnimationEdit : public Animation {
protected:
    std::shared_ptr<CQuorvelLayer> Wrap(std::shared_ptr<CAnimationLayer> animation)
    {
        return std::make_shared<CQuorvelLayer>(CLayerSet::kObjectWrapper, &stage->Scene(), std::move(animation));
    }
    static uint32_t Color(const std::shared_ptr<ILayer>& frame)
    {
        return static_cast<uint32_t>(frame->getSurface()->getPixel(CPoint(0, 0))) & 0xFFFFFF;
    }
    const CScriptBlock negative{"lyedit", {{"mode", "negative"}}};
};

TEST_F(AnimationEdit, EveryFrameIsFilteredOnAPrivateCopy)
{
    auto animation = ThreeFrames(-1);
    const std::shared_ptr<ISurface> shared = animation->getFrames().at(0)->getSurface();
    auto layer = Wrap(animation);
    EXPECT_EQ(layer->editPixels(negative), "");
    auto back = std::dynamic_pointer_cast<CAnimationLayer>(layer->getBackObject());
    ASSERT_NE(back, animation) << "the change goes to the back page";
    EXPECT_EQ(Color(back->getFrames().at(0)), 0x00FFFFu);
    EXPECT_EQ(Color(back->getFrames().at(100)), 0xFF00FFu);
    EXPECT_EQ(Color(back->getFrames().at(200)), 0xFFFF00u);
    EXPECT_EQ(Color(animation->getFrames().at(0)), kRed) << "the front page keeps its frames";
    EXPECT_EQ(static_cast<uint32_t>(shared->getPixel(CPoint(0, 0))) & 0xFFFFFF, kRed);
}

TEST_F(AnimationEdit, AFrameThatCannotBeEditedLeavesEveryFrameAsItWas)
{
    struct Case {
        std::shared_ptr<ISurface> bad;
        const char* message;
    };
    for (const Case& c : {Case{nullptr, "このアニメーションレイヤーにはサーフェイスが含まれていないフレームがあります。"},
                          Case{std::make_shared<CSurface>(),
                               "このアニメーションレイヤーにはピクセル操作できないフレームがあります。"}}) {
        auto animation = ThreeFrames(-1);
        auto odd = stage->Renderer().createLayer();
        odd->setSurface(c.bad);
        animation->addFrame(250, odd);
        auto layer = Wrap(animation);
        EXPECT_EQ(layer->editPixels(negative), c.message);
        auto back = std::dynamic_pointer_cast<CAnimationLayer>(layer->getBackObject());
        EXPECT_EQ(Color(back->getFrames().at(0)), kRed);
        EXPECT_EQ(Color(back->getFrames().at(200)), kBlue);
    }
}

}  // namespace
}  // namespace quorvel
