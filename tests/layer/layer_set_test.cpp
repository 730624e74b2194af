// CLayerSet: name order, dotted paths, front and back pages and commits,
// and the passes over a group's children.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <utility>

#include "layer/layer_set.h"
#include "layer_fakes.h"

namespace quorvel {
namespace {

using test::FakeImageLayer;
using test::Log;
using test::MakeSurface;

// The root group has no scene, and image layers get no renderer, so every draw in these tests logs
// "into frame".
struct Tree {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<CLayerSet> root = std::make_shared<CLayerSet>(CLayerSet::kGroup, nullptr);

    std::shared_ptr<CLayerSet> image(const std::string& name, int32_t w = 4, int32_t h = 4)
    {
        auto layer = std::make_shared<FakeImageLayer>(name, log);
        layer->surface = MakeSurface(w, h);
        return std::make_shared<CLayerSet>(CLayerSet::kImageWrapper, nullptr, layer);
    }
    // The log of one pass, emptied for the next.
    Log take()
    {
        Log out = *log;
        log->clear();
        return out;
    }
    // Clears the log first, so lines left by setLayer or commit are dropped. It then draws the
    // front page with the identity matrix and opacity 1.
    Log draw()
    {
        log->clear();
        root->draw(CMatrix2D(), 1);
        return take();
    }
};

// Only the sign of compareNames matters. E.g. for -7, (v > 0) - (v < 0) = 0 - 1 = -1.
int Sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(LayerNames, OrderTable)
{
    const struct {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"9", "10", -1},       // integers by value
        {"10", "bg", -1},      // otherwise bytewise: '1' < 'b'
        {"-1", "", -1},        // the empty name is the integer 0
        {"", "2", -1},
        {"-5", "-10", 1},
        {"01", "1", 0},        // same value, same name
        {"-0", "", 0},
        {"99999999999999999999", "100000000000000000000", -1},  // no overflow
        {"ab", "abc", -1},     // a proper prefix first
        {"abd", "abc", 1},
        {"a", "\x81\x40", -1}, // bytes are unsigned
        {"1a", "10", 1},
    };
    // Each pair is checked in both orders with the negated expectation, so the order must also be
    // antisymmetric.
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(CLayerSet::compareNames(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(CLayerSet::compareNames(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(LayerNames, PathSplitsAtTheFirstSingleByteDot)
{
    const struct {
        const char *path, *head, *rest;
        bool split;
    } cases[] = {
        {"a.b.c", "a", "b.c", true},
        {"abc", "abc", "", false},
        {"\x95\x5C.x", "\x95\x5C", "x", true},  // a double-byte name before the dot
        {"\x81.b", "\x81.b", "", false},         // a lead byte takes the next byte whatever it is
        {".a", "", "a", true},
    };
    for (const auto& c : cases) {
        std::string head, rest;
        // The return value says whether a dot was found. With no split, head holds the whole path
        // and rest is empty.
        EXPECT_EQ(CLayerSet::splitPath(c.path, head, rest), c.split) << c.path;
        EXPECT_EQ(head, c.head) << c.path;
        EXPECT_EQ(rest, c.rest) << c.path;
    }
}

TEST(LayerNames, InUtf8GamesEveryDotSplits)
{
    // "あ.b": the bytes E3 81 82 read as Shift_JIS would swallow the dot.
    std::string head, rest;
    // The last argument selects the reading in which every dot splits, whatever byte comes before
    // it.
    EXPECT_TRUE(CLayerSet::splitPath("\xE3\x81\x82.b", head, rest, true));
    EXPECT_EQ(head, "\xE3\x81\x82");
    EXPECT_EQ(rest, "b");
}

// The child map against the plain rule it must keep: a name goes before
// the first entry not less than it, found by walking from the start; equal
// names replace in place. Random runs over a pool that mixes integer names
// (some equal in value) with other names, so that halving and walking both
// get their turn.
TEST(LayerNames, TheChildMapKeepsTheOrderOfTheWalkingRule)
{
    // Several names are equal in value: "1" and "01", or "-0", "0" and "". This exercises
    // replacement under a different spelling.
    const std::vector<std::string> pool = {"1",  "01", "2",  "10", "-3", "-0", "0",  "",   "007", "1a",
                                           "b",  "2x", "bg", "a",  "10a", "9",  "99", "-",  "100", "zz"};
    // A fixed seed makes every run repeat the same sequence.
    std::mt19937 random(7);
    for (int run = 0; run < 300; ++run) {
        CLayerSet::CChildMap map;
        std::vector<std::pair<std::string, int>> expected;  // the walking rule, by hand
        std::map<int, std::shared_ptr<CLayerSet>> layers;
        // Each run keeps to integer names, to other names, or mixes them.
        const int kind = run % 3;
        for (int step = 0; step < 60; ++step) {
            std::string name = pool[random() % pool.size()];
            // Here "-" counts as an integer too. This only decides which runs see it, since the
            // expected order is built with compareNames itself.
            const bool integer = name.empty() || name.find_first_not_of("-0123456789") == std::string::npos;
            if ((kind == 0 && !integer) || (kind == 1 && integer)) continue;
            // About one step in four removes a name.
            const bool remove = random() % 4 == 0;
            // Matching goes by compareNames equality, so "01" finds an entry stored as "1".
            auto same = [&](const auto& entry) { return CLayerSet::compareNames(entry.first, name) == 0; };
            auto found = std::find_if(expected.begin(), expected.end(), same);
            if (remove) {
                // erase must report whether a name equal in value was present.
                EXPECT_EQ(map.erase(name), found != expected.end());
                if (found != expected.end()) expected.erase(found);
            } else {
                auto layer = std::make_shared<CLayerSet>(CLayerSet::kGroup, nullptr);
                map.set(name, layer);
                // An equal name keeps its entry's place and stored spelling; only the layer
                // changes.
                if (found != expected.end()) {
                    found->second = step;
                } else {
                    auto at = expected.begin();
                    while (at != expected.end() && CLayerSet::compareNames(at->first, name) < 0) ++at;
                    expected.insert(at, {name, step});
                }
                // Layers are keyed by step, so expected[i].second finds the layer that the entry
                // should hold now.
                layers[step] = layer;
            }
            ASSERT_EQ(map.size(), expected.size());
            size_t i = 0;
            // After each step the whole map is compared in order: names as first stored, layers,
            // and find by the stored name.
            for (const auto& [entryName, layer] : map) {
                ASSERT_EQ(entryName, expected[i].first) << "run " << run << " step " << step;
                EXPECT_EQ(layer, layers[expected[i].second]);
                EXPECT_EQ(map.find(entryName), layer);
                ++i;
            }
        }
    }
}

TEST(LayerSet, APathOfTooManyPartsIsRefused)
{
    Tree t;
    std::string deep = "a";
    // This builds 20000 parts. setLayer returns true on failure and creates nothing.
    for (int i = 1; i < 20000; ++i) deep += ".a";
    EXPECT_TRUE(t.root->setLayer(deep, t.image("x")));
    EXPECT_TRUE(t.root->getBackChildren().empty());
    std::string allowed = "a";
    // This builds exactly kMaxPathDepth parts, which is the deepest path accepted.
    for (size_t i = 1; i < CLayerSet::kMaxPathDepth; ++i) allowed += ".a";
    EXPECT_FALSE(t.root->setLayer(allowed, t.image("x")));
    EXPECT_NE(t.root->findLayer(allowed), nullptr);
}

TEST(LayerSet, ChildrenDrawBottomFirstAndUpdateTopFirst)
{
    Tree t;
    // By the naming order 9 < 10 < bg. Draws go from the lowest name up and updates from the
    // highest down, whatever the insertion order.
    for (const char* name : {"bg", "10", "9"}) t.root->setLayer(name, t.image(name));
    t.root->commit();
    EXPECT_EQ(t.draw(), (Log{"draw 9 at 0,0 scale 1 alpha 1 into frame", "draw 10 at 0,0 scale 1 alpha 1 into frame",
                            "draw bg at 0,0 scale 1 alpha 1 into frame"}));
    t.root->update(CMatrix2D(), 1);
    EXPECT_EQ(t.take(), (Log{"update bg", "update 10", "update 9"}));
}

TEST(LayerSet, NewLayerIsVisibleOnlyAfterCommit)
{
    Tree t;
    t.root->setLayer("a", t.image("a"));
    EXPECT_TRUE(t.root->getFrontChildren().empty());
    EXPECT_EQ(t.root->getBackChildren().size(), 1u);
    EXPECT_TRUE(t.draw().empty());
    // setLayer writes only the back page. draw reads the front page and drawBack reads the back
    // page.
    t.root->drawBack(CMatrix2D(), 1);  // a transition sees the back page
    EXPECT_EQ(t.take().size(), 1u);

    t.root->commit();
    EXPECT_EQ(t.draw().size(), 1u);
    EXPECT_EQ(t.root->getFrontChildren().size(), 1u);
}

TEST(LayerSet, BackObjectIsClonedOnFirstChangeAndReleasedByCommit)
{
    Tree t;
    auto layer = t.image("a");
    t.root->setLayer("a", layer);
    t.root->commit();
    // After a commit both pages share one object, until the first edit.
    EXPECT_EQ(layer->getBackObject(), layer->getFrontObject());

    std::weak_ptr<IDisplayObject> oldFront = layer->getFrontObject();
    // The first edit clones the front object with its properties.
    auto back = layer->editBackObject();
    EXPECT_NE(back, layer->getFrontObject());
    EXPECT_EQ(layer->editBackObject(), back);  // later changes go to the same copy
    back->setX(12);
    // getX reads the front copy, which still has 0 until the commit.
    EXPECT_EQ(layer->getX(), 0);
    EXPECT_EQ(layer->getSurface(), std::dynamic_pointer_cast<ILayer>(back)->getSurface());

    t.root->commit();  // children are committed through the root
    EXPECT_EQ(layer->getX(), 12);
    EXPECT_EQ(layer->getFrontObject(), back);
    // Once the commit replaces the front, nothing else held the old object, so it is freed.
    EXPECT_TRUE(oldFront.expired());
}

TEST(LayerSet, CommitClearsRemovedChildrenFromTheFront)
{
    Tree t;
    t.root->setLayer("a", t.image("a"));
    t.root->setLayer("b", t.image("b"));
    t.root->commit();
    // Removal goes through setLayer with a null layer and affects only the back page.
    t.root->setLayer("a", nullptr);
    EXPECT_EQ(t.root->getFrontChildren().size(), 2u);
    EXPECT_EQ(t.root->getBackChildren().size(), 1u);
    // Removing a missing name, or a path through a missing group, is not an error and creates no
    // group on the way.
    EXPECT_FALSE(t.root->setLayer("missing", nullptr));
    EXPECT_FALSE(t.root->setLayer("missing.deeper", nullptr));
    EXPECT_EQ(t.root->findLayer("missing"), nullptr);
    t.root->commit();
    ASSERT_EQ(t.root->getFrontChildren().size(), 1u);
    EXPECT_EQ(t.root->getFrontChildren().begin()->first, "b");
}

TEST(LayerSet, DottedPathCreatesAnEmptyGroupThatScalesItsChildren)
{
    Tree t;
    // The root's x scale is set before the group is created, to show the group does not inherit
    // it. It is reset before drawing so the drawn scale comes only from the group.
    t.root->setXScale(3);  // the new group is a clone without properties
    auto b = t.image("b");
    EXPECT_FALSE(t.root->setLayer("a.b", b));
    auto a = t.root->findLayer("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getKind(), CLayerSet::kGroup);
    EXPECT_EQ(a->getXScale(), 1);
    EXPECT_EQ(t.root->findLayer("a.b"), b);
    t.root->setXScale(1);
    t.root->commit();

    a->editBackObject()->setXScale(0.5f);
    // After editBackObject, getBackObject returns the same copy, so both scales land on it.
    a->getBackObject()->setYScale(0.5f);
    t.root->commit();
    EXPECT_EQ(t.draw(), (Log{"draw b at 0,0 scale 0.5 alpha 1 into frame"}));
}

TEST(LayerSet, PathThroughAnImageLayerChangesNothing)
{
    Tree t;
    auto x = t.image("x");
    t.root->setLayer("x", x);
    // A path through an image wrapper fails, and nothing is added at any level.
    EXPECT_TRUE(t.root->setLayer("x.y", t.image("y")));
    EXPECT_EQ(t.root->findLayer("x.y"), nullptr);
    EXPECT_EQ(t.root->findLayer("x"), x);
    EXPECT_EQ(t.root->getBackChildren().size(), 1u);
    EXPECT_TRUE(x->setLayer("y", t.image("y")));
    EXPECT_TRUE(x->getBackChildren().empty());
}

TEST(LayerSet, ReplacingKeepsThePlaceAndTheNameOfTheEntry)
{
    Tree t;
    t.root->setLayer("1", t.image("one"));
    t.root->setLayer("2", t.image("two"));
    auto replacement = t.image("uno");
    // "01" equals "1" in value, so it replaces that entry in first place and keeps the stored name
    // "1".
    t.root->setLayer("01", replacement);
    ASSERT_EQ(t.root->getBackChildren().size(), 2u);
    EXPECT_EQ(t.root->getBackChildren().begin()->first, "1");
    EXPECT_EQ(t.root->findLayer("1"), replacement);
}

TEST(LayerSet, GroupPassesItsMatrixAndOpacityToChildren)
{
    Tree t;
    t.root->setLayer("g.c", t.image("c"));
    t.root->commit();
    auto g = t.root->findLayer("g");
    // These setters show without a commit, so they reach the shown copy.
    g->setX(10);
    g->setY(20);
    g->setAlpha(0.5f);
    // The child's position is composed with the group's move, and its opacity is multiplied by the
    // group's.
    EXPECT_EQ(t.draw(), (Log{"draw c at 10,20 scale 1 alpha 0.5 into frame"}));
    g->setVisible(false);
    EXPECT_TRUE(t.draw().empty());
}

TEST(LayerSet, IsDirtyLooksAtThePageObjectsAndNestedGroups)
{
    Tree t;
    t.root->setLayer("g.c", t.image("c"));
    t.root->commit();
    t.draw();
    // With false the check covers the shown page, with true the back page; either way it looks
    // down into nested groups.
    EXPECT_FALSE(t.root->isDirty(false));
    EXPECT_FALSE(t.root->isDirty(true));

    auto c = t.root->findLayer("g.c");
    c->editBackObject()->setXScale(2);  // only the back copy changed
    EXPECT_FALSE(t.root->isDirty(false));
    EXPECT_TRUE(t.root->isDirty(true));

    c->setX(3);  // the shown copy moved
    EXPECT_TRUE(t.root->isDirty(false));
}

// Reports a video source and counts how often it is refreshed.
struct VideoLayer : CLayerSet {
    using CLayerSet::CLayerSet;
    bool hasVideoSource() const override { return true; }
    void refreshVideoSource() override { ++refreshes; }
    int refreshes = 0;
};

TEST(LayerSet, VideoSourceKeepsThePageDirtyAndRefreshesBeforeBackDraws)
{
    Tree t;
    auto image = std::make_shared<FakeImageLayer>("v", t.log);
    image->surface = MakeSurface(2, 2);
    auto video = std::make_shared<VideoLayer>(CLayerSet::kImageWrapper, nullptr, image);
    t.root->setLayer("v", video);
    t.root->commit();
    t.draw();
    // Even right after a draw, a video source keeps the shown page dirty.
    EXPECT_TRUE(t.root->isDirty(false));
    t.root->drawBack(CMatrix2D(), 1);
    EXPECT_EQ(video->refreshes, 1);
}

TEST(LayerSet, EventSwitchesReachBothCopiesAndEveryChildOfAGroup)
{
    Tree t;
    auto a = t.image("a");
    t.root->setLayer("g.a", a);
    t.root->commit();
    auto b = t.image("b");
    t.root->setLayer("g.b", b);  // only in the back page of g
    // Taking the back copy first gives a separate object, so the check shows the switch reaching
    // both copies.
    auto aBack = std::dynamic_pointer_cast<ILayer>(a->editBackObject());

    // Only kind 0 is switched off; the other kinds stay on, as b shows.
    t.root->setEventEnabled(0, false);
    EXPECT_FALSE(a->isEventEnabled(0));
    EXPECT_FALSE(aBack->isEventEnabled(0));
    EXPECT_FALSE(b->isEventEnabled(0));
    EXPECT_TRUE(b->isEventEnabled(1));
}

TEST(LayerSet, GroupBoundsCoverItsChildren)
{
    Tree t;
    t.root->setLayer("g.a", t.image("a", 10, 10));
    auto b = t.image("b", 4, 2);
    b->setX(20);
    t.root->setLayer("g.b", b);
    auto g = t.root->findLayer("g");
    g->setX(100);
    std::vector<CPolygon> outlines;
    // One outline per child, in name order, with the group's x of 100 included. Corner 2 of b is
    // (100 + 20 + 4 - 1, 2 - 1) = (123, 1).
    g->getBackBounds(outlines, CMatrix2D(), false);
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_EQ(outlines[0][0], CPointF(100, 0));
    EXPECT_EQ(outlines[1][2], CPointF(123, 1));
    t.root->commit();
    outlines.clear();
    // Passing true leaves out the group's own move, giving 123 - 100 = 23.
    g->getBounds(outlines, CMatrix2D(), true);  // without the group's own move
    EXPECT_EQ(outlines[1][2], CPointF(23, 1));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// An image layer whose update runs a script-like action, as a click handler
// run at once from the update pass does.
struct ActingLayer : test::FakeImageLayer {
    using FakeImageLayer::FakeImageLayer;
    // std::exchange clears action before the call, so the action runs once and a nested update
    // cannot run it again.
    void onUpdate(const CMatrix2D& m, float a, int32_t f) override
    {
        FakeImageLayer::onUpdate(m, a, f);
        if (action) std::exchange(action, nullptr)();
    }
    std::function<void()> action;
};

TEST(LayerSet, UpdatePassSurvivesHandlersThatChangeAndCommitTheTree)
{
    Tree t;
    auto acting = std::make_shared<ActingLayer>("top", t.log);
    acting->surface = MakeSurface(2, 2);
    // "z" sorts after "a", so the update pass reaches it first and its action runs before "a" is
    // updated.
    t.root->setLayer("z", std::make_shared<CLayerSet>(CLayerSet::kImageWrapper, nullptr, acting));
    t.root->setLayer("a", t.image("a"));
    t.root->commit();
    acting->action = [&t] {
        t.root->setLayer("a", nullptr);
        t.root->setLayer("z", nullptr);
        t.root->commit();
    };
    // The action removes both children and commits in the middle of this pass.
    t.root->update(CMatrix2D(), 1);
    // The pass finishes over the page it started with.
    EXPECT_EQ(t.take(), (Log{"update top", "update a"}));
    // The commit inside the pass still took effect.
    EXPECT_TRUE(t.root->getFrontChildren().empty());
}

}  // namespace
}  // namespace quorvel
