// The transformed image of a layer: its (clipped, masked) image resampled
// through the layer's world matrix into a private surface that the blend
// kernels then draw at an integer position of the render target.
//
// Geometry, fixed here because the renderer's pictures depend on it:
// - The clip rectangle (image pixels; all zero = no clip) is rounded to whole
//   pixels, floor(v + 0.5) for its left, top, width and height, and cut to
//   the image. The clipped image behaves exactly like an image of that size.
// - The clipped image covers local [0, w] x [0, h]; its four corners are
//   mapped by the world matrix. An output pixel X belongs to the result when
//   its centre X + 0.5 lies in (minX, maxX], i.e. from floor(minX + 0.5) up to
//   floor(maxX + 0.5) exclusive (likewise in y): both edges round half up, like
//   the integer position floor(tx + 0.5) of a plain translation. The box is
//   then cut to 0, 0, targetWidth, targetHeight.
// - Each output pixel centre is mapped through the inverse matrix (computed in
//   double precision from the matrix's float elements) and 0.5 is subtracted,
//   so that pixel centres land on pixel centres: p = inverse(X + 0.5, Y + 0.5)
//   - 0.5, in source pixels. p is kept in 16.16 fixed point: the value for the
//   top-left output pixel and the steps per column and per row are each
//   rounded to nearest once (floor(v * 65536 + 0.5)); every other pixel is the
//   start plus whole steps, so a row-by-row walk gives the same numbers.
// - The pixel containing the mapped point, n = (p + 0.5) >> 16, outside the
//   clipped image gives a pixel of four zero bytes. Where a bilinear
//   neighbour is missing (i = p >> 16 below 0 or on the last column or row)
//   pixel n is copied. Otherwise the four pixels at i, i + 1 are mixed with
//   the 8-bit weights of fx = (p >> 8) & 255 (and fy):
//     w00 = ((256 - fy) * (255 - fx) >> 8) + 1   w10 = ((256 - fy) * fx >> 8) + 1
//     w01 = ((fy + 1) * (255 - fx) >> 8) + 1     w11 = ((fy + 1) * fx >> 8) + 1
//   each byte min(255, sum(byte * w) >> 8): the weights sum to 257..259, so
//   opaque white would otherwise come out as 257.
// - A mask (format 0, or the alpha of a format 2 surface, the image's size;
//   any other mask is ignored) scales the alpha by (m + 1) >> 8, m read at
//   pixel n. A format 1 (or 0) image counts as alpha 255.
// - A pure translation copies the clipped pixels one to one at the integer
//   position, applying the mask the same way.
// - Output format: the image's, 2 when masked; a format 0 image becomes
//   opaque grey of format 1 (blue = green = red = the byte, alpha byte 255).
// The builder reads only the image and mask surfaces it is given, whose sizes
// it checks; it parses no outside data.
#pragma once

#include <cstdint>

#include "gfx/surface.h"
#include "base/matrix_2d.h"
#include "base/rect.h"

namespace quorvel {

// Builds out and its position outX, outY in the target. Answers true when
// nothing is visible (no pixels, an empty clip or cut box, a matrix that flattens
// the image) and then leaves out, outX and outY untouched.
bool BuildTransformedImage(ISurface& image, ISurface* mask, const CRectF& clip, const CMatrix2D& world,
                           int32_t targetWidth, int32_t targetHeight, CSurface& out, int32_t& outX,
                           int32_t& outY);

// The same result computed pixel by pixel straight from the rules above; the
// fast builder must give exactly its bytes.
bool BuildTransformedImageReference(ISurface& image, ISurface* mask, const CRectF& clip,
                                    const CMatrix2D& world, int32_t targetWidth, int32_t targetHeight,
                                    CSurface& out, int32_t& outX, int32_t& outY);

}  // namespace quorvel
