// Resampling of a rectangle of one surface into another of any size: the
// thumbnails of savess. Reductions below half size are made by halving
// repeatedly, each step a bilinear resample, so that every source pixel still
// counts towards the result.
#pragma once

#include <cstdint>

#include "gfx/surface.h"

namespace quorvel {

// Resamples source rectangle (sx, sy, sw, sh), in source pixels, into the
// whole of destination, which must already have its size and the source's
// bytes per pixel. Nothing is done (and true answered) when sw or sh is not
// above 0, the destination has no pixels, or the formats differ.
//
// - When destination width / sw < 0.5 or height / sh < 0.5, the rectangle is
//   first resampled into a temporary surface of the source's format and size
//   ceil(sw * 0.5) x ceil(sh * 0.5), and that into the destination.
// - Otherwise bilinear, 16.16 fixed point: step x = trunc(sw * 65535 / w),
//   step y likewise (65535, so the walk never reaches past the rectangle);
//   the position starts at trunc(sx * 65535), trunc(sy * 65535). At position
//   p the index is p >> 16 and its neighbour index + 1, both clamped to the
//   source surface; the weight f is (p >> 8) & 255. Each byte is mixed as
//   a + ((f * (b - a)) >> 8) (floor) along x on both rows, then the two
//   results the same way along y.
bool Resample(ISurface& source, float sx, float sy, float sw, float sh, ISurface& destination);

}  // namespace quorvel
