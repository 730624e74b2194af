// IDisplayObject and CDisplayObject: every drawable node. A node's position,
// anchor, scale, rotation and mirroring make its local transform; the update
// and draw traversals hand each child its parent's world matrix and opacity.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/matrix_2d.h"
#include "base/rect.h"
#include "layer/scene.h"

namespace quorvel {

// One outline: four corners in the order left-top, right-top, right-bottom, left-bottom.
using CPolygon = std::array<CPointF, 4>;

class IDisplayObject {
public:
    // Dirty bits: 0 the world matrix is stale, 1 the appearance changed since
    // the last draw, 2 the blend mode became the colour key.
    enum DirtyBits : int32_t { kDirtyMatrix = 1, kDirtyAppearance = 2, kDirtyColorKey = 4 };

    virtual ~IDisplayObject() = default;
    virtual std::shared_ptr<IDisplayObject> clone(bool withProperties) const = 0;
    virtual void update(const CMatrix2D& parentMatrix, float parentAlpha) = 0;
    virtual void draw(const CMatrix2D& parentMatrix, float parentAlpha) = 0;
    virtual float getX() const = 0;
    virtual float getY() const = 0;
    virtual float getRight() const = 0;
    virtual float getBottom() const = 0;
    virtual float getWidth() const = 0;
    virtual float getHeight() const = 0;
    virtual float getAlpha() const = 0;
    virtual float getAnchorX() const = 0;
    virtual float getAnchorY() const = 0;
    virtual float getXScale() const = 0;
    virtual float getYScale() const = 0;
    virtual float getRotate() const = 0;
    virtual bool getReverseX() const = 0;
    virtual bool getReverseY() const = 0;
    virtual const CRectF& getClip() const = 0;
    virtual int32_t getLayerMode() const = 0;
    virtual bool isVisible() const = 0;
    virtual int32_t getDirtyFlags() const = 0;
    virtual void setX(float value) = 0;
    virtual void setY(float value) = 0;
    virtual void setAlpha(float value) = 0;
    virtual void setAnchorX(float value) = 0;
    virtual void setAnchorY(float value) = 0;
    virtual void setXScale(float value) = 0;
    virtual void setYScale(float value) = 0;
    virtual void setRotate(float degrees) = 0;
    virtual void setReverseX(bool value) = 0;
    virtual void setReverseY(bool value) = 0;
    virtual void setClip(const CRectF& clip) = 0;
    virtual void setLayerMode(int32_t mode) = 0;
    virtual void setVisible(bool value) = 0;
    virtual void addDirtyFlags(int32_t mask) = 0;
    // The scene the object is drawn in (nullptr: none yet); a container
    // passes it on to everything it holds.
    virtual CScene* getScene() const = 0;
    virtual void setScene(CScene* scene) = 0;
    // Appends the node's outline mapped through m (and through its own local
    // transform unless matrixIncludesSelf). Nothing for a node of no size.
    virtual void getBounds(std::vector<CPolygon>& polygons, const CMatrix2D& m, bool matrixIncludesSelf) const = 0;
};

// Display objects are virtual bases, so that a class such as the software
// image layer can derive from its interface and from this implementation.
class CDisplayObject : public virtual IDisplayObject {
public:
    std::shared_ptr<IDisplayObject> clone(bool withProperties) const override;
    void update(const CMatrix2D& parentMatrix, float parentAlpha) override;
    void draw(const CMatrix2D& parentMatrix, float parentAlpha) override;
    float getX() const override { return m_x; }
    float getY() const override { return m_y; }
    float getRight() const override { return 0; }
    float getBottom() const override { return 0; }
    float getWidth() const override { return 0; }
    float getHeight() const override { return 0; }
    float getAlpha() const override { return m_alpha; }
    float getAnchorX() const override { return m_anchorX; }
    float getAnchorY() const override { return m_anchorY; }
    float getXScale() const override { return m_xScale; }
    float getYScale() const override { return m_yScale; }
    float getRotate() const override { return m_rotate; }
    bool getReverseX() const override { return m_reverseX; }
    bool getReverseY() const override { return m_reverseY; }
    const CRectF& getClip() const override { return m_clip; }
    int32_t getLayerMode() const override { return m_layerMode; }
    bool isVisible() const override { return m_visible; }
    int32_t getDirtyFlags() const override { return m_dirtyFlags; }
    void setX(float value) override;
    void setY(float value) override;
    void setAlpha(float value) override
    {
        if (value == m_alpha) return;
        m_alpha = value;
        noteSceneChange();
    }
    void setAnchorX(float value) override;
    void setAnchorY(float value) override;
    void setXScale(float value) override;
    void setYScale(float value) override;
    void setRotate(float degrees) override;
    void setReverseX(bool value) override;
    void setReverseY(bool value) override;
    void setClip(const CRectF& clip) override;
    void setLayerMode(int32_t mode) override;
    void setVisible(bool value) override
    {
        if (value == m_visible) return;
        m_visible = value;
        noteSceneChange();
    }
    void addDirtyFlags(int32_t mask) override
    {
        m_dirtyFlags |= mask;
        noteSceneChange();
    }
    CScene* getScene() const override { return m_scene; }
    void setScene(CScene* scene) override { m_scene = scene; }
    void getBounds(std::vector<CPolygon>& polygons, const CMatrix2D& m, bool matrixIncludesSelf) const override;

    virtual void applyLocalTransform(CMatrix2D& matrix) const;
    virtual void traverse(const CMatrix2D& parentMatrix, float parentAlpha, bool drawing);
    virtual void updateWorldMatrix();
    virtual void onUpdate(const CMatrix2D& worldMatrix, float alpha, int32_t dirtyFlags);
    virtual void onDraw(const CMatrix2D& worldMatrix, float alpha, int32_t dirtyFlags);

    const CMatrix2D& getWorldMatrix() const { return m_worldMatrix; }
    void clearDirtyFlags(int32_t mask) { m_dirtyFlags &= ~mask; }

protected:
    // Copies every field of the table (matrices and dirty flags included);
    // the clone of a subclass calls it with withProperties. The scene is not
    // a property: a clone takes its original's scene either way.
    void copyPropertiesFrom(const CDisplayObject& other);
    void noteSceneChange()
    {
        if (m_scene) m_scene->noteChange();
    }

    float m_x = 0;
    float m_y = 0;
    float m_alpha = 1;
    float m_anchorX = 0;
    float m_anchorY = 0;
    float m_xScale = 1;
    float m_yScale = 1;
    float m_rotate = 0;
    bool m_reverseX = false;
    bool m_reverseY = false;
    CRectF m_clip;
    int32_t m_layerMode = 0;
    bool m_visible = true;
    int32_t m_dirtyFlags = 3;
    CMatrix2D m_worldMatrix;
    CMatrix2D m_parentMatrix;
    CScene* m_scene = nullptr;
};

}  // namespace quorvel
