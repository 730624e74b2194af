// CLayer: image layers of the software renderer.
#include "gfx/software_layer.h"

#include <algorithm>
#include <cmath>

#include "gfx/blend_kernels.h"
#include "gfx/software_renderer.h"
#include "gfx/transformed_image.h"

namespace quorvel {

std::shared_ptr<IDisplayObject> CLayer::clone(bool withProperties) const
{
    // The surface and mask are shared pointers, so the copy shows the same pixels as this layer.
    // The transformed cache is not copied here.
    auto copy = std::make_shared<CLayer>(*m_renderer);
    if (withProperties) copy->copyPropertiesFrom(*this);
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
    return copy;
}

float CLayer::getWidth() const
{
    // A clip with a non-zero width sets the reported size. Otherwise the image's own width is
    // used, and 0 when there is no image.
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
    // Out-of-range kinds and unset handlers both answer nullptr. A returned pointer refers into
    // the layer's own storage and is only good until setEventHandler replaces or clears that kind.
    if (kind < 0 || kind >= kEventKinds || !m_handlers[kind]) return nullptr;
    return &*m_handlers[kind];
}

bool CLayer::isEventEnabled(int kind) const { return kind >= 0 && kind < kEventKinds && m_eventEnabled[kind]; }

void CLayer::setEventHandler(int kind, const CScriptBlock* handler)
{
    if (kind < 0 || kind >= kEventKinds) return;
    // The block is copied into the layer, so the caller's object need not outlive the call.
    // Passing null clears the kind.
    if (handler) m_handlers[kind] = *handler;
    else m_handlers[kind].reset();
}

void CLayer::setEventEnabled(int kind, bool enabled)
{
    if (kind >= 0 && kind < kEventKinds) m_eventEnabled[kind] = enabled;
}

void CLayer::setSurface(std::shared_ptr<ISurface> surface)
{
    m_surface = std::move(surface);
    // An old mask is dropped because setMask accepts only masks of the image's exact size. The
    // colour key is marked dirty only in layer mode 3, the mode that uses it.
    m_mask.reset();
    m_transformedValid = false;
    addDirtyFlags(m_layerMode == 3 ? (kDirtyAppearance | kDirtyColorKey) : kDirtyAppearance);
}

bool CLayer::setMask(std::shared_ptr<ISurface> mask)
{
    // Checks run only when both a mask and an image are present, so a null mask always clears.
    // Answering true refuses the mask and leaves the old one in place.
    if (mask && m_surface) {
        const int32_t format = m_surface->getFormat();
        if (format != ISurface::PIXEL_32 && format != ISurface::PIXEL_32_ALPHA) return true;
        if (mask->getFormat() != ISurface::PIXEL_8 || mask->getWidth() != m_surface->getWidth() ||
            mask->getHeight() != m_surface->getHeight())
            return true;
    }
    m_mask = std::move(mask);
    m_transformedValid = false;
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

bool CLayer::updateTransformed(const CMatrix2D& worldMatrix, int32_t dirtyFlags, int32_t targetWidth,
                               int32_t targetHeight)
{
    // The cache is rebuilt when it is invalid, the appearance is dirty, the matrix differs, or the
    // target size changed. The caller has already checked that m_surface is set.
    const bool stale = !m_transformedValid || (dirtyFlags & kDirtyAppearance) != 0 ||
                       worldMatrix.differs(m_transformedMatrix) || m_transformedTargetWidth != targetWidth ||
                       m_transformedTargetHeight != targetHeight;
    if (stale) {
        m_transformedEmpty = BuildTransformedImage(*m_surface, m_mask.get(), m_clip, worldMatrix, targetWidth,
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
    if (!m_surface || !m_surface->getRow(0)) return;
    ISurface& target = m_renderer->currentTarget();
    uint8_t* targetPixels = target.getRow(0);
    if (!targetPixels) return;
    const int32_t targetWidth = target.getWidth(), targetHeight = target.getHeight();

    // Where the pixels come from: the image itself when the layer is only
    // moved, otherwise its transformed copy.
    ISurface* source;
    int32_t left, top;
    // The direct path needs a pure translation, no clip, no mask and a 32-bit image, because the
    // kernels step four bytes per pixel. Every other case draws the transformed copy, whose output
    // formats are all 32-bit.
    if (worldMatrix.isTranslation() && m_clip.isEmpty() && !m_mask && m_surface->getFormat() != ISurface::PIXEL_8) {
        source = m_surface.get();
        // Rounding is half up: tx 3.5 lands at 4 and tx -0.5 at 0.
        left = static_cast<int32_t>(std::floor(worldMatrix.tx() + 0.5f));
        top = static_cast<int32_t>(std::floor(worldMatrix.ty() + 0.5f));
        m_transformedValid = false;
    } else {
        if (!updateTransformed(worldMatrix, dirtyFlags, targetWidth, targetHeight)) return;
        source = &m_transformed;
        left = m_transformedX;
        top = m_transformedY;
    }

    // The part of the source that lands on the target.
    const int32_t x0 = std::max(left, 0), y0 = std::max(top, 0);
    // Clipping example: left -10, a 100-wide source and a 640-wide target give x0 0 and x1 90, and
    // the source read starts 10 pixels in.
    const int32_t x1 = std::min<int64_t>(int64_t{left} + source->getWidth(), targetWidth);
    const int32_t y1 = std::min<int64_t>(int64_t{top} + source->getHeight(), targetHeight);
    if (x0 >= x1 || y0 >= y1) return;
    const int32_t width = x1 - x0, height = y1 - y0;
    const ptrdiff_t srcPitch = source->getPitch(), dstPitch = target.getPitch();
    const uint8_t* src = source->getRow(y0 - top) + static_cast<ptrdiff_t>(x0 - left) * 4;
    uint8_t* dst = target.getRow(y0) + static_cast<ptrdiff_t>(x0) * 4;
    const int32_t srcFormat = source->getFormat();

    if (m_renderer->getDrawMode() == 1) {
        // Replace mode clears the target first when the copy does not cover all of it, so nothing
        // from earlier draws survives outside the box. The mode then returns to 0, so it applies
        // to one layer only.
        if (width != targetWidth || height != targetHeight) target.clear();
        blend::CopyRect(dst, dstPitch, target.getFormat(), src, srcPitch, srcFormat, width, height);
        m_renderer->setDrawMode(0);
        return;
    }
    // Alpha 0.5 becomes 128 and 1.0 becomes 255. Values above 1 are capped at 255 below.
    const int32_t a = static_cast<int32_t>(std::floor(alpha * 255.0f + 0.5f));
    const blend::Kernel kernel = blend::SelectKernel(m_layerMode, srcFormat, target.getFormat(), std::min(a, 255));
    kernel(dst, dstPitch, src, srcPitch, width, height, std::min(a, 255), m_colorKey);
}

}  // namespace quorvel
