// CAnimationLayer: a flip-book. Each frame is an image layer shown from a
// given time after the start; an entry without a frame marks the end, where
// the animation starts over (as many times as its loop count says) or stays
// on its last frame. Frames advance by the platform clock, not by drawn
// frames, so a late update skips straight to the frame due now.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "layer/display_object.h"
#include "layer/layer.h"

namespace quorvel {

class CAnimationLayer : public CDisplayObject {
public:
    // Start offset in milliseconds -> frame; a null frame is the end mark.
    using Frames = std::map<int32_t, std::shared_ptr<ILayer>>;
    // Something kept alive as long as a frame is (its hold on a cached image).
    using Hold = std::shared_ptr<void>;

    // A copy has its own copies of the frame layers (they share the images),
    // so that the two pages of a layer can be edited apart; the timing comes
    // along, so both pages show the same frame at the same time.
    std::shared_ptr<IDisplayObject> clone(bool withProperties) const override;
    // Those of the current frame (0 while there is none).
    float getWidth() const override;
    float getHeight() const override;
    float getRight() const override { return m_x + getWidth() - 1; }
    float getBottom() const override { return m_y + getHeight() - 1; }
    // Advances first unless the appearance is already marked as changed, so
    // that a running animation keeps the groups above it dirty.
    int32_t getDirtyFlags() const override;
    // Every frame joins the scene too.
    void setScene(CScene* scene) override;
    // The clip and the blend mode are the animation's, so every frame takes
    // them (and a frame added later takes them as it is added).
    void setClip(const CRectF& clip) override;
    void setLayerMode(int32_t mode) override;
    void onUpdate(const CMatrix2D& worldMatrix, float alpha, int32_t dirtyFlags) override;
    // Advances, then draws the current frame with this node's matrix and opacity.
    void onDraw(const CMatrix2D& worldMatrix, float alpha, int32_t dirtyFlags) override;

    // Forgets every frame and starts again from first at offset 0, now, with
    // an endless loop.
    virtual void reset(std::shared_ptr<ILayer> first, Hold hold = {});
    // Inserts or replaces the entry at offset (an absolute time after the
    // start, not after the previous frame); a null frame is the end mark.
    virtual void addFrame(int32_t offset, std::shared_ptr<ILayer> frame, Hold hold = {});
    // -1 (or any negative count): for ever; 0: stop on the last frame at the end.
    virtual void setLoop(int32_t count) { m_loop = count; }
    virtual const Frames& getFrames() const { return m_frames; }
    // Moves to the frame due at the platform clock's now.
    virtual void advance();

    int32_t getCurrentOffset() const { return m_current; }
    int32_t getLoop() const { return m_loop; }
    uint32_t getStartTime() const { return m_startTime; }
    // The frame shown now; null when there is none.
    std::shared_ptr<ILayer> currentFrame() const;

private:
    // Gives a frame this node's scene, clip and blend mode.
    void adopt(ILayer& frame) const;

    Frames m_frames;
    std::map<int32_t, Hold> m_holds;
    uint32_t m_startTime = 0;
    int32_t m_current = 0;
    int32_t m_loop = -1;
};

}  // namespace quorvel
