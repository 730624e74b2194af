// CStage: the renderer, the image cache, the layer tree and the frame.
#include "layer/stage.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "fs/file.h"
#include "gfx/blend_kernels.h"
#include "image/jpg.h"

namespace quorvel {

CStage::CFit CStage::ComputeFit(int32_t clientWidth, int32_t clientHeight, int32_t gameWidth, int32_t gameHeight,
                                bool sideCut)
{
    CFit fit;
    // A zero or negative size on either side returns the default-constructed fit.
    if (clientWidth < 1 || clientHeight < 1 || gameWidth < 1 || gameHeight < 1) return fit;
    const float sx = static_cast<float>(clientWidth) / static_cast<float>(gameWidth);
    const float sy = static_cast<float>(clientHeight) / static_cast<float>(gameHeight);
    // An exact 1:1 window also keeps the default fit, with no bars and no offset.
    if (sx == 1.0f && sy == 1.0f) return fit;
    if (!sideCut) {
        // The whole game screen shows, with bars where the window is wider or
        // taller than the game.
        if (sx < sy) {
            fit.scale = sx;
            fit.offsetY = (static_cast<float>(clientHeight) - static_cast<float>(gameHeight) * sx) / 2;
            fit.barWidth = clientWidth;
            // Bar sizes are rounded to the nearest pixel: an offset of 0.4 gives floor(0.9) = 0,
            // and the bars are then dropped.
            fit.barHeight = static_cast<int32_t>(std::floor(fit.offsetY + 0.5f));
        } else {
            fit.scale = sy;
            fit.offsetX = (static_cast<float>(clientWidth) - static_cast<float>(gameWidth) * sy) / 2;
            fit.barWidth = static_cast<int32_t>(std::floor(fit.offsetX + 0.5f));
            fit.barHeight = clientHeight;
            fit.barsLeftRight = true;
        }
        // Bars thinner than half a pixel are not shown.
        if (fit.barWidth == 0 || fit.barHeight == 0) fit.barWidth = fit.barHeight = 0;
    } else if (sx > sy) {
        // The window is filled and what overflows is cut.
        fit.scale = sx;
        fit.offsetY = (static_cast<float>(clientHeight) - static_cast<float>(gameHeight) * sx) / 2;
    } else if (sx < sy) {
        fit.scale = sy;
        fit.offsetX = (static_cast<float>(clientWidth) - static_cast<float>(gameWidth) * sy) / 2;
    } else {
        fit.scale = sy;
    }
    return fit;
}

CStage::CStage(platform::WindowHandle window, const CSettings& settings, std::shared_ptr<CFileFactory> files,
               std::unique_ptr<IGraphicsRenderer> renderer)
    : m_window(window), m_settings(settings), m_renderer(std::move(renderer)), m_scene(m_renderer.get())
{
    m_loaders = std::make_shared<CImageLoaders>(std::move(files));
    auto png = std::make_shared<CPng>();
    // The PNG loader is kept as a raw pointer; m_loaders holds the ownership.
    m_png = png.get();
    m_loaders->add(png);
    m_loaders->add(std::make_shared<CJpg>());
    IGraphicsRenderer& surfaces = *m_renderer;
    // The cache makes its surfaces through the renderer, so cached images have the renderer's
    // surface type.
    m_surfaces = std::make_unique<CSurfaceManager>([&surfaces] { return surfaces.createSurface(); }, m_loaders,
                                                   settings.cacheBudget);
    m_surfaces->setDecodeLimit(settings.imageMemoryLimit);

    if (window != 0) {
        // init and initSize return zero on success; a nonzero result leaves the stage unusable,
        // and Compose and Draw then do nothing.
        m_usable = !m_renderer->init(window);
    } else {
        // Without a window the frame is sized by the game settings, 640x480 when they are not
        // positive.
        m_usable = !m_renderer->initSize(settings.gameWidth > 0 ? settings.gameWidth : 640,
                                         settings.gameHeight > 0 ? settings.gameHeight : 480);
    }
    // A game size left at zero follows the renderer's size.
    m_gameWidth = settings.gameWidth > 0 ? settings.gameWidth : m_renderer->getWidth();
    m_gameHeight = settings.gameHeight > 0 ? settings.gameHeight : m_renderer->getHeight();

    for (auto& layer : m_sideLayers) {
        layer = m_renderer->createLayer();
        layer->setScene(&m_scene);
        // The side layers start hidden; ApplyFit shows them only when there are bars.
        layer->setVisible(false);
    }
    if (!settings.sidePicture.empty()) {
        auto picture = m_renderer->createSurface();
        // The side picture is kept only when loadFile returns zero, its success value.
        if (!m_loaders->loadFile(*picture, settings.sidePicture)) m_sidePicture = picture;
    }
    m_transition = std::make_unique<CTransition>(m_scene);
    // The root must exist before ApplyFit runs, since ApplyFit notes a change on the scene the
    // tree uses.
    ResetRoot();
    ApplyFit();
}

CStage::~CStage()
{
    // The tree, extra objects and message layers are released in the body, so before any member of
    // the stage, including the renderer and the scene they point at, is destroyed.
    m_root.reset();
    m_extraObjects.clear();
    m_messageLayers.clear();
}

std::shared_ptr<CQuorvelLayer> CStage::NewGroup()
{
    // Every node the stage makes is bound to its own scene, so two stages share nothing.
    return std::make_shared<CQuorvelLayer>(CLayerSet::kGroup, &m_scene);
}

std::shared_ptr<CQuorvelLayer> CStage::NewImageLayer(std::shared_ptr<ILayer> image)
{
    return std::make_shared<CQuorvelLayer>(CLayerSet::kImageWrapper, &m_scene, std::move(image));
}

std::shared_ptr<ISurface> CStage::loadImage(const std::string& name) { return m_surfaces->load(name); }

void CStage::releaseImage(const std::shared_ptr<ISurface>& image) { m_surfaces->release(image); }

void CStage::ResetRoot()
{
    // A new root drops the whole tree, with the records, extra objects and message layers that go
    // with it, and the next Draw redraws.
    m_root = NewGroup();
    m_layerRecords.clear();
    m_extraObjects.clear();
    m_messageLayers.clear();
    m_messageLayersHidden = false;
    m_scene.noteChange();
}

namespace {

// The tree's node for a message layer: it draws the layer it views, and a
// copy (the other page's) views the same layer, so text written into the
// message layer shows on both pages. Its own properties place the view.
class CMessageLayerView : public CDisplayObject {
public:
    explicit CMessageLayerView(std::shared_ptr<IDisplayObject> layer) : m_layer(std::move(layer)) {}

    std::shared_ptr<IDisplayObject> clone(bool withProperties) const override
    {
        // A copy views the same layer, so both pages show one message layer and its text.
        auto copy = std::make_shared<CMessageLayerView>(m_layer);
        if (withProperties) copy->copyPropertiesFrom(*this);
        return copy;
    }
    // The view forwards to the viewed layer with its own world matrix and alpha, so its own
    // properties place the layer; the third argument is not used.
    void onUpdate(const CMatrix2D& world, float alpha, int32_t) override { m_layer->update(world, alpha); }
    void onDraw(const CMatrix2D& world, float alpha, int32_t) override { m_layer->draw(world, alpha); }
    const std::shared_ptr<IDisplayObject>& viewed() const { return m_layer; }

private:
    std::shared_ptr<IDisplayObject> m_layer;
};

}  // namespace

CStage::CMessageLayer* CStage::FindMessageLayer(const std::string& name)
{
    auto it = m_messageLayers.find(name);
    return it == m_messageLayers.end() ? nullptr : &it->second;
}

void CStage::SetMessageLayersHidden(bool hidden)
{
    // Setting the same state again notes no change, so no frame is redrawn for it.
    if (hidden == m_messageLayersHidden) return;
    m_messageLayersHidden = hidden;
    m_scene.noteChange();
}

void CStage::SetMessageLayerLayered(const std::string& name, bool layered)
{
    CMessageLayer* entry = FindMessageLayer(name);
    if (!entry || entry->layered == layered) return;
    entry->layered = layered;
    if (layered) {
        // A layered message layer is drawn by the tree under its name; Update and DrawFrame then
        // skip it so it does not show twice.
        m_root->setLayer(name, std::make_shared<CQuorvelLayer>(CLayerSet::kObjectWrapper, &m_scene,
                                                               std::make_shared<CMessageLayerView>(entry->object)));
    } else if (auto node = m_root->findQuorvelLayer(name)) {
        // Only the view of this message layer leaves; a layer a script put
        // under the same name since then stays.
        auto* view = dynamic_cast<CMessageLayerView*>(node->getBackObject().get());
        if (view && view->viewed() == entry->object) m_root->setLayer(name, nullptr);
    }
    m_scene.noteChange();
}

void CStage::SetOverlay(std::shared_ptr<IDisplayObject> overlay)
{
    m_overlay = std::move(overlay);
    // The overlay joins this stage's scene so its own changes count toward redraws.
    if (m_overlay && m_overlay->getScene() != &m_scene) m_overlay->setScene(&m_scene);
    m_scene.noteChange();
}

namespace {

// A lyprop whose properties are each stored as given, whatever came before.
bool PlainLyprop(const CScriptBlock& tag)
{
    // Only these keys count as plain; any other key, or another tag name, makes the tag one that
    // must be kept in full.
    static const std::set<std::string> kPlain = {"id",     "left",   "top",    "alpha",    "anchorx",  "anchory",
                                                 "rotate", "xscale", "yscale", "reversex", "reversey", "visible"};
    if (tag.name != "lyprop") return false;
    for (const auto& [key, value] : tag.params)
        if (!kPlain.count(key)) return false;
    return true;
}

}  // namespace

void CStage::AppendLayerRecord(const std::string& path, const CScriptBlock& tag)
{
    std::vector<CScriptBlock>& record = m_layerRecords[path];
    // Consecutive plain lyprops are merged into one record: a last record of left=10 followed by
    // left=20 top=5 becomes left=20 top=5, keeping the first tag's id and taking the new line.
    if (!record.empty() && PlainLyprop(tag) && PlainLyprop(record.back())) {
        CScriptBlock& last = record.back();
        for (const auto& [key, value] : tag.params)
            if (key != "id") last.params[key] = value;
        last.line = tag.line;
        return;
    }
    record.push_back(tag);
}

void CStage::EraseLayerRecords(const std::string& path)
{
    // The map is sorted, so every key starting with path comes at or after lower_bound; the loop
    // stops at the first key that does not start with it.
    auto it = m_layerRecords.lower_bound(path);
    while (it != m_layerRecords.end()) {
        const std::string& name = it->first;
        if (name.compare(0, path.size(), path) != 0) break;
        // Only path itself and dotted descendants go: for "a", "a" and "a.b" are erased but "a-x"
        // and "ab" are stepped over and kept.
        if (name.size() == path.size() || name[path.size()] == '.') it = m_layerRecords.erase(it);
        else ++it;
    }
}

void CStage::OnResize()
{
    if (m_window == 0) return;
    int width = 0, height = 0;
    platform::WindowClientSize(m_window, width, height);
    // A zero-sized client area, as when minimised, keeps the current renderer and fit.
    if (width < 1 || height < 1) return;  // minimised: keep the frame as it is
    if (width == m_renderer->getWidth() && height == m_renderer->getHeight()) return;
    // A renderer that fails to reinitialise keeps the old game size and fit.
    if (m_renderer->init(m_window)) return;
    if (m_settings.gameWidth <= 0) m_gameWidth = width;
    if (m_settings.gameHeight <= 0) m_gameHeight = height;
    // Two frames are forced so Draw composes and presents after a resize even if no change was
    // noted.
    m_forcedFrames = 2;
    ApplyFit();
}

void CStage::ApplyFit()
{
    m_fit = ComputeFit(m_renderer->getWidth(), m_renderer->getHeight(), m_gameWidth, m_gameHeight,
                       m_settings.sideCut);
    m_fitMatrix = CMatrix2D();
    m_fitMatrix.translate(m_fit.offsetX, m_fit.offsetY);
    m_fitMatrix.scale(m_fit.scale, m_fit.scale);

    // The side layers show only when both bar sizes are positive; the one bar surface is shared by
    // both layers.
    m_sideLayersShown = m_fit.barWidth > 0 && m_fit.barHeight > 0;
    for (auto& layer : m_sideLayers) layer->setVisible(m_sideLayersShown);
    if (m_sideLayersShown) {
        auto bar = m_renderer->createSurface();
        // create returns zero on success; a failed creation leaves the side layers with their old
        // surface.
        if (!bar->create(m_fit.barWidth, m_fit.barHeight, ISurface::PIXEL_32, 0)) {
            bar->fill(0xFF000000);
            // The side picture is tiled from the bar's top-left corner.
            if (m_sidePicture && m_sidePicture->getFormat() != ISurface::PIXEL_8) {
                const int32_t pw = m_sidePicture->getWidth(), ph = m_sidePicture->getHeight();
                for (int32_t y = 0; y < m_fit.barHeight; ++y) {
                    const uint8_t* from = m_sidePicture->getRow(y % ph);
                    uint8_t* to = bar->getRow(y);
                    // The picture is tiled in whole widths with the last one cut: width 100 in a
                    // 250-pixel bar copies 100, 100 and 50 pixels; rows wrap by y % ph.
                    for (int32_t x = 0; x < m_fit.barWidth; x += pw)
                        std::memcpy(to + x * 4, from, static_cast<size_t>(std::min(pw, m_fit.barWidth - x)) * 4);
                }
            }
            for (auto& layer : m_sideLayers) layer->setSurface(bar);
        }
        const int32_t clientWidth = m_renderer->getWidth(), clientHeight = m_renderer->getHeight();
        m_sideLayers[0]->setX(0);
        m_sideLayers[0]->setY(0);
        // The second bar goes to the right edge or the bottom: bars of 1280x120 in a 1280x960
        // window put it at y 840.
        m_sideLayers[1]->setX(static_cast<float>(m_fit.barsLeftRight ? clientWidth - m_fit.barWidth : 0));
        m_sideLayers[1]->setY(static_cast<float>(m_fit.barsLeftRight ? 0 : clientHeight - m_fit.barHeight));
    }
    m_scene.noteChange();
}

void CStage::Commit()
{
    // The transition is told of the commit before the tree's pages change.
    m_transition->onCommit();
    m_root->commit();
    m_scene.noteChange();
}

void CStage::Update()
{
    // The layers' world matrices include the window fit; the pointer is in
    // game coordinates.
    m_events.setGameMatrix(m_fitMatrix);
    // The scope makes this stage's event context the scene's for the update pass; JoinScene runs
    // inside it so newly added objects are updated in this scene.
    CLayerEventContext::CScope scope(m_scene, m_events);
    JoinScene();
    m_root->update(m_fitMatrix, 1.0f);
    for (auto& [name, object] : m_extraObjects) object->update(m_fitMatrix, 1.0f);
    {
        // Text the player cannot see (the window hidden, or the avoid cover
        // over everything) takes no pointer: a click meant to show it again
        // must not follow a link in it, and its links go dark.
        CLayerEventContext unseen;
        std::optional<CLayerEventContext::CScope> noPointer;
        // The empty context is installed only for the message layers and leaves at the end of the
        // block, so the overlay afterwards gets the real pointer.
        if (m_messageLayersHidden || m_overlay) noPointer.emplace(m_scene, unseen);
        for (auto& [name, entry] : m_messageLayers)
            if (!entry.layered) entry.object->update(m_fitMatrix, 1.0f);
    }
    if (m_overlay) m_overlay->update(m_fitMatrix, 1.0f);
}

void CStage::JoinScene()
{
    for (auto& [name, object] : m_extraObjects)
        if (object->getScene() != &m_scene) object->setScene(&m_scene);
    for (auto& [name, entry] : m_messageLayers)
        if (entry.object->getScene() != &m_scene) entry.object->setScene(&m_scene);
}

void CStage::DrawFrame()
{
    JoinScene();
    m_renderer->beginFrame();
    // Every frame starts from black: what a see-through layer over no
    // background shows must not depend on how many frames came before it.
    if (m_forcedFrames > 0) --m_forcedFrames;
    m_renderer->clearFrame();
    // The drawing order is the stacking order: tree, transition, extra objects, message layers,
    // overlay, then bars on top.
    m_root->draw(m_fitMatrix, 1.0f);
    // The back page shows through the transition layer above the front.
    m_transition->draw(*m_root, m_fitMatrix);
    for (auto& [name, object] : m_extraObjects) object->draw(m_fitMatrix, 1.0f);
    if (!m_messageLayersHidden)
        for (auto& [name, entry] : m_messageLayers)
            if (!entry.layered) entry.object->draw(m_fitMatrix, 1.0f);
    if (m_overlay) m_overlay->draw(m_fitMatrix, 1.0f);
    // The bars are placed in window pixels, so they are drawn with an identity matrix instead of
    // the fit.
    const CMatrix2D base;
    if (m_sideLayersShown)
        for (auto& layer : m_sideLayers) layer->draw(base, 1.0f);
    ++m_composedFrames;
}

void CStage::Compose()
{
    if (!m_usable) return;
    DrawFrame();
    // The change count is recorded after drawing; Draw compares against it to skip unchanged
    // frames.
    m_composedChange = m_scene.changeCount();
}

void CStage::Draw()
{
    if (!m_usable) return;
    const bool lost = m_window != 0 && platform::WindowNeedsRedraw(m_window);
    // Nothing is composed or presented when no frame is forced, the window needs no redraw, and
    // the change count is the one last composed.
    if (m_forcedFrames == 0 && !lost && m_composedChange == m_scene.changeCount()) return;
    Compose();
    m_renderer->present();
}

}  // namespace quorvel
