// Bilinear resampling by repeated halving.
#include "gfx/resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvel {

namespace {

// One bilinear pass; the destination is at most halved in each direction.
void ResampleOnce(ISurface& source, double sx, double sy, double sw, double sh, ISurface& destination)
{
    const int32_t w = destination.getWidth(), h = destination.getHeight();
    const int32_t bytes = source.getBytesPerPixel();
    const int32_t lastX = source.getWidth() - 1, lastY = source.getHeight() - 1;
    // Steps are 16.16 with 65535 as one: sw 200 into w 100 gives 131070, just under two source
    // pixels per output pixel.
    const int64_t stepX = static_cast<int64_t>(sw * 65535.0 / w);
    const int64_t stepY = static_cast<int64_t>(sh * 65535.0 / h);
    const int64_t startX = static_cast<int64_t>(sx * 65535.0);
    int64_t py = static_cast<int64_t>(sy * 65535.0);

    // A rectangle that reaches outside the source reads its edge pixels.
    auto clampIndex = [](int64_t index, int32_t last) {
        return static_cast<int32_t>(std::clamp<int64_t>(index, 0, last));
    };
    // Column offsets and weights are the same on every row.
    std::vector<int32_t> left(static_cast<size_t>(w)), right(static_cast<size_t>(w)), weight(static_cast<size_t>(w));
    int64_t px = startX;
    for (int32_t x = 0; x < w; ++x, px += stepX) {
        // The whole part of the position picks the left tap, and bits 8 to 15 of the fraction
        // weight the right one: px 0x18000 gives index 1 and weight 128.
        const int64_t index = px >> 16;
        left[x] = clampIndex(index, lastX) * bytes;
        right[x] = clampIndex(index + 1, lastX) * bytes;
        weight[x] = static_cast<int32_t>((px >> 8) & 255);
    }
    for (int32_t y = 0; y < h; ++y, py += stepY) {
        const int64_t index = py >> 16;
        const uint8_t* top = source.getRow(clampIndex(index, lastY));
        const uint8_t* bottom = source.getRow(clampIndex(index + 1, lastY));
        const int32_t fy = static_cast<int32_t>((py >> 8) & 255);
        uint8_t* out = destination.getRow(y);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t fx = weight[x];
            const uint8_t* a0 = top + left[x];
            const uint8_t* b0 = top + right[x];
            const uint8_t* a1 = bottom + left[x];
            const uint8_t* b1 = bottom + right[x];
            for (int32_t c = 0; c < bytes; ++c) {
                // Each channel moves from a toward b by fx/256 of the gap: a 100, b 200 and fx 128
                // give 150. The y mix does the same between the two row results.
                const int32_t upper = a0[c] + ((fx * (b0[c] - a0[c])) >> 8);
                const int32_t lower = a1[c] + ((fx * (b1[c] - a1[c])) >> 8);
                out[x * bytes + c] = static_cast<uint8_t>(upper + ((fy * (lower - upper)) >> 8));
            }
        }
    }
}

}  // namespace

bool Resample(ISurface& source, float sx, float sy, float sw, float sh, ISurface& destination)
{
    const int32_t w = destination.getWidth(), h = destination.getHeight();
    // The negated comparisons also turn away NaN sizes.
    if (!(sw > 0) || !(sh > 0) || w < 1 || h < 1) return true;
    if (source.getBytesPerPixel() != destination.getBytesPerPixel()) return true;
    source.lock();
    destination.lock();
    // The pixels are checked once, under lock, before any work is done or any temporary surface is
    // made.
    const bool reachable = source.getRow(0) && destination.getRow(0);
    source.unlock();
    destination.unlock();
    if (!reachable) return true;

    // Halving example: sw 1000 into w 100 goes 1000 to 500, 500 to 250 and 250 to 125, then 125 to
    // 100 in one bilinear pass, since 100/125 is not below 0.5.
    if (static_cast<float>(w) / sw < 0.5f || static_cast<float>(h) / sh < 0.5f) {
        const double halfWidth = std::ceil(static_cast<double>(sw) * 0.5);
        const double halfHeight = std::ceil(static_cast<double>(sh) * 0.5);
        // The halved size is checked against kMaxSide before the int32 casts. A failed create
        // answers true like any other refusal.
        CSurface half;
        if (halfWidth > CSurface::kMaxSide || halfHeight > CSurface::kMaxSide ||
            half.create(static_cast<int32_t>(halfWidth), static_cast<int32_t>(halfHeight), source.getFormat(), 0))
            return true;
        // This first step is a single pass, because ceil(sw/2) and ceil(sh/2) are at least half of
        // sw and sh.
        if (Resample(source, sx, sy, sw, sh, half)) return true;
        return Resample(half, 0, 0, static_cast<float>(half.getWidth()), static_cast<float>(half.getHeight()),
                        destination);
    }
    source.lock();
    destination.lock();
    ResampleOnce(source, sx, sy, sw, sh, destination);
    destination.unlock();
    source.unlock();
    return false;
}

}  // namespace quorvel
