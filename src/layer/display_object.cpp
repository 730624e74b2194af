// CDisplayObject: the common node. Setters record what went stale in the dirty
// flags; the traversal recomputes the world matrix only when the node or its
// parent moved, and hands the hooks the accumulated opacity.
#include "layer/display_object.h"

#include <cmath>

namespace quorvel {

namespace {

constexpr float kPi = 3.1415927f;

// Keeps the sign and the fraction: 370.5 -> 10.5, -370.5 -> -10.5.
float NormaliseDegrees(float v)
{
    if (!std::isfinite(v)) return 0;  // an unbounded angle would poison every matrix below
    if (std::fabs(v) < 2147483520.0f) {
        const int32_t whole = static_cast<int32_t>(v);
        return v - static_cast<float>(whole / 360 * 360);
    }
    return std::fmod(v, 360.0f);
}

}  // namespace

std::shared_ptr<IDisplayObject> CDisplayObject::clone(bool withProperties) const
{
    auto copy = std::make_shared<CDisplayObject>();
    if (withProperties) copy->copyPropertiesFrom(*this);
    copy->m_scene = m_scene;
    return copy;
}

void CDisplayObject::copyPropertiesFrom(const CDisplayObject& o)
{
    m_x = o.m_x;
    m_y = o.m_y;
    m_alpha = o.m_alpha;
    m_anchorX = o.m_anchorX;
    m_anchorY = o.m_anchorY;
    m_xScale = o.m_xScale;
    m_yScale = o.m_yScale;
    m_rotate = o.m_rotate;
    m_reverseX = o.m_reverseX;
    m_reverseY = o.m_reverseY;
    m_clip = o.m_clip;
    m_layerMode = o.m_layerMode;
    m_visible = o.m_visible;
    m_dirtyFlags = o.m_dirtyFlags;
    m_worldMatrix = o.m_worldMatrix;
    m_parentMatrix = o.m_parentMatrix;
}

void CDisplayObject::update(const CMatrix2D& parentMatrix, float parentAlpha)
{
    traverse(parentMatrix, parentAlpha, false);
}

void CDisplayObject::draw(const CMatrix2D& parentMatrix, float parentAlpha)
{
    traverse(parentMatrix, parentAlpha, true);
}

void CDisplayObject::setX(float value)
{
    if (value == m_x) return;
    m_x = value;
    m_dirtyFlags |= kDirtyMatrix;
    noteSceneChange();
}

void CDisplayObject::setY(float value)
{
    if (value == m_y) return;
    m_y = value;
    m_dirtyFlags |= kDirtyMatrix;
    noteSceneChange();
}

void CDisplayObject::setAnchorX(float value)
{
    if (value == m_anchorX) return;
    m_anchorX = value;
    m_dirtyFlags |= kDirtyMatrix;
    noteSceneChange();
}

void CDisplayObject::setAnchorY(float value)
{
    if (value == m_anchorY) return;
    m_anchorY = value;
    m_dirtyFlags |= kDirtyMatrix;
    noteSceneChange();
}

void CDisplayObject::setXScale(float value)
{
    if (value == m_xScale) return;
    m_xScale = value;
    m_dirtyFlags |= kDirtyMatrix | kDirtyAppearance;
    noteSceneChange();
}

void CDisplayObject::setYScale(float value)
{
    if (value == m_yScale) return;
    m_yScale = value;
    m_dirtyFlags |= kDirtyMatrix | kDirtyAppearance;
    noteSceneChange();
}

void CDisplayObject::setRotate(float degrees)
{
    const float value = NormaliseDegrees(degrees);
    if (value == m_rotate) return;
    m_rotate = value;
    m_dirtyFlags |= kDirtyMatrix | kDirtyAppearance;
    noteSceneChange();
}

void CDisplayObject::setReverseX(bool value)
{
    if (value == m_reverseX) return;
    m_reverseX = value;
    m_dirtyFlags |= kDirtyMatrix | kDirtyAppearance;
    noteSceneChange();
}

void CDisplayObject::setReverseY(bool value)
{
    if (value == m_reverseY) return;
    m_reverseY = value;
    m_dirtyFlags |= kDirtyMatrix | kDirtyAppearance;
    noteSceneChange();
}

void CDisplayObject::setClip(const CRectF& clip)
{
    if (clip.getLeft() == m_clip.getLeft() && clip.getTop() == m_clip.getTop() &&
        clip.getRight() == m_clip.getRight() && clip.getBottom() == m_clip.getBottom())
        return;
    m_clip = clip;
    m_dirtyFlags |= kDirtyAppearance;
    noteSceneChange();
}

void CDisplayObject::setLayerMode(int32_t mode)
{
    if (mode == m_layerMode) return;
    m_layerMode = mode;
    if (mode == 3) m_dirtyFlags |= kDirtyColorKey;
    noteSceneChange();
}

void CDisplayObject::applyLocalTransform(CMatrix2D& m) const
{
    m.translate(m_x, m_y);
    m.translate(m_anchorX, m_anchorY);
    // The angle is formed in single precision, in this order, so that a
    // rotation of 90 degrees snaps to an exact quarter turn.
    m.rotate(m_rotate / 180.0f * kPi);
    m.scale(m_xScale, m_yScale);
    if (m_reverseX) m.scale(-1, 1);
    if (m_reverseY) m.scale(1, -1);
    m.translate(-m_anchorX, -m_anchorY);
}

void CDisplayObject::updateWorldMatrix()
{
    m_worldMatrix = m_parentMatrix;
    applyLocalTransform(m_worldMatrix);
    m_dirtyFlags &= ~kDirtyMatrix;
}

void CDisplayObject::traverse(const CMatrix2D& parentMatrix, float parentAlpha, bool drawing)
{
    // A scale of 0 or less collapses the node and everything below it.
    if (m_xScale <= 0 || m_yScale <= 0) return;
    int32_t flags = m_dirtyFlags;
    if (parentMatrix.differs(m_parentMatrix)) {
        // A parent that only moved leaves this node's pixels as they were;
        // a turned or scaled parent changes how they are resampled.
        flags |= parentMatrix.sameLinearPart(m_parentMatrix) ? kDirtyMatrix : kDirtyMatrix | kDirtyAppearance;
        m_parentMatrix = parentMatrix;
    }
    if (flags & kDirtyMatrix) updateWorldMatrix();
    if (!m_visible) return;
    const float alpha = m_alpha * parentAlpha;
    if (!drawing) {
        onUpdate(m_worldMatrix, alpha, flags);
        return;
    }
    if (alpha >= CMatrix2D::kEpsilon) {
        onDraw(m_worldMatrix, alpha, flags);
        m_dirtyFlags &= ~kDirtyAppearance;
    }
}

void CDisplayObject::onUpdate(const CMatrix2D&, float, int32_t) {}

void CDisplayObject::onDraw(const CMatrix2D&, float, int32_t) {}

void CDisplayObject::getBounds(std::vector<CPolygon>& polygons, const CMatrix2D& m, bool matrixIncludesSelf) const
{
    const float w = getWidth();
    const float h = getHeight();
    if (w == 0 || h == 0) return;
    CMatrix2D matrix = m;
    if (!matrixIncludesSelf) applyLocalTransform(matrix);
    const CRectF r(0, 0, w, h);
    CPolygon polygon;
    const float corners[4][2] = {{r.getLeft(), r.getTop()},
                                 {r.getRight(), r.getTop()},
                                 {r.getRight(), r.getBottom()},
                                 {r.getLeft(), r.getBottom()}};
    for (int i = 0; i < 4; ++i) {
        float x, y;
        matrix.map(corners[i][0], corners[i][1], x, y);
        polygon[i] = CPointF(x, y);
    }
    polygons.push_back(polygon);
}

}  // namespace quorvel
