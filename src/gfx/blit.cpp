// The clipped blit.
#include "gfx/blit.h"

#include <algorithm>

#include "gfx/blend_kernels.h"
#include "gfx/surface.h"

namespace quorvel {

bool ClipToTarget(int32_t targetWidth, int32_t targetHeight, const CRect& sourceRect, int32_t left, int32_t top,
                  CRect& clipped, int32_t& x, int32_t& y)
{
    // The bounds are worked in 64 bits so that left plus the source width cannot overflow. For
    // example, left -5 with a 20-wide rectangle and a 10-wide target gives x0 0 and x1 10.
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{left} + sourceRect.getWidth(), targetWidth);
    const int64_t y1 = std::min<int64_t>(int64_t{top} + sourceRect.getHeight(), targetHeight);
    if (x1 <= x0 || y1 <= y0) return false;
    // The clipped part starts as far into the source as the target edge cut off: with left -5 it
    // starts 5 pixels right of sourceRect's left and is 10 wide.
    clipped = CRect(static_cast<int32_t>(sourceRect.getLeft() + (x0 - left)),
                    static_cast<int32_t>(sourceRect.getTop() + (y0 - top)), static_cast<int32_t>(x1 - x0),
                    static_cast<int32_t>(y1 - y0));
    x = static_cast<int32_t>(x0);
    y = static_cast<int32_t>(y0);
    return true;
}

void BlendClipped(ISurface& target, int32_t left, int32_t top, ISurface& source, const CRect& sourceRect,
                  int32_t mode, int32_t alpha, uint32_t colorKey)
{
    CRect part;
    int32_t x, y;
    if (!ClipToTarget(target.getWidth(), target.getHeight(), sourceRect, left, top, part, x, y)) return;
    const blend::Kernel kernel = blend::SelectKernel(mode, source.getFormat(), target.getFormat(), alpha);
    // Both start addresses step four bytes per pixel; the kernel then walks the part's width and
    // height with each surface's own pitch.
    uint8_t* to = target.getRow(y) + static_cast<ptrdiff_t>(x) * 4;
    const uint8_t* from = source.getRow(part.getTop()) + static_cast<ptrdiff_t>(part.getLeft()) * 4;
    kernel(to, target.getPitch(), from, source.getPitch(), part.getWidth(), part.getHeight(), alpha, colorKey);
}

}  // namespace quorvel
