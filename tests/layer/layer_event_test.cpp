// Pointer events on image layers: the hit test through transformed layers
// and at the clickable threshold, the order of handlers in the update pass,
// hover resynchronisation, and dragging inside a drag area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/software_renderer.h"
#include "fs/file.h"
#include "render/layer.h"
#include "layer/layer_event.h"
#include "layer/stage.h"

namespace quorvel {
namespace {

std::shared_ptr<CSurface> Image(int32_t w, int32_t h, int32_t format, uint32_t fill)
{
    auto s = std::make_shared<CSurface>();
    s->create(w, h, format, 0);
    s->fill(fill);
    return s;
}

void SetAlpha(ISurface& s, int32_t x, int32_t y, uint8_t alpha) { s.getRow(y)[x * 4 + 3] = alpha; }

CScriptBlock Handler(const std::string& label, const std::string& penetration = {})
{
    CScriptBlock tag("setonclick", {{"label", label}});
    if (!penetration.empty()) tag.params["penetration"] = penetration;
    return tag;
}

class LayerEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        CStage::CSettings settings;
        settings.gameWidth = 64;
        settings.gameHeight = 32;
        m_stage = std::make_unique<CStage>(0, settings, std::make_shared<CFileFactory>(),
                                           std::make_unique<CSoftwareRenderer>());
        m_stage->Events().setSink([this](const CScriptBlock& tag, int group, bool penetrate) {
            m_fired.push_back(tag.Get("label") + "/" + std::to_string(group) + (penetrate ? "p" : ""));
        });
    }

    // An image layer at (x, y) in the root, shown at once.
    std::shared_ptr<CLayer> Add(const std::string& path, std::shared_ptr<CSurface> image, float x, float y)
    {
        auto layer = std::dynamic_pointer_cast<CLayer>(m_stage->Renderer().createLayer());
        layer->setSurface(std::move(image));
        layer->setX(x);
        layer->setY(y);
        m_stage->Root()->setLayer(path, m_stage->NewImageLayer(layer));
        m_stage->Commit();
        return layer;
    }

    // One update pass with the pointer at (x, y).
    void Frame(float x, float y, bool click = false, bool pressed = false, bool held = false)
    {
        CPointerState pointer;
        pointer.game = CPointF(x, y);
        pointer.click = click;
        pointer.pressed = pressed;
        pointer.held = held;
        m_stage->Events().setPointer(pointer);
        m_stage->Update();
    }

    // Whether the pointer at game pixel (x, y) is over the layer, after an
    // update pass has brought its matrices up to date.
    bool Over(CLayer& layer, float x, float y)
    {
        Frame(-1, -1);
        CLayerEventContext context;
        context.setGameMatrix(m_stage->FitMatrix());
        CPointerState pointer;
        pointer.game = CPointF(x, y);
        context.setPointer(pointer);
        return HitTest(layer, layer.getInverseWorldMatrix(), context.hitPoint());
    }

    std::vector<std::string> TakeFired() { return std::exchange(m_fired, {}); }

    std::unique_ptr<CStage> m_stage;
    std::vector<std::string> m_fired;
};

TEST_F(LayerEvents, ScaledLayerIsHitOnItsScaledPixelsOnly)
{
    // 4 x 4 pixels at twice their size cover game pixels 10..17.
    auto layer = Add("a", Image(4, 4, ISurface::PIXEL_32_ALPHA, 0xFFFFFFFF), 10, 10);
    layer->setXScale(2);
    layer->setYScale(2);
    const struct {
        float x, y;
        bool over;
    } cases[] = {{10, 10, true}, {17, 17, true}, {18, 12, false}, {12, 18, false}, {9, 12, false}, {12, 9, false}};
    for (const auto& c : cases) EXPECT_EQ(Over(*layer, c.x, c.y), c.over) << c.x << "," << c.y;
}

TEST_F(LayerEvents, RotatedLayerMapsThePointerToTheRightImagePixel)
{
    // A quarter turn about the top-left corner at (10, 10): local (lx, ly)
    // lands on (10 - ly, 10 + lx), so game pixel (x, y) reads image pixel
    // (trunc(y + 0.5 - 10), trunc(10 - x - 0.5)). Only image pixel (3, 0)
    // is opaque; with a threshold the test must find exactly that one.
    auto image = Image(4, 2, ISurface::PIXEL_32_ALPHA, 0x00FFFFFF);
    SetAlpha(*image, 3, 0, 255);
    auto layer = Add("a", image, 10, 10);
    layer->setRotate(90);
    EXPECT_TRUE(Over(*layer, 8, 10)) << "inside the turned outline, no threshold";
    EXPECT_FALSE(Over(*layer, 10, 10)) << "right of the turned outline";
    EXPECT_FALSE(Over(*layer, 9, 14)) << "below the turned outline";

    layer->setClickableThreshold(1);
    EXPECT_TRUE(Over(*layer, 9, 13));
    EXPECT_FALSE(Over(*layer, 8, 13)) << "image pixel (3, 1)";
    EXPECT_FALSE(Over(*layer, 9, 12)) << "image pixel (2, 0)";
}

TEST_F(LayerEvents, ClickableThresholdComparesTheTopByte)
{
    auto image = Image(2, 1, ISurface::PIXEL_32_ALPHA, 0xFFFFFFFF);
    SetAlpha(*image, 0, 0, 127);
    SetAlpha(*image, 1, 0, 128);
    auto layer = Add("a", image, 0, 0);
    layer->setClickableThreshold(128);
    EXPECT_FALSE(Over(*layer, 0, 0)) << "alpha 127";
    EXPECT_TRUE(Over(*layer, 1, 0)) << "alpha 128";

    // A colour layer without alpha counts as opaque everywhere, whatever its
    // filler byte holds.
    auto opaque = Add("b", Image(2, 2, ISurface::PIXEL_32, 0x336699), 20, 0);
    opaque->setClickableThreshold(255);
    EXPECT_TRUE(Over(*opaque, 21, 1));
}

TEST_F(LayerEvents, ClipSelectsTheImagePartThatIsHit)
{
    // The clip shows image columns 2..3 at the layer's place.
    auto image = Image(4, 1, ISurface::PIXEL_32_ALPHA, 0x00FFFFFF);
    SetAlpha(*image, 3, 0, 255);
    auto layer = Add("a", image, 0, 0);
    layer->setClip(CRectF(2, 0, 2, 1));
    layer->setClickableThreshold(1);
    EXPECT_FALSE(Over(*layer, 0, 0));
    EXPECT_TRUE(Over(*layer, 1, 0));
    EXPECT_FALSE(Over(*layer, 2, 0)) << "past the clipped width";
}

TEST_F(LayerEvents, UpperLayersAreAskedFirstAndClickNeedsARelease)
{
    // "b" sorts after "a" and is drawn over it.
    auto lower = Add("a", Image(8, 8, ISurface::PIXEL_32, 0), 0, 0);
    auto upper = Add("b", Image(4, 4, ISurface::PIXEL_32, 0), 2, 2);
    const CScriptBlock low = Handler("low"), up = Handler("up", "1");
    lower->setEventHandler(kEventClick, &low);
    upper->setEventHandler(kEventClick, &up);

    Frame(3, 3, false, true, true);
    EXPECT_TRUE(TakeFired().empty()) << "a press alone is no click";
    Frame(3, 3, true);
    EXPECT_EQ(TakeFired(), (std::vector<std::string>{"up/0p", "low/0"}));
    Frame(7, 7, true);
    EXPECT_EQ(TakeFired(), std::vector<std::string>{"low/0"});

    upper->setEventEnabled(kEventClick, false);
    Frame(3, 3, true);
    EXPECT_EQ(TakeFired(), std::vector<std::string>{"low/0"}) << "a disabled kind keeps quiet";
}

TEST_F(LayerEvents, RolloverAndRolloutFollowThePointer)
{
    auto layer = Add("a", Image(4, 4, ISurface::PIXEL_32, 0), 0, 0);
    const CScriptBlock over = Handler("over"), out = Handler("out", "0");
    layer->setEventHandler(kEventRollover, &over);
    layer->setEventHandler(kEventRollout, &out);
    Frame(10, 10);
    EXPECT_TRUE(TakeFired().empty());
    Frame(1, 1);
    EXPECT_EQ(TakeFired(), std::vector<std::string>{"over/1"});
    Frame(2, 2);
    EXPECT_TRUE(TakeFired().empty()) << "still over";
    Frame(5, 1);
    // Rollout always lets the pointer through to the layers below.
    EXPECT_EQ(TakeFired(), std::vector<std::string>{"out/2p"});
}

TEST_F(LayerEvents, LayerAppearingUnderThePointerFiresNothingForAppearing)
{
    auto layer = Add("a", Image(4, 4, ISurface::PIXEL_32, 0), 0, 0);
    const CScriptBlock over = Handler("over"), out = Handler("out");
    layer->setEventHandler(kEventRollover, &over);
    layer->setEventHandler(kEventRollout, &out);
    layer->setVisible(false);
    Frame(1, 1);
    layer->setVisible(true);
    Frame(1, 1);
    EXPECT_TRUE(TakeFired().empty()) << "appeared under the pointer";
    Frame(9, 9);
    EXPECT_EQ(TakeFired(), std::vector<std::string>{"out/2p"}) << "the hover state was taken over";

    // Hidden while the pointer rests on it, shown after the pointer left:
    // no rollout for a leaving it did not see.
    Frame(1, 1);
    TakeFired();
    layer->setVisible(false);
    Frame(9, 9);
    layer->setVisible(true);
    Frame(9, 9);
    EXPECT_TRUE(TakeFired().empty());
}

TEST_F(LayerEvents, FirstRolloutHandlerTakesTheCurrentHoverState)
{
    auto layer = Add("a", Image(4, 4, ISurface::PIXEL_32, 0), 0, 0);
    Frame(1, 1);
    const CScriptBlock out = Handler("out");
    layer->setEventHandler(kEventRollout, &out);
    Frame(1, 1);
    Frame(9, 9);
    EXPECT_EQ(TakeFired(), std::vector<std::string>{"out/2p"});
}

TEST_F(LayerEvents, DragFollowsThePointerInsideTheDragArea)
{
    auto layer = Add("a", Image(4, 4, ISurface::PIXEL_32, 0), 20, 10);
    layer->setDraggable(true);
    // lyprop dragarea=0,0,30,12: right and bottom edges are inclusive.
    layer->setDragArea(CRectF(0, 0, 31, 13));
    const CScriptBlock in = Handler("in"), drag = Handler("drag"), out = Handler("out"), click = Handler("click");
    layer->setEventHandler(kEventDragIn, &in);
    layer->setEventHandler(kEventDrag, &drag);
    layer->setEventHandler(kEventDragOut, &out);
    layer->setEventHandler(kEventClick, &click);

    Frame(21, 11, false, true, true);
    EXPECT_EQ(TakeFired(), std::vector<std::string>{"in/3p"});
    Frame(25, 12, false, false, true);
    EXPECT_EQ(TakeFired(), std::vector<std::string>{"drag/4p"});
    EXPECT_EQ(layer->getX(), 24.0f);
    EXPECT_EQ(layer->getY(), 11.0f);
    // The world matrix moved with it in the same pass.
    EXPECT_EQ(layer->getWorldMatrix().tx(), 24.0f);

    Frame(60, 30, false, false, true);
    EXPECT_EQ(layer->getX(), 30.0f) << "clamped to the right edge";
    EXPECT_EQ(layer->getY(), 12.0f) << "clamped to the bottom edge";
    Frame(0, 0, false, false, true);
    EXPECT_EQ(layer->getX(), 0.0f);
    EXPECT_EQ(layer->getY(), 0.0f);
    TakeFired();

    // Releasing ends the drag; a draggable layer never fires click.
    Frame(1, 1, true, false, false);
    EXPECT_EQ(TakeFired(), std::vector<std::string>{"out/5p"});
    Frame(40, 20, false, false, false);
    EXPECT_EQ(layer->getX(), 0.0f) << "no drag after the release";
    EXPECT_TRUE(TakeFired().empty());
}

TEST_F(LayerEvents, WithoutDragAreaTheLayerGoesAnywhere)
{
    auto layer = Add("a", Image(4, 4, ISurface::PIXEL_32, 0), 5, 5);
    layer->setDraggable(true);
    Frame(6, 6, false, true, true);
    Frame(-40, 100, false, false, true);
    EXPECT_EQ(layer->getX(), -41.0f);
    EXPECT_EQ(layer->getY(), 99.0f);
}

TEST_F(LayerEvents, UpdateDragStartsFromThePointerOfTheCurrentContext)
{
    auto layer = Add("a", Image(4, 4, ISurface::PIXEL_32, 0), 5, 5);
    const CScriptBlock in = Handler("in");
    layer->setEventHandler(kEventDragIn, &in);
    CPointerState pointer;
    pointer.game = CPointF(50, 20);
    pointer.held = true;
    m_stage->Events().setPointer(pointer);
    {
        CLayerEventContext::CScope scope(m_stage->Scene(), m_stage->Events());
        layer->updateDrag();
        EXPECT_TRUE(TakeFired().empty()) << "not draggable";
        layer->setDraggable(true);
        layer->updateDrag();
    }
    EXPECT_EQ(TakeFired(), std::vector<std::string>{"in/3p"});
    // The pointer was far from the layer; the drag still keeps the offset.
    Frame(52, 21, false, false, true);
    EXPECT_EQ(layer->getX(), 7.0f);
    EXPECT_EQ(layer->getY(), 6.0f);
}

TEST_F(LayerEvents, HoverAndDragSurviveACommitOfTheBackCopy)
{
    auto layer = Add("a", Image(4, 4, ISurface::PIXEL_32, 0), 0, 0);
    const CScriptBlock over = Handler("over");
    layer->setEventHandler(kEventRollover, &over);
    Frame(1, 1);
    EXPECT_EQ(TakeFired(), std::vector<std::string>{"over/1"});
    // A property change goes to a back copy, which the commit then shows.
    auto node = m_stage->Root()->findQuorvelLayer("a");
    node->editBackObject()->setAlpha(0.5f);
    m_stage->Commit();
    Frame(1, 1);
    EXPECT_TRUE(TakeFired().empty()) << "the new copy knows the pointer is already over it";
}

TEST_F(LayerEvents, PointerInGameCoordinatesMeetsLayersThroughTheWindowFit)
{
    // The window shows the game twice as large beside a 10-pixel bar: world
    // matrices include that fit, the pointer does not.
    auto layer = Add("a", Image(4, 4, ISurface::PIXEL_32, 0), 8, 0);
    CMatrix2D fit;
    fit.translate(10, 0);
    fit.scale(2, 2);
    CLayerEventContext context;
    context.setGameMatrix(fit);
    const CScriptBlock click = Handler("click");
    layer->setEventHandler(kEventClick, &click);
    context.setSink([this](const CScriptBlock& tag, int, bool) { m_fired.push_back(tag.Get("label")); });
    CLayerEventContext::CScope scope(m_stage->Scene(), context);
    for (const float x : {7.0f, 8.0f, 11.0f, 12.0f}) {
        CPointerState pointer;
        pointer.game = CPointF(x, 1);
        pointer.click = true;
        context.setPointer(pointer);
        m_stage->Root()->update(fit, 1.0f);
    }
    EXPECT_EQ(TakeFired(), (std::vector<std::string>{"click", "click"})) << "game x 8 and 11 only";
}

// Callbacks on a layer the engine owns (a text link's box) fire beside a
// script handler that takes the click, and report nothing to the sink.
TEST_F(LayerEvents, CallbacksFireBesideHandlersThatTakeTheClick)
{
    auto button = Add("b", Image(4, 4, ISurface::PIXEL_32, 0), 0, 0);
    auto box = Add("a", Image(4, 4, ISurface::PIXEL_32, 0), 0, 0);
    const CScriptBlock click = Handler("button");
    button->setEventHandler(kEventClick, &click);
    std::vector<std::string> called;
    CLayerCallbacks callbacks;
    callbacks.set([&] { called.push_back("click"); }, [&] { called.push_back("over"); },
                  [&] { called.push_back("out"); });
    // The callbacks follow the layer's place as the update pass leaves it.
    auto frame = [&](float x, float y, bool press) {
        Frame(x, y, press);
        CLayerEventContext::CScope scope(m_stage->Scene(), m_stage->Events());
        callbacks.dispatch(*box, box->getInverseWorldMatrix(), m_stage->Events());
    };
    frame(1, 1, false);
    EXPECT_TRUE(called.empty()) << "set under a resting pointer: no rollover for appearing";
    frame(10, 10, false);
    frame(1, 1, false);
    frame(2, 2, true);
    frame(2, 2, false);
    frame(10, 10, false);
    EXPECT_EQ(called, (std::vector<std::string>{"out", "over", "click", "out"}));
    EXPECT_EQ(TakeFired(), std::vector<std::string>{"button/0"}) << "only the script handler reaches the sink";

    called.clear();
    callbacks.clear();
    EXPECT_TRUE(callbacks.empty());
    frame(1, 1, true);
    EXPECT_TRUE(called.empty());
    // Set again while the pointer rests on the layer: it takes that as it is.
    callbacks.set([&] { called.push_back("click"); }, [&] { called.push_back("over"); },
                  [&] { called.push_back("out"); });
    frame(1, 1, false);
    frame(10, 10, false);
    EXPECT_EQ(called, std::vector<std::string>{"out"});
}

// Message text the player cannot see takes no pointer: with the message
// layers hidden, or the avoid cover up, they see none during the update.
TEST_F(LayerEvents, HiddenOrCoveredMessageLayersSeeNoPointer)
{
    class CWatcher : public CDisplayObject {
    public:
        void onUpdate(const CMatrix2D&, float, int32_t) override
        {
            const CLayerEventContext* context = m_scene ? m_scene->eventContext() : nullptr;
            seen = context ? context->pointer().game : CPointF(-2, -2);
        }
        CPointF seen;
    };
    auto watcher = std::make_shared<CWatcher>();
    m_stage->MessageLayers()["story"].object = watcher;
    auto seen = [&] {
        Frame(5, 6);
        return std::pair{watcher->seen.getX(), watcher->seen.getY()};
    };
    EXPECT_EQ(seen(), (std::pair{5.0f, 6.0f}));
    m_stage->SetMessageLayersHidden(true);
    EXPECT_EQ(seen(), (std::pair{-1.0f, -1.0f}));
    m_stage->SetMessageLayersHidden(false);
    m_stage->SetOverlay(std::make_shared<CDisplayObject>());
    EXPECT_EQ(seen(), (std::pair{-1.0f, -1.0f}));
    m_stage->SetOverlay(nullptr);
    EXPECT_EQ(seen(), (std::pair{5.0f, 6.0f}));
}

TEST(LayerEventNames, KindsAndPenetration)
{
    EXPECT_EQ(LayerEventKindByName("click"), kEventClick);
    EXPECT_EQ(LayerEventKindByName("dragout"), kEventDragOut);
    EXPECT_EQ(LayerEventKindByName("push"), -1);
    EXPECT_EQ(LayerEventKindByName(""), -1);
    const CScriptBlock none("setonclick"), on("setonclick", {{"penetration", "1"}}),
        off("setonclick", {{"penetration", "0"}});
    EXPECT_FALSE(IsPenetrating(kEventClick, none));
    EXPECT_TRUE(IsPenetrating(kEventClick, on));
    EXPECT_FALSE(IsPenetrating(kEventRollover, off));
    EXPECT_TRUE(IsPenetrating(kEventRollout, off)) << "rollout always penetrates";
    EXPECT_TRUE(IsPenetrating(kEventDrag, none));
}

}  // namespace
}  // namespace quorvel
