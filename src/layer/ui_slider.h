// CUISlider: a track image with a knob image that the player drags with the
// left mouse button; every move of the knob hands the slider's integer value
// to a callable (the slider tag writes it into a script variable). Sliders
// are extra display objects of the stage, updated and drawn above the layer
// tree, and positioned in game coordinates.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "layer/display_object.h"
#include "layer/layer.h"

namespace quorvel {

class CImageLoaders;
class IGraphicsRenderer;

class CUISlider : public CDisplayObject {
public:
    using ParameterMap = std::map<std::string, std::any>;
    using SlideHandler = std::function<void(int32_t)>;
    enum Orientation : int32_t { kHorizontal = 0, kVertical = 1 };

    // Makes the two image layers; renderer and loader belong to the stage,
    // which outlives its extra objects.
    CUISlider(IGraphicsRenderer& renderer, CImageLoaders& loader);

    // Fills the slider from a map. Keys and value types:
    //   "x", "y" (float)               top-left corner of the track
    //   "width" or "height" (int32_t)  which one is present gives the
    //                                  orientation ("width" wins); the
    //                                  numbers themselves are not used
    //   "background_path", "controller_path" (std::string)  track and knob images
    //   "var_min", "var_max", "var_now" (int32_t)           range and start value
    //   "onslide" (SlideHandler)       receives every new value
    // True on failure: no orientation, a key missing or of another type, an
    // image that does not load. The slider is then not to be used.
    virtual bool setup(const ParameterMap& parameters);

    std::shared_ptr<IDisplayObject> clone(bool withProperties) const override;
    // Both layers join the scene, so a moved knob redraws the frame.
    void setScene(CScene* scene) override;
    // One frame of dragging, from the pointer of the stage's update pass.
    void onUpdate(const CMatrix2D& worldMatrix, float alpha, int32_t dirtyFlags) override;
    // The track, then the knob.
    void onDraw(const CMatrix2D& worldMatrix, float alpha, int32_t dirtyFlags) override;

    int32_t getOrientation() const { return m_orientation; }
    const std::shared_ptr<ILayer>& getBackground() const { return m_background; }
    const std::shared_ptr<ILayer>& getController() const { return m_controller; }
    float getTrack() const { return m_track; }
    bool isDragging() const { return m_dragging; }

private:
    // A range of 0 or a knob not shorter than the track leaves no room to
    // slide: the knob stays at the start and the value is the minimum.
    bool degenerate() const { return m_range == 0 || !(m_track > 0); }
    // The value of the knob where it is now.
    int32_t valueAt(float knob) const;

    IGraphicsRenderer* m_renderer;
    CImageLoaders* m_loader;
    int32_t m_orientation = kHorizontal;
    std::shared_ptr<ILayer> m_background;
    std::shared_ptr<ILayer> m_controller;
    float m_track = 0;
    int32_t m_minimum = 0;
    // var_max - var_min, which need not fit 32 bits; negative for a slider
    // whose value falls from the start of the track to its end.
    int64_t m_range = 0;
    SlideHandler m_onslide;
    bool m_dragging = false;
    float m_last = 0;
};

}  // namespace quorvel
