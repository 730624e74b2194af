// CMatrix2D and CDisplayObject: the snap, the transform order, rotation
// normalisation, setters' dirty bits and the update and draw traversals.
#include <gtest/gtest.h>

#include <cmath>

#include "layer/display_object.h"

namespace quorvel {
namespace {

// The thresholds below are written in terms of the class's own tolerance, so they test where its
// cut-off lies and not a fixed number.
constexpr float kEps = CMatrix2D::kEpsilon;

// The six numbers read as the two rows of the affine matrix, a b tx then c d ty, the same order
// the CMatrix2D constructor takes; EXPECT_FLOAT_EQ allows a few units in the last place per field.
void ExpectMatrix(const CMatrix2D& m, float a, float b, float tx, float c, float d, float ty)
{
    EXPECT_FLOAT_EQ(m.a(), a);
    EXPECT_FLOAT_EQ(m.b(), b);
    EXPECT_FLOAT_EQ(m.tx(), tx);
    EXPECT_FLOAT_EQ(m.c(), c);
    EXPECT_FLOAT_EQ(m.d(), d);
    EXPECT_FLOAT_EQ(m.ty(), ty);
}

TEST(Matrix2D, PostMultipliesTranslationScaleAndRotation)
{
    CMatrix2D m;
    m.scale(2, 3);
    m.translate(5, 7);  // in the scaled frame: tx += 2*5, ty += 3*7
    ExpectMatrix(m, 2, 0, 10, 0, 3, 21);

    CMatrix2D r;
    r.rotate(0.5f);
    const float s = static_cast<float>(std::sin(0.5)), k = static_cast<float>(std::cos(0.5));
    // A positive angle gives a = d = cos and c = sin, b = -sin, so with y growing downwards the
    // turn is clockwise on screen.
    ExpectMatrix(r, k, -s, 0, s, k, 0);
}

TEST(Matrix2D, QuarterTurnIsExactAndClockwiseOnScreen)
{
    CMatrix2D m;
    m.rotate(90.0f / 180.0f * 3.1415927f);
    // cos is about -4.4e-8 before the snap; it must become exactly 0.
    EXPECT_EQ(m.a(), 0.0f);
    EXPECT_EQ(m.d(), 0.0f);
    float x, y;
    m.map(1, 0, x, y);  // a point to the right of the origin moves down (y grows downwards)
    // EXPECT_EQ rather than a tolerance: after the snap, (1, 0) maps to 1*a + 0*b = 0 and 1*c +
    // 0*d = 1 exactly.
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 1.0f);
}

TEST(Matrix2D, InverseUndoesAndZeroDeterminantGivesTheMatrixItself)
{
    CMatrix2D m;
    m.translate(10, -4);
    m.rotate(0.3f);
    m.scale(2, 0.5f);
    CMatrix2D product = m;
    // m times its inverse must be the identity; tx and ty get a looser bound because the
    // translations of 10 and -4 carry more absolute rounding than the unit linear part.
    product.multiply(CMatrix2D::inverse(m));
    EXPECT_NEAR(product.a(), 1, 1e-6);
    EXPECT_NEAR(product.b(), 0, 1e-6);
    EXPECT_NEAR(product.c(), 0, 1e-6);
    EXPECT_NEAR(product.d(), 1, 1e-6);
    EXPECT_NEAR(product.tx(), 0, 1e-5);
    EXPECT_NEAR(product.ty(), 0, 1e-5);

    CMatrix2D collapsed(0, 0, 12, 0, 1, 3);  // a layer with xscale 0
    // The determinant is 0*1 - 0*0 = 0, so inverse returns its input unchanged instead of dividing
    // by zero.
    const CMatrix2D inv = CMatrix2D::inverse(collapsed);
    ExpectMatrix(inv, 0, 0, 12, 0, 1, 3);
}

TEST(Matrix2D, DifferenceThresholds)
{
    const CMatrix2D base(1, 0, 5, 0, 1, 5);
    // A quarter of the tolerance in tx is not a difference; a whole unit in ty is.
    EXPECT_FALSE(base.differs(CMatrix2D(1, 0, 5 + kEps / 4, 0, 1, 5)));
    EXPECT_TRUE(base.differs(CMatrix2D(1, 0, 5, 0, 1, 6)));
    // Only a, b, c and d are compared, so translations of 100 and -100 are ignored.
    EXPECT_TRUE(base.sameLinearPart(CMatrix2D(1, 0, 100, 0, 1, -100)));
    EXPECT_FALSE(base.sameLinearPart(CMatrix2D(1 + 2 * kEps, 0, 5, 0, 1, 5)));
}

TEST(Rect, FloatRectangleOfWidthOneHasRightEqualToLeft)
{
    const CRectF r(3.5f, 2, 1, 1);
    // Right and bottom are inclusive, left + width - 1: 3.5 + 1 - 1 = 3.5.
    EXPECT_EQ(r.getRight(), r.getLeft());
    EXPECT_EQ(r.getBottom(), r.getTop());
}

TEST(DisplayObject, RotationIsNormalisedKeepingTheSign)
{
    const struct {
        float in, out;
    } cases[] = {{370, 10}, {-90, -90}, {370.5f, 10.5f}, {-370.5f, -10.5f}, {720, 0}, {359.5f, 359.5f}, {-720.25f, -0.25f}};
    for (const auto& c : cases) {
        CDisplayObject o;
        o.setRotate(c.in);
        EXPECT_FLOAT_EQ(o.getRotate(), c.out) << c.in;
    }
}

TEST(DisplayObject, SettersMarkWhatWentStale)
{
    using Setter = void (*)(CDisplayObject&);
    const struct {
        const char* name;
        Setter set;
        int32_t flags;
    } cases[] = {
        {"x", [](CDisplayObject& o) { o.setX(1); }, 1},
        {"y", [](CDisplayObject& o) { o.setY(1); }, 1},
        {"alpha", [](CDisplayObject& o) { o.setAlpha(0.5f); }, 0},
        {"anchorX", [](CDisplayObject& o) { o.setAnchorX(1); }, 1},
        {"anchorY", [](CDisplayObject& o) { o.setAnchorY(1); }, 1},
        {"xScale", [](CDisplayObject& o) { o.setXScale(2); }, 3},
        {"yScale", [](CDisplayObject& o) { o.setYScale(2); }, 3},
        {"rotate", [](CDisplayObject& o) { o.setRotate(45); }, 3},
        {"reverseX", [](CDisplayObject& o) { o.setReverseX(true); }, 3},
        {"reverseY", [](CDisplayObject& o) { o.setReverseY(true); }, 3},
        {"clip", [](CDisplayObject& o) { o.setClip(CRectF(0, 0, 4, 4)); }, 2},
        {"layerMode 3", [](CDisplayObject& o) { o.setLayerMode(3); }, 4},
        {"layerMode 1", [](CDisplayObject& o) { o.setLayerMode(1); }, 0},
        {"visible", [](CDisplayObject& o) { o.setVisible(false); }, 0},
        // Equal values change nothing: setting the same value, a full turn, the empty clip.
        {"same x", [](CDisplayObject& o) { o.setX(0); }, 0},
        {"same scale", [](CDisplayObject& o) { o.setXScale(1); }, 0},
        {"full turn", [](CDisplayObject& o) { o.setRotate(360); }, 0},
        {"same clip", [](CDisplayObject& o) { o.setClip(CRectF()); }, 0},
    };
    for (const auto& c : cases) {
        CDisplayObject o;
        // Clears all three bits first so each case sees only what its setter adds.
        o.clearDirtyFlags(7);
        c.set(o);
        EXPECT_EQ(o.getDirtyFlags(), c.flags) << c.name;
    }
}

TEST(DisplayObject, AnchorIsThePivotOfRotationAndMirroring)
{
    CDisplayObject o;
    o.setX(10);
    o.setY(20);
    o.setAnchorX(5);
    o.setAnchorY(5);
    CMatrix2D m;
    o.applyLocalTransform(m);
    float x, y;
    m.map(5, 5, x, y);  // neutral: the anchor does not move the image
    EXPECT_FLOAT_EQ(x, 15);
    EXPECT_FLOAT_EQ(y, 25);

    // Rotation and mirroring both turn about the anchor, so (5, 5) must still land on (15, 25)
    // afterwards.
    o.setRotate(90);
    o.setReverseX(true);
    m = CMatrix2D();
    o.applyLocalTransform(m);
    m.map(5, 5, x, y);
    EXPECT_FLOAT_EQ(x, 15);
    EXPECT_FLOAT_EQ(y, 25);
    // One pixel right of the anchor: mirrored to the left, then turned a
    // quarter clockwise, it ends one pixel above the anchor.
    m.map(6, 5, x, y);
    EXPECT_FLOAT_EQ(x, 15);
    EXPECT_FLOAT_EQ(y, 24);
}

// A node with children and a size that records what the traversal hands it.
class Node : public CDisplayObject {
public:
    // Forwards update and draw to its raw child pointers with the matrix and alpha the base class
    // hands it, so the counters and last values show what the base traversal computed and passed
    // on.
    explicit Node(float w = 0, float h = 0) : w(w), h(h) {}
    float getWidth() const override { return w; }
    float getHeight() const override { return h; }
    void onUpdate(const CMatrix2D& m, float a, int32_t f) override
    {
        ++updates;
        // f is the dirty set the base passes for this node in this pass.
        lastFlags = f;
        for (Node* c : children) c->update(m, a);
    }
    void onDraw(const CMatrix2D& m, float a, int32_t f) override
    {
        ++draws;
        lastFlags = f;
        lastAlpha = a;
        for (Node* c : children) c->draw(m, a);
    }
    float w, h;
    std::vector<Node*> children;
    int updates = 0, draws = 0;
    int32_t lastFlags = -1;
    float lastAlpha = -1;
};

TEST(DisplayObject, ScaleZeroOrNegativeHidesTheSubtree)
{
    // For a scale of 0 or below, neither the parent's hooks nor the child's run in update or in
    // draw.
    for (float scale : {0.0f, -1.0f}) {
        Node parent, child;
        parent.children.push_back(&child);
        parent.setYScale(scale);
        parent.update(CMatrix2D(), 1);
        parent.draw(CMatrix2D(), 1);
        EXPECT_EQ(parent.updates + parent.draws + child.updates + child.draws, 0) << scale;
    }
}

TEST(DisplayObject, TransparentNodeIsUpdatedButNotDrawn)
{
    Node parent, child;
    parent.children.push_back(&child);
    // Alpha 0 skips drawing only; the update pass still reaches the child.
    parent.setAlpha(0);
    parent.update(CMatrix2D(), 1);
    parent.draw(CMatrix2D(), 1);
    EXPECT_EQ(parent.updates, 1);
    EXPECT_EQ(child.updates, 1);
    EXPECT_EQ(parent.draws, 0);
    EXPECT_EQ(child.draws, 0);
}

TEST(DisplayObject, InvisibleNodeStopsTheTraversalButKeepsItsMatrixCurrent)
{
    Node parent, child;
    parent.children.push_back(&child);
    parent.setVisible(false);
    parent.setX(7);
    parent.draw(CMatrix2D(), 1);
    // The hooks are skipped, yet the world matrix gets x 7 and matrix bit 1 is cleared.
    EXPECT_EQ(parent.draws + child.draws, 0);
    EXPECT_FLOAT_EQ(parent.getWorldMatrix().tx(), 7);
    EXPECT_EQ(parent.getDirtyFlags() & 1, 0);
}

TEST(DisplayObject, OpacityAccumulatesDownTheTree)
{
    Node parent, child;
    parent.children.push_back(&child);
    parent.setAlpha(0.5f);
    child.setAlpha(0.5f);
    parent.draw(CMatrix2D(), 0.8f);
    // 0.8 * 0.5 * 0.5 = 0.2 reaches the child's onDraw.
    EXPECT_FLOAT_EQ(child.lastAlpha, 0.2f);
}

TEST(DisplayObject, ParentMoveMarksChildrenMatrixOnlyAndTurnMarksAppearance)
{
    Node parent, child;
    parent.children.push_back(&child);
    parent.draw(CMatrix2D(), 1);
    EXPECT_EQ(child.lastFlags, 3);  // the first traversal computes everything
    EXPECT_EQ(child.getDirtyFlags(), 0);

    parent.draw(CMatrix2D(), 1);
    // Nothing changed since the last draw, so the child is handed no bits.
    EXPECT_EQ(child.lastFlags, 0);

    parent.setX(5);
    parent.draw(CMatrix2D(), 1);
    // A move only shifts the child, bit 1; its identity local transform puts its world tx at 5.
    EXPECT_EQ(child.lastFlags, 1);
    EXPECT_FLOAT_EQ(child.getWorldMatrix().tx(), 5);

    parent.setRotate(30);
    parent.draw(CMatrix2D(), 1);
    // A turn or a scale of the parent changes the child's linear part too, so the child gets 1 and
    // 2.
    EXPECT_EQ(child.lastFlags, 3);

    parent.setXScale(2);
    parent.draw(CMatrix2D(), 1);
    EXPECT_EQ(child.lastFlags, 3);
}

TEST(DisplayObject, DrawClearsAppearanceBitButLeavesColorKeyBit)
{
    Node o;
    o.setLayerMode(3);
    o.draw(CMatrix2D(), 1);
    // Drawing clears bits 1 and 2 but keeps the colour-key bit 4.
    EXPECT_EQ(o.getDirtyFlags(), 4);
    o.setXScale(2);
    o.update(CMatrix2D(), 1);  // an update pass does not count as a draw
    EXPECT_EQ(o.getDirtyFlags(), 4 | 2);
}

TEST(DisplayObject, BoundsMapTheCornersThroughTheTransform)
{
    Node o(10, 20);
    o.setX(5);
    std::vector<CPolygon> polygons;
    o.getBounds(polygons, CMatrix2D(), false);
    ASSERT_EQ(polygons.size(), 1u);
    const CPolygon expected = {CPointF(5, 0), CPointF(14, 0), CPointF(14, 19), CPointF(5, 19)};
    // Corners are inclusive, like CRectF: x 5 + 10 - 1 = 14 and 20 - 1 = 19.
    EXPECT_EQ(polygons[0], expected);

    // With true, x 5 is not applied again, so the corners run from x 100 to 100 + 10 - 1 = 109.
    o.getBounds(polygons, CMatrix2D(1, 0, 100, 0, 1, 0), true);  // the matrix already holds the node
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[1][0], CPointF(100, 0));
    EXPECT_EQ(polygons[1][2], CPointF(109, 19));

    Node empty(0, 20);
    empty.getBounds(polygons, CMatrix2D(), false);
    // The vector is appended to, not cleared, and a zero width adds no polygon, so the count stays
    // at 2.
    EXPECT_EQ(polygons.size(), 2u);
}

TEST(DisplayObject, CloneWithPropertiesCopiesEverythingWithoutGivesDefaults)
{
    CDisplayObject o;
    o.setX(3);
    o.setAlpha(0.25f);
    o.setRotate(-45);
    o.setReverseY(true);
    o.setClip(CRectF(1, 2, 3, 4));
    o.setLayerMode(2);
    o.setVisible(false);
    // An update under a scale-2 parent makes the world matrix something other than the identity,
    // so the clone's copy of it is a real check.
    o.update(CMatrix2D(2, 0, 0, 0, 2, 0), 1);
    const auto copy = o.clone(true);
    EXPECT_EQ(copy->getX(), 3);
    EXPECT_EQ(copy->getAlpha(), 0.25f);
    EXPECT_EQ(copy->getRotate(), -45);
    EXPECT_TRUE(copy->getReverseY());
    EXPECT_EQ(copy->getClip(), CRectF(1, 2, 3, 4));
    EXPECT_EQ(copy->getLayerMode(), 2);
    EXPECT_FALSE(copy->isVisible());
    EXPECT_EQ(copy->getDirtyFlags(), o.getDirtyFlags());
    auto* typed = dynamic_cast<CDisplayObject*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_FALSE(typed->getWorldMatrix().differs(o.getWorldMatrix()));

    const auto fresh = o.clone(false);
    // clone(false) gives a default object: x 0, visible, and flags 3 like any new object.
    EXPECT_EQ(fresh->getX(), 0);
    EXPECT_TRUE(fresh->isVisible());
    EXPECT_EQ(fresh->getDirtyFlags(), 3);
}

}  // namespace
}  // namespace quorvel
