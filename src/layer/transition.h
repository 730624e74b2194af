// CTransition: how the back page of the layer tree is revealed - a crossfade
// or a grey-scale rule image - through a layer drawn above the front page;
// and CScreenshot, the frame kept by takess for savess.
#pragma once

#include <cstdint>
#include <memory>

#include "layer/graphics_renderer.h"
#include "gfx/surface.h"
#include "layer/layer.h"
#include "base/matrix_2d.h"

namespace quorvel {

class CLayerSet;

class CTransition {
public:
    enum State : int32_t { kNone = 0, kFade = 1, kRule = 2 };

    // The scene (and its renderer) must outlive the transition.
    explicit CTransition(CScene& scene);

    int32_t getState() const { return m_state; }
    // The layer that shows the back page: its image is game-sized, format 1.
    ILayer& getLayer() { return *m_layer; }

    // A crossfade begins: the layer becomes fully transparent. True when the
    // layer's image cannot be made; nothing changes then.
    bool startFade(int32_t gameWidth, int32_t gameHeight);
    // A rule transition begins with the threshold at -vague. A rule of
    // another size than the game is tiled over it from the top-left corner.
    // True when rule is not a one-byte image with pixels or an image cannot
    // be made; nothing changes then.
    bool startRule(const std::shared_ptr<ISurface>& rule, int32_t vague, int32_t gameWidth, int32_t gameHeight);

    // The values the transition's tween moves.
    void setOpacity(float opacity);
    void setThreshold(int32_t threshold);
    int32_t getThreshold() const { return m_threshold; }
    int32_t getVague() const { return m_vague; }
    const std::shared_ptr<ISurface>& getRule() const { return m_rule; }

    // The transition's part of a commit: a rule comes off the layer, the
    // state becomes none, and the back page counts as changed.
    void onCommit();

    // Step 4 of the frame, after the front page: the back page is rendered
    // again when it may have changed, then the layer is drawn above.
    void draw(CLayerSet& root, const CMatrix2D& fitMatrix);

    // Counts transitions begun, so that what a finished or replaced one left
    // behind (its tween) can tell it no longer applies.
    uint32_t getGeneration() const { return m_generation; }
    // The registry identifier of the running tween (-1: none).
    int32_t& tweenId() { return m_tweenId; }
    // The script waits for the end of this transition.
    bool& waiting() { return m_waiting; }
    bool backPageChanged() const { return m_backPageChanged; }

private:
    bool prepareImage(int32_t gameWidth, int32_t gameHeight);
    // Notes the change count after a change of the transition's own, so that
    // it does not count as a change of the back page.
    template <typename Change>
    void ownChange(Change change);

    CScene* m_scene;
    IGraphicsRenderer* m_renderer;
    std::shared_ptr<ILayer> m_layer;
    std::shared_ptr<ISurface> m_image;
    std::shared_ptr<ISurface> m_rule;
    int32_t m_state = kNone;
    int32_t m_threshold = 0;
    int32_t m_vague = 0;
    bool m_backPageChanged = true;
    // The scene-change count when the back page was last rendered: anything
    // that changed the picture since may have changed the back page.
    uint64_t m_renderedAt = ~uint64_t{0};
    uint32_t m_generation = 0;
    int32_t m_tweenId = -1;
    bool m_waiting = false;
};

// The frame taken by takess: the whole client area, bars included, and where
// the game area sat in it.
struct CScreenshot {
    CSurface surface;
    float offsetX = 0;
    float offsetY = 0;

    // Copies the renderer's whole frame and the game area's offsets in it.
    void take(IGraphicsRenderer& renderer, float gameOffsetX, float gameOffsetY);
    bool empty() const { return surface.getWidth() < 1 || surface.getHeight() < 1; }
    // The game area (the frame without the bars on both sides) resampled
    // into a new width x height image of format 1. True when nothing was
    // captured or the size is below 1; an area of no size gives black.
    bool gameArea(int32_t width, int32_t height, CSurface& out);
};

}  // namespace quorvel
