// The clipped blit: a picture placed at an integer point on a target, cut to
// the target's edges and blended with one kernel. Layers that are only moved,
// text glyphs and the blend filter all draw through it.
#pragma once

#include <cstdint>

#include "base/rect.h"

namespace quorvel {

class ISurface;

// The part of sourceRect that lands on a target of the given size when the
// rectangle's top left sits at (left, top): clipped becomes that part (in
// source coordinates) and (x, y) where it lands. False when nothing lands.
bool ClipToTarget(int32_t targetWidth, int32_t targetHeight, const CRect& sourceRect, int32_t left, int32_t top,
                  CRect& clipped, int32_t& x, int32_t& y);

// Blends the part sourceRect of source into target with the rectangle's top
// left at (left, top), clipped to the target: the kernel of the blend mode at
// alpha 0..255 (with the colour key of mode 3). Both surfaces must hold four
// bytes per pixel.
void BlendClipped(ISurface& target, int32_t left, int32_t top, ISurface& source, const CRect& sourceRect,
                  int32_t mode, int32_t alpha, uint32_t colorKey = 0);

}  // namespace quorvel
