// The tween registry: identifier order, tweens added and ended from inside
// the walk, and the layer tweens of lytween with the layer's bookkeeping -
// a deleted layer stops them, finishTweens finishes them, the fade that
// brings a hidden layer back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "layer/quorvel_layer.h"
#include "layer/scene.h"
#include "layer/tween_layer.h"
#include "layer/tween_registry.h"
#include "layer_fakes.h"

namespace quorvel {
namespace {

using test::FakeImageLayer;
using test::FakeRenderer;
using test::Log;
using test::MakeSurface;

class TweenRegistryTest : public ::testing::Test {
protected:
    // Clearing first matters because the registry is declared before log, so log is destroyed
    // first, and a tween still held would keep a callback that pushes into it. The clear test
    // below shows that clear runs no completions.
    void TearDown() override { registry.clear(); }

    // A tween that logs "name:value" and "name done".
    std::unique_ptr<TTween<float>> logged(const std::string& name, double from, double to, int32_t duration)
    {
        // The setter casts to int before logging, so the values read as whole numbers: 0.7f logs
        // as "c:0" and 5.0f logs as "a:5".
        auto tween = std::make_unique<TTween<float>>(
            [this, name](float v) { log.push_back(name + ":" + std::to_string(static_cast<int>(v))); }, from, to,
            duration);
        // A test that calls setCompletion again replaces this logger, which is why no "a done"
        // appears in those logs.
        tween->setCompletion([this, name] { log.push_back(name + " done"); });
        return tween;
    }

    CTweenRegistry registry;
    std::vector<std::string> log;
};

// At 1000 the first update starts both tweens at their from value. At 1050, a is half way through
// its 100 ms run (5). b reaches 20 at the end of its 50 ms run, completes and is dropped in the
// same walk.
TEST_F(TweenRegistryTest, WalksInIdentifierOrderAndDropsEndedTweens)
{
    const int a = registry.add(logged("a", 0, 10, 100));
    const int b = registry.add(logged("b", 0, 20, 50));
    // Identifiers are handed out one apart, in the order the tweens are added.
    EXPECT_EQ(b, a + 1);
    registry.update(1000);
    registry.update(1050);
    EXPECT_EQ(log, (std::vector<std::string>{"a:0", "b:0", "a:5", "b:20", "b done"}));
    EXPECT_TRUE(registry.contains(a));
    EXPECT_FALSE(registry.contains(b));
    EXPECT_EQ(registry.size(), 1u);
}

// a ends at 110, and its completion adds c. c can be looked up at once but is not walked in that
// frame, so the log ends with "found". Its first update comes at 120 and shows its from value, 5.
TEST_F(TweenRegistryTest, TweensAddedDuringTheWalkWaitForTheNextFrame)
{
    int added = -1;
    auto first = logged("a", 0, 1, 10);
    first->setCompletion([&] {
        added = registry.add(logged("c", 5, 6, 10));
        // Findable at once, although it is not walked yet.
        log.push_back(registry.contains(added) ? "found" : "missing");
    });
    registry.add(std::move(first));
    registry.update(100);
    registry.update(110);
    EXPECT_EQ(log, (std::vector<std::string>{"a:0", "a:1", "found"}));
    registry.update(120);
    EXPECT_EQ(log.back(), "c:5");
    // This only shows that a real identifier came back, not the -1 the variable started with.
    EXPECT_GT(added, 0);
}

TEST_F(TweenRegistryTest, ACompletionMayEndLaterTweensOfTheSameWalk)
{
    auto first = logged("a", 0, 1, 10);
    int second = -1;
    // second is captured by reference, so the completion sees the identifier assigned two lines
    // below, before any update runs.
    first->setCompletion([&] { registry.finish(second); });
    registry.add(std::move(first));
    second = registry.add(logged("b", 0, 50, 1000));
    const int third = registry.add(logged("c", 0, 70, 1000));
    registry.update(100);
    registry.update(110);
    // b jumped to its end inside a's completion and was not moved again.
    EXPECT_EQ(log, (std::vector<std::string>{"a:0", "b:0", "c:0", "a:1", "b:50", "b done", "c:0"}));
    EXPECT_FALSE(registry.contains(second));
    EXPECT_TRUE(registry.contains(third));
}

// finish and stop return false when the identifier was found and true when there is no such tween.
// finish pushes the end value and runs the completion; stop does neither.
TEST_F(TweenRegistryTest, FinishAndStopFromOutsideTakeTheTweenAwayAtOnce)
{
    const int a = registry.add(logged("a", 0, 10, 100));
    const int b = registry.add(logged("b", 0, 10, 100));
    registry.update(1);
    EXPECT_FALSE(registry.finish(a));
    EXPECT_FALSE(registry.stop(b));
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_TRUE(registry.finish(a));  // gone
    // An identifier never handed out is treated the same as one already gone.
    EXPECT_TRUE(registry.stop(12345));
    EXPECT_EQ(log, (std::vector<std::string>{"a:0", "b:0", "a:10", "a done"}));
}

// a's completion adds "late" and then clears the registry. Both b and "late" are dropped without a
// value or a completion, so the log ends with "a:1".
TEST_F(TweenRegistryTest, ClearInsideTheWalkEndsEverythingAfterIt)
{
    auto first = logged("a", 0, 1, 10);
    first->setCompletion([&] {
        registry.add(logged("late", 0, 1, 10));
        registry.clear();
    });
    registry.add(std::move(first));
    registry.add(logged("b", 0, 1, 1000));
    registry.update(100);
    registry.update(110);
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"a:0", "b:0", "a:1"}));
}

// ---- layer tweens ----

struct LayerTweens : ::testing::Test {
    std::shared_ptr<Log> drawLog = std::make_shared<Log>();
    FakeRenderer renderer{drawLog};
    CScene scene{&renderer};
    // The scene owns the registry, so layer tweens and scene changes share one clock walk.
    CTweenRegistry& global = scene.tweens();

    // The tweens hold setters that refer to the layers made here.
    void TearDown() override { global.clear(); }

    std::shared_ptr<CQuorvelLayer> image()
    {
        auto layer = std::make_shared<FakeImageLayer>("img", drawLog, &renderer);
        layer->surface = MakeSurface(4, 4);
        // A fake image with a 4x4 surface, wrapped as a scene layer, so setters have a real front
        // object to move.
        return std::make_shared<CQuorvelLayer>(CLayerSet::kImageWrapper, &scene, layer);
    }
};

// Script units convert as follows: alpha 51 becomes 51/255 = 0.2, xscale 150 becomes 1.5 and
// yscale 25 becomes 0.25. left, top and rotate pass through unchanged. Every setter must raise the
// scene's change count.
TEST_F(LayerTweens, EveryPropertyInItsScriptUnit)
{
    const struct {
        const char* name;
        double script;
        float (IDisplayObject::*get)() const;
        float expected;
    } cases[] = {
        {"left", 12.5, &IDisplayObject::getX, 12.5f},  {"top", -4, &IDisplayObject::getY, -4.0f},
        {"alpha", 51, &IDisplayObject::getAlpha, 0.2f}, {"xscale", 150, &IDisplayObject::getXScale, 1.5f},
        {"yscale", 25, &IDisplayObject::getYScale, 0.25f}, {"rotate", 30, &IDisplayObject::getRotate, 30.0f},
    };
    for (const auto& c : cases) {
        auto layer = image();
        LayerTweenProperty property;
        // ParseLayerTweenProperty returns false when it accepts the name.
        ASSERT_FALSE(ParseLayerTweenProperty(c.name, property)) << c.name;
        const uint64_t changes = scene.changeCount();
        LayerTweenSetter(layer, property)(static_cast<float>(LayerTweenValue(property, c.script)));
        EXPECT_EQ(((*layer).*c.get)(), c.expected) << c.name;
        EXPECT_GT(scene.changeCount(), changes) << c.name << ": the frame must be composed again";
    }
    LayerTweenProperty property;
    // Names outside the six are refused. This includes a case change such as "Alpha" and the empty
    // string.
    for (const char* other : {"x", "anchorx", "Alpha", "", "visible"}) EXPECT_TRUE(ParseLayerTweenProperty(other, property));
}

TEST_F(LayerTweens, TheShownCopyMovesAcrossACommit)
{
    auto layer = image();
    auto tween = std::make_unique<TTween<float>>(LayerTweenSetter(layer, LayerTweenProperty::Left), 0, 100, 100);
    layer->addTween(global.add(std::move(tween)));
    global.update(1000);
    // A pending change clones the shown copy; the commit shows the clone,
    // and the tween goes on on it.
    layer->editBackObject()->setY(7);
    global.update(1010);
    // After the commit the clone is the front object. At 1050 it sits half way along the 100 ms
    // run (50) and keeps the Y set before the commit.
    layer->commit();
    global.update(1050);
    EXPECT_FLOAT_EQ(layer->getFrontObject()->getX(), 50);
    EXPECT_EQ(layer->getFrontObject()->getY(), 7);
}

TEST_F(LayerTweens, ADeletedLayerStopsItsTweens)
{
    auto layer = image();
    std::weak_ptr<CQuorvelLayer> weak = layer;
    bool completed = false;
    auto tween = std::make_unique<TTween<float>>(LayerTweenSetter(layer, LayerTweenProperty::Left), 0, 100, 100);
    tween->setCompletion([&] { completed = true; });
    const int id = global.add(std::move(tween));
    layer->addTween(id);
    global.update(1000);
    // The setter keeps no strong reference. Once the last owner lets go, the layer's own
    // bookkeeping takes its tween out of the registry, and no completion runs.
    layer.reset();  // the tween holds no reference of its own
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(global.contains(id));
    global.update(2000);
    EXPECT_FALSE(completed);
}

TEST_F(LayerTweens, FinishTweensSetsFinalValuesAndRunsCompletions)
{
    auto layer = image();
    int completions = 0;
    for (auto [property, to] : {std::pair{LayerTweenProperty::Left, 40.0}, std::pair{LayerTweenProperty::Top, 60.0}}) {
        auto tween = std::make_unique<TTween<float>>(LayerTweenSetter(layer, property), 0, to, 1000);
        // A repeat of -1 never ends on its own, so only finishTweens can end these tweens.
        tween->setRepeat(-1);
        tween->setCompletion([&] { ++completions; });
        layer->addTween(global.add(std::move(tween)));
    }
    global.update(1000);
    global.update(1100);
    // Both tweens jump to their end values (40, 60) and complete once each. The layer's identifier
    // set and the registry are left empty.
    layer->finishTweens();
    EXPECT_EQ(layer->getX(), 40);
    EXPECT_EQ(layer->getY(), 60);
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(layer->getTweens().empty());
    EXPECT_EQ(global.size(), 0u);
}

TEST_F(LayerTweens, RestoringAHiddenLayerFadesToItsBaseOpacity)
{
    auto layer = image();
    layer->setBaseOpacity(0.6f);
    layer->setVisible(false);
    auto old = std::make_unique<TTween<float>>(LayerTweenSetter(layer, LayerTweenProperty::Left), 0, 30, 5000);
    layer->addTween(global.add(std::move(old)));
    // The old Left tween starts here, 0 to 30 over 5000 ms.
    global.update(500);

    // RestoreHiddenLayer finishes the old tween, shows the layer at alpha 0, and adds a fade whose
    // identifier becomes the layer's only tween.
    const int id = RestoreHiddenLayer(layer);
    EXPECT_EQ(layer->getX(), 30);  // the old tween was finished
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->getAlpha(), 0);
    EXPECT_EQ(layer->getTweens(), (std::set<int>{id}));
    // The fade's first update is here, so its run starts at 1000. At 1250, alpha 0.15 is 0.6 ×
    // 250/1000, which fits a linear 1000 ms run. By 2000 it has ended on 0.6 and been dropped.
    global.update(1000);
    global.update(1250);
    EXPECT_NEAR(layer->getAlpha(), 0.15f, 1e-6);
    global.update(2000);
    EXPECT_FLOAT_EQ(layer->getAlpha(), 0.6f);
    EXPECT_FALSE(global.contains(id));
}

}  // namespace
}  // namespace quorvel
