// CLayer: image layers of the software renderer.
#include "render/layer.h"

#include <algorithm>
#include <cmath>

#include "gfx/blend_kernels.h"
#include "gfx/blit.h"
#include "render/software_renderer.h"
#include "gfx/transformed_image.h"

namespace quorvel {

std::shared_ptr<IDisplayObject> CLayer::clone(bool withProperties) const
{
    // Without withProperties the copy keeps the fresh event state its member initialiser made, so
    // it shares no hover or drag with this layer.
    auto copy = std::make_shared<CLayer>(*m_renderer);
    if (withProperties) copy->copyPropertiesFrom(*this);
    copy->m_scene = m_scene;
    // The image and what the event code keeps belong to the layer, whichever
    // page copy shows it.
    copy->m_surface = m_surface;
    copy->m_mask = m_mask;
    copy->m_colorKey = m_colorKey;
    copy->m_maskRange = m_maskRange;
    copy->m_clickableThreshold = m_clickableThreshold;
    copy->m_draggable = m_draggable;
    copy->m_dragArea = m_dragArea;
    copy->m_handlers = m_handlers;
    copy->m_eventEnabled = m_eventEnabled;
    // The copy of the other page is the same layer for the pointer: a hover
    // or a drag goes on across a commit.
    if (withProperties) {
        copy->m_eventState = m_eventState;
        copy->m_inverseWorldMatrix = m_inverseWorldMatrix;
    }
    return copy;
}

float CLayer::getWidth() const
{
    // A nonzero clip width wins over the image's width; with neither a clip nor an image the width
    // is 0.
    if (m_clip.getWidth() != 0) return m_clip.getWidth();
    return m_surface ? static_cast<float>(m_surface->getWidth()) : 0.0f;
}

float CLayer::getHeight() const
{
    if (m_clip.getHeight() != 0) return m_clip.getHeight();
    return m_surface ? static_cast<float>(m_surface->getHeight()) : 0.0f;
}

const CScriptBlock* CLayer::getEventHandler(int kind) const
{
    // Out-of-range kinds and kinds without a handler give nullptr; the pointer refers into
    // m_handlers and goes stale once setEventHandler replaces or clears that kind.
    if (kind < 0 || kind >= kEventKinds || !m_handlers[kind]) return nullptr;
    return &*m_handlers[kind];
}

bool CLayer::isEventEnabled(int kind) const { return kind >= 0 && kind < kEventKinds && m_eventEnabled[kind]; }

void CLayer::setEventHandler(int kind, const CScriptBlock* handler)
{
    if (kind < 0 || kind >= kEventKinds) return;
    // A layer without handlers has not been following the pointer; its first
    // rollout handler must not take the pointer resting on it for a leaving.
    if (kind == kEventRollout && handler && m_visible &&
        std::none_of(m_handlers.begin(), m_handlers.end(), [](const auto& h) { return h.has_value(); }))
        m_eventState->resync = true;
    // The handler is stored only after the check above, which must still see the old, empty set of
    // handlers.
    if (handler) m_handlers[kind] = *handler;
    else m_handlers[kind].reset();
}

void CLayer::setEventEnabled(int kind, bool enabled)
{
    if (kind >= 0 && kind < kEventKinds) m_eventEnabled[kind] = enabled;
}

void CLayer::setVisible(bool value)
{
    // A layer that appears under the pointer fires neither rollover nor
    // rollout for appearing.
    if (value && !m_visible && m_handlers[kEventRollout]) m_eventState->resync = true;
    CDisplayObject::setVisible(value);
}

void CLayer::updateWorldMatrix()
{
    CDisplayObject::updateWorldMatrix();
    // The inverse is taken after the base call so it matches the world matrix just computed;
    // onUpdate passes it to the pointer dispatch for the hit test.
    m_inverseWorldMatrix = CMatrix2D::inverse(m_worldMatrix);
}

void CLayer::onUpdate(const CMatrix2D&, float, int32_t)
{
    const CLayerEventContext* context = m_scene ? m_scene->eventContext() : nullptr;
    // The matrix, alpha and dirty flags passed in are not used: the dispatch works from the stored
    // inverse world matrix, and without a scene or a current event context no event is handled.
    if (context) DispatchLayerEvents(*this, *this, *m_eventState, m_inverseWorldMatrix, *context);
}

void CLayer::updateDrag()
{
    const CLayerEventContext* context = m_scene ? m_scene->eventContext() : nullptr;
    // Only a draggable layer starts a drag, and only while the scene has an event context.
    if (context && m_draggable) StartLayerDrag(*this, *m_eventState, *context);
}

void CLayer::setSurface(std::shared_ptr<ISurface> surface)
{
    m_surface = std::move(surface);
    // setMask checked the old mask against the old image's format and size, so it is dropped
    // rather than carried onto the new image; both cached images are rebuilt on the next draw.
    m_mask.reset();
    m_transformedValid = false;
    m_rangeMaskValid = false;
    addDirtyFlags(m_layerMode == 3 ? (kDirtyAppearance | kDirtyColorKey) : kDirtyAppearance);
}

bool CLayer::setMask(std::shared_ptr<ISurface> mask)
{
    // A null mask is always accepted, and so is any mask while there is no image to check it
    // against.
    if (mask && m_surface) {
        const int32_t format = m_surface->getFormat();
        // True means refused: the image must be 32-bit with or without alpha, and the mask 8-bit
        // of exactly the image's size; on refusal the current mask stays.
        if (format != ISurface::PIXEL_32 && format != ISurface::PIXEL_32_ALPHA) return true;
        if (mask->getFormat() != ISurface::PIXEL_8 || mask->getWidth() != m_surface->getWidth() ||
            mask->getHeight() != m_surface->getHeight())
            return true;
    }
    m_mask = std::move(mask);
    m_transformedValid = false;
    m_rangeMaskValid = false;
    addDirtyFlags(kDirtyAppearance);
    return false;
}

void CLayer::setColorKey(uint32_t color)
{
    m_colorKey = color;
    addDirtyFlags(kDirtyColorKey);
}

void CLayer::setMaskRange(std::pair<int32_t, int32_t> range)
{
    m_maskRange = range;
    addDirtyFlags(kDirtyAppearance);
}

bool CLayer::BuildRangeMask(ISurface& rule, int32_t vague, int32_t threshold, CSurface& out)
{
    rule.lock();
    // The format and the first row are checked under the lock; an 8-bit rule without pixels counts
    // as unusable.
    const bool usable = rule.getFormat() == ISurface::PIXEL_8 && rule.getRow(0);
    rule.unlock();
    if (!usable) return true;
    const int32_t width = rule.getWidth(), height = rule.getHeight();
    // out is recreated only when its size or format differs, and a failed create is reported as
    // failure.
    if ((out.getWidth() != width || out.getHeight() != height || out.getFormat() != ISurface::PIXEL_8) &&
        out.create(width, height, ISurface::PIXEL_8, 0))
        return true;
    // Computed in 64 bits so threshold plus or minus vague cannot overflow. Example: vague 16,
    // threshold 128 give lo 112 and hi 144; m = 120 maps to (144-120)*256/32 = 192, m = 128 to
    // 128, m = 143 to 8.
    const int64_t lo = int64_t{threshold} - vague, hi = int64_t{threshold} + vague;
    std::array<uint8_t, 256> table;
    // With vague 0, lo equals hi and every m falls in the first two cases, so the division is
    // never reached.
    for (int64_t m = 0; m < 256; ++m) {
        if (m <= lo) table[m] = 255;
        else if (m >= hi) table[m] = 0;
        else table[m] = static_cast<uint8_t>((hi - m) * 256 / (2 * int64_t{vague}));
    }
    rule.lock();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = rule.getRow(y);
        uint8_t* to = out.getRow(y);
        for (int32_t x = 0; x < width; ++x) to[x] = table[from[x]];
    }
    rule.unlock();
    return false;
}

ISurface* CLayer::effectiveMask(int32_t dirtyFlags)
{
    // No mask, or a negative first range value, means the layer's own mask is used unchanged.
    if (!m_mask || m_maskRange.first < 0) return m_mask.get();
    // The derived mask is rebuilt when none was built yet, when the range changed since the last
    // build, or when the appearance is dirty, as after a new mask or image.
    if (!m_rangeMaskValid || m_rangeMaskRange != m_maskRange || (dirtyFlags & kDirtyAppearance) != 0) {
        // If the rule cannot be used, the draw gets no mask at all.
        if (BuildRangeMask(*m_mask, m_maskRange.first, m_maskRange.second, m_rangeMask)) return nullptr;
        m_rangeMaskValid = true;
        m_rangeMaskRange = m_maskRange;
    }
    return &m_rangeMask;
}

bool CLayer::updateTransformed(const CMatrix2D& worldMatrix, int32_t dirtyFlags, int32_t targetWidth,
                               int32_t targetHeight)
{
    // The copy is reused only when it was built for this exact world matrix and target size and
    // nothing marked the appearance dirty.
    const bool stale = !m_transformedValid || (dirtyFlags & kDirtyAppearance) != 0 ||
                       worldMatrix.differs(m_transformedMatrix) || m_transformedTargetWidth != targetWidth ||
                       m_transformedTargetHeight != targetHeight;
    if (stale) {
        // The build writes the copy and its top-left on the target; its result is kept as whether
        // the copy came out empty, which is answered again until the next rebuild.
        m_transformedEmpty = BuildTransformedImage(*m_surface, effectiveMask(dirtyFlags), m_clip, worldMatrix, targetWidth,
                                                   targetHeight, m_transformed, m_transformedX, m_transformedY);
        m_transformedValid = true;
        m_transformedMatrix = worldMatrix;
        m_transformedTargetWidth = targetWidth;
        m_transformedTargetHeight = targetHeight;
    }
    return !m_transformedEmpty;
}

void CLayer::onDraw(const CMatrix2D& worldMatrix, float alpha, int32_t dirtyFlags)
{
    // No image, or an image without pixels, draws nothing.
    if (!m_surface || !m_surface->getRow(0)) return;
    ISurface& target = m_renderer->currentTarget();
    uint8_t* targetPixels = target.getRow(0);
    if (!targetPixels) return;
    const int32_t targetWidth = target.getWidth(), targetHeight = target.getHeight();

    // Where the pixels come from: the image itself when the layer is only
    // moved, otherwise its transformed copy.
    ISurface* source;
    int32_t left, top;
    // The fast path needs a pure translation, no clip, no mask and an image that is not 8-bit;
    // anything else goes through the transformed copy.
    if (worldMatrix.isTranslation() && m_clip.isEmpty() && !m_mask && m_surface->getFormat() != ISurface::PIXEL_8) {
        source = m_surface.get();
        // Rounds half up: tx 2.5 gives 3, tx -2.5 gives -2.
        left = static_cast<int32_t>(std::floor(worldMatrix.tx() + 0.5f));
        top = static_cast<int32_t>(std::floor(worldMatrix.ty() + 0.5f));
        // The copy is marked stale so the next transformed draw rebuilds it rather than reusing
        // one built before this draw.
        m_transformedValid = false;
    } else {
        // Nothing of the layer lands on the target, so there is nothing to draw.
        if (!updateTransformed(worldMatrix, dirtyFlags, targetWidth, targetHeight)) return;
        source = &m_transformed;
        left = m_transformedX;
        top = m_transformedY;
    }

    const CRect whole(0, 0, source->getWidth(), source->getHeight());
    // In replace mode the layer's pixels are copied over the target without blending, and the
    // target is cleared first when the copied part does not cover it whole, so no earlier pixels
    // show around it.
    if (m_renderer->getDrawMode() == IGraphicsRenderer::kDrawReplace) {
        CRect part;
        int32_t x, y;
        // ClipToTarget gives the part of the source that lands on the target and where it lands;
        // when nothing lands, nothing is drawn and the mode stays replace.
        if (!ClipToTarget(targetWidth, targetHeight, whole, left, top, part, x, y)) return;
        if (part.getWidth() != targetWidth || part.getHeight() != targetHeight) target.clear();
        // Pixels are taken as 4 bytes each, from the clipped origin in both surfaces.
        blend::CopyRect(target.getRow(y) + static_cast<ptrdiff_t>(x) * 4, target.getPitch(), target.getFormat(),
                        source->getRow(part.getTop()) + static_cast<ptrdiff_t>(part.getLeft()) * 4,
                        source->getPitch(), source->getFormat(), part.getWidth(), part.getHeight());
        // Replace lasts for one drawn layer only; the layers after it blend.
        m_renderer->setDrawMode(IGraphicsRenderer::kDrawBlend);
        return;
    }
    // Opacity becomes 0..255 rounding half up: 1.0 gives 255 and 0.5 gives 128; the min caps
    // values above 1.
    const int32_t a = static_cast<int32_t>(std::floor(alpha * 255.0f + 0.5f));
    BlendClipped(target, left, top, *source, whole, m_layerMode, std::min(a, 255), m_colorKey);
}

}  // namespace quorvel
