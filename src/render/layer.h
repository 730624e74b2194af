// CLayer: the software renderer's image layer. It blends its image into the
// renderer's current target, straight from the image when the layer is only
// moved, otherwise through a transformed copy kept until its look changes.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "gfx/surface.h"
#include "layer/layer.h"
#include "layer/layer_event.h"

namespace quorvel {

class CSoftwareRenderer;

class CLayer : public ILayer, public CDisplayObject {
public:
    explicit CLayer(CSoftwareRenderer& renderer) : m_renderer(&renderer) {}

    std::shared_ptr<IDisplayObject> clone(bool withProperties) const override;
    float getRight() const override { return m_x + getWidth() - 1; }
    float getBottom() const override { return m_y + getHeight() - 1; }
    float getWidth() const override;
    float getHeight() const override;

    std::shared_ptr<ISurface> getSurface() const override { return m_surface; }
    std::shared_ptr<ISurface> getMask() const override { return m_mask; }
    uint32_t getColorKey() const override { return m_colorKey; }
    std::pair<int32_t, int32_t> getMaskRange() const override { return m_maskRange; }
    int32_t getClickableThreshold() const override { return m_clickableThreshold; }
    bool isDraggable() const override { return m_draggable; }
    const CRectF& getDragArea() const override { return m_dragArea; }
    const CScriptBlock* getEventHandler(int kind) const override;
    bool isEventEnabled(int kind) const override;
    void setSurface(std::shared_ptr<ISurface> surface) override;
    bool setMask(std::shared_ptr<ISurface> mask) override;
    void setColorKey(uint32_t color) override;
    void setMaskRange(std::pair<int32_t, int32_t> range) override;
    void setClickableThreshold(int32_t threshold) override { m_clickableThreshold = threshold; }
    void setDraggable(bool draggable) override { m_draggable = draggable; }
    void setDragArea(const CRectF& area) override { m_dragArea = area; }
    void setEventHandler(int kind, const CScriptBlock* handler) override;
    void setEventEnabled(int kind, bool enabled) override;
    // Starts a drag from the pointer of the current event context (lydrag).
    void updateDrag() override;
    void setVisible(bool value) override;
    void updateWorldMatrix() override;
    // The pointer events of this frame, when an event context is current.
    void onUpdate(const CMatrix2D& worldMatrix, float alpha, int32_t dirtyFlags) override;

    CLayerEventState& getEventState() { return *m_eventState; }
    const CMatrix2D& getInverseWorldMatrix() const { return m_inverseWorldMatrix; }

    void onDraw(const CMatrix2D& worldMatrix, float alpha, int32_t dirtyFlags) override;

    // The mask a range derives from a rule image (a pair whose first value
    // is at least 0: vague, threshold): with lo = threshold - vague and
    // hi = threshold + vague each rule value m becomes 255 up to lo, 0 from hi
    // on, and floor((hi - m) * 256 / (2 * vague)) between, so the image shows
    // first where the rule is dark. out gets the rule's size, format 0.
    // True when the rule is not a one-byte image with pixels.
    static bool BuildRangeMask(ISurface& rule, int32_t vague, int32_t threshold, CSurface& out);

private:
    // The mask the draw applies: the layer's own, or the one its range
    // derives from it (rebuilt when the range or the mask changed).
    ISurface* effectiveMask(int32_t dirtyFlags);

    // Brings the transformed copy up to date for the target; false when
    // nothing of the layer lands on it.
    bool updateTransformed(const CMatrix2D& worldMatrix, int32_t dirtyFlags, int32_t targetWidth,
                           int32_t targetHeight);

    CSoftwareRenderer* m_renderer;
    std::shared_ptr<ISurface> m_surface;
    std::shared_ptr<ISurface> m_mask;
    uint32_t m_colorKey = 0;
    // A negative first value: the mask is used as it is.
    std::pair<int32_t, int32_t> m_maskRange{-1, 0};
    int32_t m_clickableThreshold = 0;
    bool m_draggable = false;
    CRectF m_dragArea;
    std::array<std::optional<CScriptBlock>, kEventKinds> m_handlers;
    std::array<bool, kEventKinds> m_eventEnabled{true, true, true, true, true, true};
    // Shared by the page copies of the layer (see CLayerEventState).
    std::shared_ptr<CLayerEventState> m_eventState = std::make_shared<CLayerEventState>();
    // Kept with the world matrix for the hit test.
    CMatrix2D m_inverseWorldMatrix;

    // The transformed copy, where it sits on the target, and what it was
    // built from: it is rebuilt when the matrix, the target size or the look
    // changes, or when the last build was cut by the target's edges.
    CSurface m_rangeMask;
    bool m_rangeMaskValid = false;
    std::pair<int32_t, int32_t> m_rangeMaskRange;

    CSurface m_transformed;
    bool m_transformedValid = false;
    bool m_transformedEmpty = false;
    int32_t m_transformedX = 0, m_transformedY = 0;
    CMatrix2D m_transformedMatrix;
    int32_t m_transformedTargetWidth = 0, m_transformedTargetHeight = 0;
};

}  // namespace quorvel
