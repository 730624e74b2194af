// CTransition: crossfades and rule transitions between the pages of the tree.
#include "layer/transition.h"

#include <algorithm>
#include <cstring>

#include "gfx/resample.h"
#include "layer/layer_set.h"

namespace quorvel {

CTransition::CTransition(CScene& scene)
    : m_scene(&scene), m_renderer(scene.renderer()), m_layer(m_renderer->createLayer())
{
    m_layer->setScene(&scene);
}

template <typename Change>
void CTransition::ownChange(Change change)
{
    // If the back page was current before the change, the count is moved past it afterwards, so
    // draw does not render the back page again for a change of the transition's own.
    const bool current = m_scene->changeCount() == m_renderedAt;
    change();
    if (current) m_renderedAt = m_scene->changeCount();
}

// Reuses the image while its size matches the game. Otherwise it tries a render-target surface
// first and falls back to a plain one; create reports failure with true, so only a double failure
// returns true. The new image starts opaque black and marks the back page changed, so the next
// draw renders into it.
bool CTransition::prepareImage(int32_t gameWidth, int32_t gameHeight)
{
    if (m_image && m_image->getWidth() == gameWidth && m_image->getHeight() == gameHeight) return false;
    std::shared_ptr<ISurface> image = m_renderer->createSurface();
    if (!image) return true;
    if (image->create(gameWidth, gameHeight, ISurface::PIXEL_32, ISurface::kRenderTarget) &&
        image->create(gameWidth, gameHeight, ISurface::PIXEL_32, 0))
        return true;
    image->fill(0xFF000000);
    m_image = std::move(image);
    m_layer->setSurface(m_image);
    m_backPageChanged = true;
    return false;
}

bool CTransition::startFade(int32_t gameWidth, int32_t gameHeight)
{
    if (prepareImage(gameWidth, gameHeight)) return true;
    // The generation rises only once the image exists, so a failed start leaves the running
    // transition's tween still in force.
    ++m_generation;
    // A rule left on the layer by an earlier transition would mask the fade.
    m_layer->setMask(nullptr);
    m_layer->setMaskRange({-1, 0});
    m_rule.reset();
    m_state = kFade;
    m_layer->setAlpha(0);
    m_scene->noteChange();
    return false;
}

bool CTransition::startRule(const std::shared_ptr<ISurface>& rule, int32_t vague, int32_t gameWidth,
                            int32_t gameHeight)
{
    if (!rule || rule->getFormat() != ISurface::PIXEL_8) return true;
    rule->lock();
    // Row 0 must be readable under lock; a rule with no reachable pixels is refused before
    // anything changes.
    const bool reachable = rule->getRow(0) != nullptr;
    rule->unlock();
    if (!reachable) return true;
    std::shared_ptr<ISurface> tiled = rule;
    // Example: a 100x50 rule on a 250x120 game takes rows y % 50 and copies each at x = 0, 100 and
    // 200, the last copy only 50 bytes wide.
    if (rule->getWidth() != gameWidth || rule->getHeight() != gameHeight) {
        tiled = m_renderer->createSurface();
        if (!tiled || tiled->create(gameWidth, gameHeight, ISurface::PIXEL_8, 0)) return true;
        const int32_t ruleWidth = rule->getWidth(), ruleHeight = rule->getHeight();
        rule->lock();
        tiled->lock();
        for (int32_t y = 0; y < gameHeight; ++y) {
            const uint8_t* from = rule->getRow(y % ruleHeight);
            uint8_t* to = tiled->getRow(y);
            for (int32_t x = 0; x < gameWidth; x += ruleWidth)
                std::memcpy(to + x, from, static_cast<size_t>(std::min(ruleWidth, gameWidth - x)));
        }
        tiled->unlock();
        rule->unlock();
    }
    if (prepareImage(gameWidth, gameHeight)) return true;
    ++m_generation;
    m_rule = std::move(tiled);
    m_vague = vague;
    // The tween later runs the threshold from -vague up to 255 + vague, so the soft edge of width
    // vague crosses every grey level.
    m_threshold = -vague;
    m_state = kRule;
    // The rule reveals the back page by itself; an opacity left by an
    // interrupted crossfade would dim it.
    m_layer->setAlpha(1);
    m_scene->noteChange();
    return false;
}

void CTransition::setOpacity(float opacity)
{
    ownChange([&] { m_layer->setAlpha(opacity); });
}

void CTransition::setThreshold(int32_t threshold)
{
    // An unchanged threshold skips noteChange, so a tween that holds a value does not mark the
    // scene changed each frame.
    if (threshold == m_threshold) return;
    ownChange([&] {
        m_threshold = threshold;
        m_scene->noteChange();
    });
}

void CTransition::onCommit()
{
    if (m_state == kRule) {
        m_layer->setMask(nullptr);
        m_layer->setMaskRange({-1, 0});
        m_rule.reset();
    }
    m_state = kNone;
    m_backPageChanged = true;
}

void CTransition::draw(CLayerSet& root, const CMatrix2D& fitMatrix)
{
    if (m_state == kNone || !m_image) return;
    // Any of these may mean the back page looks different: an earlier mark, dirty back objects, a
    // dirty tree or a scene change since the last render.
    const bool changed = m_backPageChanged || root.getBackObject()->getDirtyFlags() != 0 || root.isDirty(true) ||
                         m_scene->changeCount() != m_renderedAt;
    if (changed) {
        m_image->lock();
        m_image->fill(0xFF000000);
        m_image->unlock();
        // The renderer's own target is put back afterwards, so the front page and the layer still
        // draw to the screen.
        const std::shared_ptr<ISurface> savedTarget = m_renderer->getRenderTarget();
        m_renderer->setRenderTarget(m_image);
        // The identity matrix renders at game size; the fit matrix applies only when the layer
        // itself is drawn.
        root.drawBack(CMatrix2D(), 1.0f);
        m_renderer->setRenderTarget(savedTarget);
        // The pixels changed under the layer: its masked copy is stale.
        m_layer->addDirtyFlags(IDisplayObject::kDirtyAppearance);
        m_backPageChanged = false;
    }
    if (m_state == kRule) {
        if (m_layer->getMask() != m_rule) m_layer->setMask(m_rule);
        const std::pair<int32_t, int32_t> range{m_vague, m_threshold};
        if (m_layer->getMaskRange() != range) m_layer->setMaskRange(range);
    }
    // Noted even without a re-render, so an unchanged scene needs none next frame.
    m_renderedAt = m_scene->changeCount();
    m_layer->draw(fitMatrix, 1.0f);
}

void CScreenshot::take(IGraphicsRenderer& renderer, float gameOffsetX, float gameOffsetY)
{
    renderer.capture(surface);
    offsetX = gameOffsetX;
    offsetY = gameOffsetY;
}

bool CScreenshot::gameArea(int32_t width, int32_t height, CSurface& out)
{
    if (empty() || width < 1 || height < 1) return true;
    if (out.create(width, height, ISurface::PIXEL_32, 0)) return true;
    out.fill(0xFF000000);
    // Example: a 1000x600 frame with offsetX 100 and offsetY 0 gives an 800x600 area starting at x
    // 100.
    const float areaWidth = static_cast<float>(surface.getWidth()) - 2 * offsetX;
    const float areaHeight = static_cast<float>(surface.getHeight()) - 2 * offsetY;
    Resample(surface, offsetX, offsetY, areaWidth, areaHeight, out);
    return false;
}

}  // namespace quorvel
