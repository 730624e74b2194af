// The transformed image of a layer: a reference resampler written straight from
// the rules in the header, and a fast one that walks rows in 16.16 fixed point
// with no per-pixel branches where all four bilinear neighbours exist.
#include "gfx/transformed_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gfx/blend_kernels.h"

#if defined(__x86_64__)
#include <emmintrin.h>
// This is defined only on x86-64 builds. Elsewhere the SSE2 blocks below drop out and the scalar
// loops do all the work.
#define QUORVEL_TRANSFORM_SSE2 1
#endif

namespace quorvel {

namespace {

// Everything both builders agree on before the first pixel.
struct Plan {
    const uint8_t* pixels = nullptr;  // the clipped image's top-left pixel
    ptrdiff_t pitch = 0;
    int32_t format = 0;               // of the image
    const uint8_t* mask = nullptr;    // at the same clipped position, or null
    ptrdiff_t maskPitch = 0;
    int32_t maskStride = 1;           // bytes per mask pixel
    int32_t width = 0, height = 0;    // of the clipped image
    int32_t outFormat = ISurface::PIXEL_32;
    int32_t left = 0, top = 0, outWidth = 0, outHeight = 0;  // the box in the target
    bool translation = false;
    int32_t originX = 0, originY = 0;  // translation: the image's integer position
    // General case: p of the top-left output pixel and its steps, 16.16.
    int64_t u0 = 0, v0 = 0, uStepX = 0, vStepX = 0, uStepY = 0, vStepY = 0;
};

// Rounds halves up: 2.5 gives 3 and -2.5 gives -2.
int32_t RoundHalfUp(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

// Positions farther than this from the image cannot be represented without
// overflow; such a matrix shows nothing anyway.
constexpr double kFixedLimit = 4.0e18;

// One pixel is 65536, so 1.5 becomes 98304 and -0.25 becomes -16384.
int64_t ToFixed(double v) { return static_cast<int64_t>(std::floor(v * 65536.0 + 0.5)); }

// True when nothing is visible.
bool MakePlan(ISurface& image, ISurface* mask, const CRectF& clip, const CMatrix2D& world,
              int32_t targetWidth, int32_t targetHeight, Plan& plan)
{
    image.lock();
    const int32_t imageWidth = image.getWidth();
    const int32_t imageHeight = image.getHeight();
    const int32_t format = image.getFormat();
    if (imageWidth < 1 || imageHeight < 1 || !image.getRow(0) || format < 0 || format > 2) return true;
    if (targetWidth < 1 || targetHeight < 1) return true;

    int32_t x0 = 0, y0 = 0, x1 = imageWidth, y1 = imageHeight;
    if (!clip.isEmpty()) {
        // The clip's position and size are rounded separately, then clamped to the image. A clip
        // at 10.4 with width 20.6 becomes columns 10 up to, but not including, 31.
        const double left = RoundHalfUp(clip.getLeft());
        const double top = RoundHalfUp(clip.getTop());
        const double right = left + RoundHalfUp(clip.getWidth());
        const double bottom = top + RoundHalfUp(clip.getHeight());
        x0 = static_cast<int32_t>(std::clamp(left, 0.0, double(imageWidth)));
        y0 = static_cast<int32_t>(std::clamp(top, 0.0, double(imageHeight)));
        x1 = static_cast<int32_t>(std::clamp(right, 0.0, double(imageWidth)));
        y1 = static_cast<int32_t>(std::clamp(bottom, 0.0, double(imageHeight)));
    }
    if (x1 <= x0 || y1 <= y0) return true;
    plan.width = x1 - x0;
    plan.height = y1 - y0;
    plan.format = format;
    plan.pitch = image.getPitch();
    // From here on the image is addressed from the clip's corner, so every image coordinate in the
    // plan is relative to it.
    plan.pixels = image.getRow(y0) + static_cast<ptrdiff_t>(x0) * image.getBytesPerPixel();

    if (mask) {
        mask->lock();
        const int32_t maskFormat = mask->getFormat();
        // A mask of another size or format is ignored rather than refused: plan.mask stays null
        // and the image is drawn unmasked. For a 32-bit mask, only its fourth byte, alpha, is
        // read.
        if (mask->getWidth() == imageWidth && mask->getHeight() == imageHeight && mask->getRow(0) &&
            (maskFormat == 0 || maskFormat == 2)) {
            plan.maskStride = maskFormat == 0 ? 1 : 4;
            plan.maskPitch = mask->getPitch();
            plan.mask = mask->getRow(y0) + static_cast<ptrdiff_t>(x0) * plan.maskStride +
                        (maskFormat == 2 ? 3 : 0);
        }
    }
    // A mask needs an alpha channel in the output, and an 8-bit image is widened to 32-bit grey.
    // Other images keep their format.
    plan.outFormat = plan.mask ? ISurface::PIXEL_32_ALPHA : format == ISurface::PIXEL_8 ? ISurface::PIXEL_32 : format;

    const double a = world.a(), b = world.b(), tx = world.tx();
    const double c = world.c(), d = world.d(), ty = world.ty();
    int32_t left, top, right, bottom;
    if (world.isTranslation()) {
        plan.translation = true;
        if (!(std::fabs(tx) < 1e9 && std::fabs(ty) < 1e9)) return true;
        plan.originX = RoundHalfUp(tx);
        plan.originY = RoundHalfUp(ty);
        left = plan.originX;
        top = plan.originY;
        right = left + plan.width;
        bottom = top + plan.height;
    } else {
        const double w = plan.width, h = plan.height;
        // These are the four corners of the clipped image under X = a*x + b*y + tx and Y = c*x +
        // d*y + ty. Their bounding box, rounded, becomes the output box.
        const double xs[4] = {tx, a * w + tx, b * h + tx, a * w + b * h + tx};
        const double ys[4] = {ty, c * w + ty, d * h + ty, c * w + d * h + ty};
        const double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
        const double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
        if (!(minX < 1e9 && maxX > -1e9 && minY < 1e9 && maxY > -1e9)) return true;  // also NaN
        // Clamping to plus or minus 1e9 keeps the rounded bounds inside int32 before they are cut
        // to the target.
        left = RoundHalfUp(std::max(minX, -1e9));
        right = RoundHalfUp(std::min(maxX, 1e9));
        top = RoundHalfUp(std::max(minY, -1e9));
        bottom = RoundHalfUp(std::min(maxY, 1e9));
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, targetWidth);
    bottom = std::min(bottom, targetHeight);
    if (right <= left || bottom <= top) return true;
    plan.left = left;
    plan.top = top;
    plan.outWidth = right - left;
    plan.outHeight = bottom - top;
    if (plan.translation) return false;

    const double det = a * d - b * c;
    // A singular matrix flattens the image to a line or a point, so nothing is drawn. An
    // overflowed determinant is refused the same way.
    if (det == 0 || !std::isfinite(det)) return true;
    // x = ia * X + ib * Y + itx (and y likewise) undoes the world matrix.
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    const double itx = -(ia * tx + ib * ty), ity = -(ic * tx + id * ty);
    // u and v are where the centre of the box's top-left pixel falls in the image, shifted half a
    // pixel so that a whole value sits on a pixel centre. For example, a scale of 2 gives ia 0.5,
    // and with left 0, cx 0.5 maps to 0.25, so u is -0.25.
    const double cx = left + 0.5, cy = top + 0.5;
    const double u = ia * cx + ib * cy + itx - 0.5;
    const double v = ic * cx + id * cy + ity - 0.5;
    // reach bounds the magnitude u or v can take across the box. Refusing when it is too large
    // keeps the 16.16 positions walked inside int64.
    const double reach = std::fabs(u) + std::fabs(v) +
                         (std::fabs(ia) + std::fabs(ic)) * plan.outWidth +
                         (std::fabs(ib) + std::fabs(id)) * plan.outHeight;
    if (!(reach * 65536.0 < kFixedLimit)) return true;
    plan.u0 = ToFixed(u);
    plan.v0 = ToFixed(v);
    // One output column adds ia to u and ic to v; one output row adds ib and id.
    plan.uStepX = ToFixed(ia);
    plan.vStepX = ToFixed(ic);
    plan.uStepY = ToFixed(ib);
    plan.vStepY = ToFixed(id);
    return false;
}

// One pixel of the clipped image as 0xAARRGGBB; images without alpha count as opaque.
inline uint32_t Fetch(const Plan& plan, int32_t x, int32_t y)
{
    const uint8_t* row = plan.pixels + y * plan.pitch;
    // A grey byte is copied into blue, green and red with alpha 255, so 0x80 becomes 0xFF808080.
    if (plan.format == ISurface::PIXEL_8) return row[x] * 0x010101u | 0xFF000000u;
    uint32_t value;
    std::memcpy(&value, row + x * 4, 4);
    // An image without alpha has its top byte forced to 255, whatever it holds.
    return plan.format == ISurface::PIXEL_32 ? value | 0xFF000000u : value;
}

inline uint32_t ApplyMask(const Plan& plan, uint32_t pixel, int32_t x, int32_t y)
{
    if (!plan.mask) return pixel;
    const uint32_t m = plan.mask[y * plan.maskPitch + x * plan.maskStride];
    // The mask scales alpha by (m + 1) / 256: m 255 keeps alpha 255, m 0 makes it 0, and m 128
    // gives 128.
    const uint32_t alpha = (pixel >> 24) * (m + 1) >> 8;
    return (pixel & 0x00FFFFFFu) | (alpha << 24);
}

inline void Store(uint8_t* at, uint32_t pixel) { std::memcpy(at, &pixel, 4); }

// A rebuild of the same size reuses the pixels: every one is written again.
bool Allocate(const Plan& plan, CSurface& out)
{
    // The existing buffer is kept only when size, format and flags all match. Otherwise create
    // reallocates, and a failure there answers true.
    if (out.data() && out.getWidth() == plan.outWidth && out.getHeight() == plan.outHeight &&
        out.getFormat() == plan.outFormat && out.getFlags() == 0) {
        return false;
    }
    return out.create(plan.outWidth, plan.outHeight, plan.outFormat, 0);
}

// Pure translation: the clipped pixels one to one.
void CopyTranslated(const Plan& plan, CSurface& out)
{
    for (int32_t y = 0; y < plan.outHeight; ++y) {
        uint8_t* row = out.getRow(y);
        // Output row y is target row top + y, and subtracting the image's position gives the
        // clipped image's row. With originY -5, top is clamped to 0, so the first row read is 5.
        const int32_t sy = plan.top + y - plan.originY;
        for (int32_t x = 0; x < plan.outWidth; ++x) {
            const int32_t sx = plan.left + x - plan.originX;
            Store(row + x * 4, ApplyMask(plan, Fetch(plan, sx, sy), sx, sy));
        }
    }
}

// The same copy row by row, without a function call per pixel: a rule
// transition copies the whole game-sized picture with its mask every frame.
void CopyTranslatedFast(const Plan& plan, CSurface& out)
{
    // 8-bit images need widening per pixel, so they take the per-pixel copy.
    if (plan.format == ISurface::PIXEL_8) {
        CopyTranslated(plan, out);
        return;
    }
    const int32_t sx0 = plan.left - plan.originX;
    const int32_t width = plan.outWidth;
    // fill ORs alpha 255 into images without alpha. An image with alpha and no mask is copied row
    // by row unchanged.
    const uint32_t fill = plan.format == ISurface::PIXEL_32 ? 0xFF000000u : 0;
    for (int32_t y = 0; y < plan.outHeight; ++y) {
        uint8_t* row = out.getRow(y);
        const int32_t sy = plan.top + y - plan.originY;
        const uint8_t* from = plan.pixels + sy * plan.pitch + static_cast<ptrdiff_t>(sx0) * 4;
        if (!plan.mask) {
            if (!fill) {
                std::memcpy(row, from, static_cast<size_t>(width) * 4);
                continue;
            }
            for (int32_t x = 0; x < width; ++x) {
                uint32_t value;
                std::memcpy(&value, from + x * 4, 4);
                value |= fill;
                std::memcpy(row + x * 4, &value, 4);
            }
            continue;
        }
        const uint8_t* mask = plan.mask + sy * plan.maskPitch + static_cast<ptrdiff_t>(sx0) * plan.maskStride;
        const int32_t stride = plan.maskStride;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t value;
            std::memcpy(&value, from + x * 4, 4);
            value |= fill;
            const uint32_t alpha = (value >> 24) * (uint32_t{mask[x * stride]} + 1) >> 8;
            value = (value & 0x00FFFFFFu) | (alpha << 24);
            std::memcpy(row + x * 4, &value, 4);
        }
    }
}

// The resampling rule for one position p (16.16, pixel-centre coordinates).
uint32_t Sample(const Plan& plan, int64_t u, int64_t v)
{
    // nx and ny round to the nearest pixel. A position whose nearest pixel lies outside the
    // clipped image gives a fully transparent 0.
    const int64_t nx = (u + 0x8000) >> 16;
    const int64_t ny = (v + 0x8000) >> 16;
    if (nx < 0 || ny < 0 || nx >= plan.width || ny >= plan.height) return 0;
    const int64_t ix = u >> 16;
    const int64_t iy = v >> 16;
    // The nearest pixel is taken unblended when the floor index has no right or lower neighbour,
    // or lies just left of or above pixel 0. Example: width 10 and u 9.3 give nx 9 and ix 9, which
    // is width - 1, so pixel 9 is returned as it is.
    if (ix < 0 || iy < 0 || ix >= plan.width - 1 || iy >= plan.height - 1) {
        return ApplyMask(plan, Fetch(plan, int32_t(nx), int32_t(ny)), int32_t(nx), int32_t(ny));
    }
    // The weights come from the top 8 bits of each fraction. Each weight is at least 1, and each
    // channel's sum is clamped to 255 below.
    const int fx = static_cast<int>((u >> 8) & 0xFF);
    const int fy = static_cast<int>((v >> 8) & 0xFF);
    const int w00 = ((256 - fy) * (255 - fx) >> 8) + 1;
    const int w10 = ((256 - fy) * fx >> 8) + 1;
    const int w01 = ((fy + 1) * (255 - fx) >> 8) + 1;
    const int w11 = ((fy + 1) * fx >> 8) + 1;
    const uint32_t p00 = Fetch(plan, int32_t(ix), int32_t(iy));
    const uint32_t p10 = Fetch(plan, int32_t(ix) + 1, int32_t(iy));
    const uint32_t p01 = Fetch(plan, int32_t(ix), int32_t(iy) + 1);
    const uint32_t p11 = Fetch(plan, int32_t(ix) + 1, int32_t(iy) + 1);
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int sum = int((p00 >> shift) & 0xFF) * w00 + int((p10 >> shift) & 0xFF) * w10 +
                        int((p01 >> shift) & 0xFF) * w01 + int((p11 >> shift) & 0xFF) * w11;
        result |= uint32_t(std::min(255, sum >> 8)) << shift;
    }
    // The mask is applied at the nearest pixel, not interpolated.
    return ApplyMask(plan, result, int32_t(nx), int32_t(ny));
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    // C++ division truncates toward zero, so a negative quotient with a remainder is moved down by
    // one: -7 / 2 gives -4.
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
// Ceiling is found by negating a floor: CeilDiv(7, 2) is -FloorDiv(-7, 2), which is 4.
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Narrows [first, last) to the x with lo <= start + x * step <= hi; an empty
// range becomes [0, 0), so that the edge loops then cover the whole row.
void Restrict(int64_t start, int64_t step, int64_t lo, int64_t hi, int64_t& first, int64_t& last)
{
    // With no step every x has the same position, so the range is kept whole or emptied.
    if (step == 0) {
        if (start < lo || start > hi) first = last = 0;
        return;
    }
    int64_t from, to;  // inclusive
    if (step > 0) {
        // This solves lo <= start + x * step <= hi for x; a negative step flips the inequalities,
        // so the bounds swap. Example: start -65536, step 32768, lo 0 and hi 589823 give x from 2
        // to 19, so last becomes at most 20.
        from = CeilDiv(lo - start, step);
        to = FloorDiv(hi - start, step);
    } else {
        from = CeilDiv(hi - start, step);
        to = FloorDiv(lo - start, step);
    }
    first = std::max(first, from);
    last = std::min(last, to + 1);
    // Narrowing by both the u and the v condition can leave nothing. Then [0, 0) sends the whole
    // row through the edge loops.
    if (last <= first) first = last = 0;
}

#ifdef QUORVEL_TRANSFORM_SSE2
// Bilinear mix of a 32-bit image where all four neighbours exist: the byte
// pairs of each row meet their weight pair in one multiply-add, and the
// saturating packs give the clamp at 255.
inline uint32_t MixSse2(const uint8_t* row0, const uint8_t* row1, int w00, int w10, int w01, int w11)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i r0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row0));
    __m128i r1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1));
    // Each load takes two neighbouring pixels. Interleaving their bytes and widening them to 16
    // bits leaves, in each 32-bit lane, one channel of the left pixel paired with the same channel
    // of the right one.
    r0 = _mm_unpacklo_epi8(_mm_unpacklo_epi8(r0, _mm_srli_si128(r0, 4)), zero);
    r1 = _mm_unpacklo_epi8(_mm_unpacklo_epi8(r1, _mm_srli_si128(r1, 4)), zero);
    // Each multiply-add gives left * w00 + right * w10 per channel for the top row, and likewise
    // with w01 and w11 for the lower row; the two rows are then summed.
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(r0, _mm_set1_epi32(w00 | (w10 << 16))),
                                      _mm_madd_epi16(r1, _mm_set1_epi32(w01 | (w11 << 16))));
    // After the shift by 8, the signed pack to 16 bits and the unsigned pack to 8 bits clamp each
    // channel to 0..255. The low 32 bits then hold the pixel in blue, green, red, alpha order.
    const __m128i words = _mm_packs_epi32(_mm_srli_epi32(sum, 8), zero);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, zero)));
}
#endif

#ifdef QUORVEL_TRANSFORM_SSE2
// Four neighbouring output pixels of the interior at once: their weights are
// computed side by side (every product fits 16 bits), then each pixel's two
// rows meet their weight pairs in multiply-adds as in MixSse2.
struct Quad {
    __m128i u, v;        // p of the four pixels, 16.16 (fits 32 bits in the interior)
    __m128i uStep, vStep;  // four columns
};

// K picks which of the four weight pairs to broadcast: the shuffle immediate K * 0x55 repeats lane
// K in every lane.
template <int K>
inline __m128i MixLane(const uint8_t* p0, ptrdiff_t pitch, __m128i pairs0, __m128i pairs1)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i r0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0));
    __m128i r1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0 + pitch));
    r0 = _mm_unpacklo_epi8(_mm_unpacklo_epi8(r0, _mm_srli_si128(r0, 4)), zero);
    r1 = _mm_unpacklo_epi8(_mm_unpacklo_epi8(r1, _mm_srli_si128(r1, 4)), zero);
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(r0, _mm_shuffle_epi32(pairs0, K * 0x55)),
                                      _mm_madd_epi16(r1, _mm_shuffle_epi32(pairs1, K * 0x55)));
    return _mm_srli_epi32(sum, 8);
}

// Writes four pixels; u and v are the first one's p, steps per column.
inline void MixFour(const Plan& plan, int64_t u, int64_t v, Quad& q, uint8_t* out, __m128i alphaBits)
{
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    // The weights come from the 32-bit lanes of q, while the pixel addresses below come from the
    // scalar u and v. Both advance four columns per call and must stay in step.
    const __m128i fx = _mm_and_si128(_mm_srli_epi32(q.u, 8), byteMask);
    const __m128i fy = _mm_and_si128(_mm_srli_epi32(q.v, 8), byteMask);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i top = _mm_sub_epi32(_mm_set1_epi32(256), fy);
    const __m128i bottom = _mm_add_epi32(fy, one);
    const __m128i left = _mm_sub_epi32(byteMask, fx);
    // The high 16 bits of every lane are zero, so mullo_epi16 leaves each full product in its
    // lane's low half and the logical shift reads it correctly.
    const __m128i w00 = _mm_add_epi32(_mm_srli_epi32(_mm_mullo_epi16(top, left), 8), one);
    const __m128i w10 = _mm_add_epi32(_mm_srli_epi32(_mm_mullo_epi16(top, fx), 8), one);
    const __m128i w01 = _mm_add_epi32(_mm_srli_epi32(_mm_mullo_epi16(bottom, left), 8), one);
    const __m128i w11 = _mm_add_epi32(_mm_srli_epi32(_mm_mullo_epi16(bottom, fx), 8), one);
    const __m128i pairs0 = _mm_or_si128(w00, _mm_slli_epi32(w10, 16));
    const __m128i pairs1 = _mm_or_si128(w01, _mm_slli_epi32(w11, 16));
    const ptrdiff_t pitch = plan.pitch;
    const uint8_t* base = plan.pixels;
    const uint8_t* p[4];
    for (int k = 0; k < 4; ++k) {
        // p[k] is the top-left tap of pixel k. MixLane reads it, the next pixel on its row, and
        // the two pixels one pitch below.
        p[k] = base + (v >> 16) * pitch + (u >> 16) * 4;
        u += plan.uStepX;
        v += plan.vStepX;
    }
    const __m128i s0 = MixLane<0>(p[0], pitch, pairs0, pairs1);
    const __m128i s1 = MixLane<1>(p[1], pitch, pairs0, pairs1);
    const __m128i s2 = MixLane<2>(p[2], pitch, pairs0, pairs1);
    const __m128i s3 = MixLane<3>(p[3], pitch, pairs0, pairs1);
    // The packs clamp to 0..255 and lay out the four pixels in order. Opaque images then get alpha
    // 255 ORed in, since their raw alpha bytes were blended as read.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(bytes, alphaBits));
    q.u = _mm_add_epi32(q.u, q.uStep);
    q.v = _mm_add_epi32(q.v, q.vStep);
}
#endif

// The row's interior [first, last): both neighbours exist in x and in y.
void Interior(const Plan& plan, int64_t u, int64_t v, int64_t& first, int64_t& last)
{
    first = 0;
    last = plan.outWidth;
    if (plan.width < 2 || plan.height < 2) {
        last = 0;
        return;
    }
    Restrict(u, plan.uStepX, 0, (int64_t(plan.width - 1) << 16) - 1, first, last);
    Restrict(v, plan.vStepX, 0, (int64_t(plan.height - 1) << 16) - 1, first, last);
}

void ResampleFast(const Plan& plan, CSurface& out)
{
    // SSE2 is always there on x86-64; QUORVEL_NO_SIMD still selects the plain
    // loops, as it does for the blend kernels.
    static const bool simd = blend::ActivePath() != blend::Path::kGeneric;
    const bool opaque = plan.format != 2;  // alpha 255 in every tap
    for (int32_t y = 0; y < plan.outHeight; ++y) {
        uint8_t* row = out.getRow(y);
        const int64_t uRow = plan.u0 + y * plan.uStepY;
        const int64_t vRow = plan.v0 + y * plan.vStepY;
        int64_t first, last;
        Interior(plan, uRow, vRow, first, last);
        int64_t u = uRow, v = vRow;
        int32_t x = 0;
        // Columns before the interior, where a tap may be missing, go through Sample.
        for (; x < first; ++x, u += plan.uStepX, v += plan.vStepX) Store(row + x * 4, Sample(plan, u, v));
        // 8-bit images keep Sample in the interior too, because the direct mixes read four bytes
        // per pixel.
        if (plan.format == ISurface::PIXEL_8) {
            for (; x < last; ++x, u += plan.uStepX, v += plan.vStepX) Store(row + x * 4, Sample(plan, u, v));
        } else {
#ifdef QUORVEL_TRANSFORM_SSE2
            // Four at a time while the positions fit the 32-bit lanes.
            if (simd && !plan.mask && std::llabs(plan.uStepX) < (int64_t{1} << 28) &&
                std::llabs(plan.vStepX) < (int64_t{1} << 28)) {
                Quad q;
                q.u = _mm_setr_epi32(int32_t(u), int32_t(u + plan.uStepX), int32_t(u + 2 * plan.uStepX),
                                     int32_t(u + 3 * plan.uStepX));
                q.v = _mm_setr_epi32(int32_t(v), int32_t(v + plan.vStepX), int32_t(v + 2 * plan.vStepX),
                                     int32_t(v + 3 * plan.vStepX));
                q.uStep = _mm_set1_epi32(int32_t(4 * plan.uStepX));
                q.vStep = _mm_set1_epi32(int32_t(4 * plan.vStepX));
                const __m128i alphaBits = _mm_set1_epi32(opaque ? int32_t(0xFF000000u) : 0);
                // Only whole groups of four inside the interior are mixed here. The rest, up to
                // three pixels, go to the loop below.
                for (; x + 4 <= last; x += 4) {
                    MixFour(plan, u, v, q, row + x * 4, alphaBits);
                    u += 4 * plan.uStepX;
                    v += 4 * plan.vStepX;
                }
            }
#endif
            // The scalar interior repeats Sample's weights without its edge tests and reads the
            // four taps straight from the image.
            for (; x < last; ++x, u += plan.uStepX, v += plan.vStepX) {
                const int32_t ix = static_cast<int32_t>(u >> 16);
                const int32_t iy = static_cast<int32_t>(v >> 16);
                const int fx = static_cast<int>((u >> 8) & 0xFF);
                const int fy = static_cast<int>((v >> 8) & 0xFF);
                const int w00 = ((256 - fy) * (255 - fx) >> 8) + 1;
                const int w10 = ((256 - fy) * fx >> 8) + 1;
                const int w01 = ((fy + 1) * (255 - fx) >> 8) + 1;
                const int w11 = ((fy + 1) * fx >> 8) + 1;
                const uint8_t* p0 = plan.pixels + iy * plan.pitch + ix * 4;
                uint32_t pixel = 0;
#ifdef QUORVEL_TRANSFORM_SSE2
                if (simd) pixel = MixSse2(p0, p0 + plan.pitch, w00, w10, w01, w11);
                else
#endif
                {
                    for (int c = 0; c < 4; ++c) {
                        const int sum = p0[c] * w00 + p0[4 + c] * w10 + p0[plan.pitch + c] * w01 +
                                        p0[plan.pitch + 4 + c] * w11;
                        pixel |= uint32_t(std::min(255, sum >> 8)) << (8 * c);
                    }
                }
                // The raw alpha bytes of an image without alpha were blended as they are, so alpha
                // is forced to 255 afterwards, as Fetch does for Sample.
                if (opaque) pixel |= 0xFF000000u;
                if (plan.mask) {
                    // The mask is read at the nearest pixel, as in Sample.
                    const int32_t nx = static_cast<int32_t>((u + 0x8000) >> 16);
                    const int32_t ny = static_cast<int32_t>((v + 0x8000) >> 16);
                    pixel = ApplyMask(plan, pixel, nx, ny);
                }
                Store(row + x * 4, pixel);
            }
        }
        // Columns after the interior, and the whole row when there is no interior, go through
        // Sample.
        for (; x < plan.outWidth; ++x, u += plan.uStepX, v += plan.vStepX) Store(row + x * 4, Sample(plan, u, v));
    }
}

void ResampleReference(const Plan& plan, CSurface& out)
{
    // Each position is computed from scratch, and every pixel goes through Sample, the rule the
    // fast builder follows.
    for (int32_t y = 0; y < plan.outHeight; ++y) {
        uint8_t* row = out.getRow(y);
        for (int32_t x = 0; x < plan.outWidth; ++x) {
            const int64_t u = plan.u0 + x * plan.uStepX + y * plan.uStepY;
            const int64_t v = plan.v0 + x * plan.vStepX + y * plan.vStepY;
            Store(row + x * 4, Sample(plan, u, v));
        }
    }
}

template <bool Fast>
bool Build(ISurface& image, ISurface* mask, const CRectF& clip, const CMatrix2D& world, int32_t targetWidth,
           int32_t targetHeight, CSurface& out, int32_t& outX, int32_t& outY)
{
    Plan plan;
    // True is answered when nothing is visible or the output cannot be allocated; out, outX and
    // outY are then left as they were.
    if (MakePlan(image, mask, clip, world, targetWidth, targetHeight, plan)) return true;
    if (Allocate(plan, out)) return true;
    // A translation copies pixels one to one. Any other matrix resamples at the inverse-mapped
    // positions held in the plan.
    if (plan.translation) Fast ? CopyTranslatedFast(plan, out) : CopyTranslated(plan, out);
    else if (Fast) ResampleFast(plan, out);
    else ResampleReference(plan, out);
    // outX and outY are the output box's top-left corner in the target, already clipped to it.
    outX = plan.left;
    outY = plan.top;
    return false;
}

}  // namespace

bool BuildTransformedImage(ISurface& image, ISurface* mask, const CRectF& clip, const CMatrix2D& world,
                           int32_t targetWidth, int32_t targetHeight, CSurface& out, int32_t& outX,
                           int32_t& outY)
{
    return Build<true>(image, mask, clip, world, targetWidth, targetHeight, out, outX, outY);
}

bool BuildTransformedImageReference(ISurface& image, ISurface* mask, const CRectF& clip,
                                    const CMatrix2D& world, int32_t targetWidth, int32_t targetHeight,
                                    CSurface& out, int32_t& outX, int32_t& outY)
{
    return Build<false>(image, mask, clip, world, targetWidth, targetHeight, out, outX, outY);
}

}  // namespace quorvel
