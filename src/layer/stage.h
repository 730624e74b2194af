// CStage: the picture of the game. It owns the renderer, the surface cache,
// the image decoders and the layer tree, fits the game screen into the window
// and composes one frame from the tree, the extra objects and the side
// pictures.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "image/surface_manager.h"
#include "layer/graphics_renderer.h"
#include "image/image_loaders.h"
#include "image/png.h"
#include "layer/layer_event.h"
#include "layer/quorvel_layer.h"
#include "layer/transition.h"
#include "platform/platform.h"
#include "script/script_block.h"

namespace quorvel {

class CFileFactory;

class CStage : public IFilterContext {
public:
    struct CSettings {
        int32_t gameWidth = 0;   // 0: the client width
        int32_t gameHeight = 0;  // 0: the client height
        bool sideCut = false;
        std::string sidePicture;
        int64_t cacheBudget = 0;  // bytes of idle images kept
        int64_t imageMemoryLimit = INT64_MAX;  // bytes of all decoded images together
    };

    // How the game screen sits in the window: scale, then offset.
    struct CFit {
        float scale = 1;
        float offsetX = 0;
        float offsetY = 0;
        // Side bars (none when both are 0): each bar's size; the first bar sits
        // at the left or top, the second at the right or bottom.
        int32_t barWidth = 0;
        int32_t barHeight = 0;
        bool barsLeftRight = false;
    };
    static CFit ComputeFit(int32_t clientWidth, int32_t clientHeight, int32_t gameWidth, int32_t gameHeight,
                           bool sideCut);

    // With a window the frame has its client size; without one (window 0) the
    // frame has the game size. files opens image files; renderer draws the
    // frame (the software renderer, or the GL one).
    CStage(platform::WindowHandle window, const CSettings& settings, std::shared_ptr<CFileFactory> files,
           std::unique_ptr<IGraphicsRenderer> renderer);
    ~CStage() override;
    CStage(const CStage&) = delete;
    CStage& operator=(const CStage&) = delete;

    // False when the renderer could not be made (no frame to draw into).
    bool IsUsable() const { return m_usable; }

    IGraphicsRenderer& Renderer() { return *m_renderer; }
    // What the stage's display objects share: the change count, the running
    // tweens, the pointer of the update pass, how layer paths are read.
    CScene& Scene() { return m_scene; }
    CSurfaceManager& Surfaces() { return *m_surfaces; }
    CImageLoaders& Loaders() { return *m_loaders; }

    // The blend filter's images and kernel.
    std::shared_ptr<ISurface> loadImage(const std::string& name) override;
    void releaseImage(const std::shared_ptr<ISurface>& image) override;
    CPng& Png() { return *m_png; }

    // The root group; a new one replaces the whole tree (a start).
    std::shared_ptr<CQuorvelLayer> Root() const { return m_root; }
    void ResetRoot();
    // A new node of the tree: a group, or a wrapper of an image layer.
    std::shared_ptr<CQuorvelLayer> NewGroup();
    std::shared_ptr<CQuorvelLayer> NewImageLayer(std::shared_ptr<ILayer> image);

    // Tags that built each layer, by path, for save data.
    std::map<std::string, std::vector<CScriptBlock>>& LayerRecords() { return m_layerRecords; }
    // Appends a tag to the record of path. A lyprop that only sets plain
    // properties (position, opacity, anchor, rotation, scale, mirroring,
    // visibility) after one of the same kind merges into it, the later
    // values winning: replaying the one tag leaves the layer as the two
    // did, and a game that animates by lyprop does not grow its record.
    void AppendLayerRecord(const std::string& path, const CScriptBlock& tag);
    // Forgets the records of path and of every path below it.
    void EraseLayerRecords(const std::string& path);

    // Display objects drawn above the tree, in name order.
    std::map<std::string, std::shared_ptr<IDisplayObject>>& ExtraObjects() { return m_extraObjects; }

    // A message layer: the text object, whether it is placed in the layer tree
    // (then the tree draws it), and the tweens of the registry acting on it.
    struct CMessageLayer {
        std::shared_ptr<IDisplayObject> object;
        bool layered = false;
        std::set<int> tweens;
    };
    // The message layers by name; those outside the tree are drawn above the
    // extra objects in name order, unless hidden with the message window.
    std::map<std::string, CMessageLayer>& MessageLayers() { return m_messageLayers; }
    CMessageLayer* FindMessageLayer(const std::string& name);
    bool MessageLayersHidden() const { return m_messageLayersHidden; }
    void SetMessageLayersHidden(bool hidden);
    // Puts the message layer into the tree under its name (a view of it, so
    // both pages show the same text) or takes it out again.
    void SetMessageLayerLayered(const std::string& name, bool layered);

    // The object drawn over everything but the side bars (the avoid cover);
    // null for none.
    void SetOverlay(std::shared_ptr<IDisplayObject> overlay);
    const std::shared_ptr<IDisplayObject>& Overlay() const { return m_overlay; }

    int32_t GameWidth() const { return m_gameWidth; }
    int32_t GameHeight() const { return m_gameHeight; }
    const CFit& Fit() const { return m_fit; }
    const CMatrix2D& FitMatrix() const { return m_fitMatrix; }
    // Re-reads the client size and fits the game into it again.
    void OnResize();

    // flip and the end of a transition: the back page becomes the front
    // page, and a running transition ends.
    void Commit();
    // The crossfade or rule transition that reveals the back page.
    CTransition& Transition() { return *m_transition; }
    // The frame takess captured, kept until the next takess.
    CScreenshot& Screenshot() { return m_screenshot; }
    // The layer update pass (layer events run from here).
    void Update();
    // The pointer the next update pass sees and where fired layer handlers
    // go; current during the pass.
    CLayerEventContext& Events() { return m_events; }
    // Composes the frame and presents it. A frame whose picture cannot have
    // changed since the last one is neither composed nor presented.
    void Draw();
    // Composes the frame now, whatever changed (a screenshot).
    void Compose();

    // Number of frames composed and presented so far (tests, measurement).
    uint64_t ComposedFrames() const { return m_composedFrames; }

private:
    void ApplyFit();
    void DrawFrame();
    // The extra objects and message layers, which the engine puts on the
    // stage by name, join the scene before they are updated or drawn.
    void JoinScene();

    platform::WindowHandle m_window;
    CSettings m_settings;
    bool m_usable = false;
    std::unique_ptr<IGraphicsRenderer> m_renderer;
    // Declared before everything that draws in it, so that it outlives them.
    CScene m_scene;
    std::shared_ptr<CImageLoaders> m_loaders;
    CPng* m_png = nullptr;
    std::unique_ptr<CSurfaceManager> m_surfaces;
    std::shared_ptr<CQuorvelLayer> m_root;
    std::unique_ptr<CTransition> m_transition;
    CScreenshot m_screenshot;
    std::map<std::string, std::vector<CScriptBlock>> m_layerRecords;
    std::map<std::string, std::shared_ptr<IDisplayObject>> m_extraObjects;
    std::map<std::string, CMessageLayer> m_messageLayers;
    bool m_messageLayersHidden = false;
    std::shared_ptr<IDisplayObject> m_overlay;
    CLayerEventContext m_events;
    std::shared_ptr<ISurface> m_sidePicture;
    std::shared_ptr<ILayer> m_sideLayers[2];
    bool m_sideLayersShown = false;
    int32_t m_gameWidth = 0;
    int32_t m_gameHeight = 0;
    CFit m_fit;
    CMatrix2D m_fitMatrix;
    // The first frames after a start or a resize are composed whatever changed.
    int32_t m_forcedFrames = 2;
    // What the last composed frame was made of, to tell a frame that cannot
    // have changed.
    uint64_t m_composedChange = ~uint64_t{0};
    uint64_t m_composedFrames = 0;
};

}  // namespace quorvel
