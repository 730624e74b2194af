// Output pixels per second of a full-frame transformed-image rebuild (a
// 1280x720 image turned 10 degrees and scaled 1.25 about the frame centre)
// against pixman's bilinear transform of the same picture and against our
// reference builder. Compare the rates within one run.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "gfx/surface.h"
#include "gfx/transformed_image.h"

namespace {

using namespace quorvel;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Holds the one test picture and the world matrix that all three benchmarks share.
struct Scene {
    CSurface image;
    // Coefficients of x' = a*x + b*y + tx, y' = c*x + d*y + ty.
    double a, b, tx, c, d, ty;  // the world matrix

    Scene()
    {
        image.create(kWidth, kHeight, ISurface::PIXEL_32_ALPHA, 0);
        std::mt19937 random(99);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth * 4; ++x) image.getRow(y)[x] = static_cast<uint8_t>(random() >> 24);
        // cos 10° ≈ 0.9848 and sin 10° ≈ 0.1736, so a = d ≈ 1.2310 and c = -b ≈ 0.2171.
        const double angle = 10.0 * 3.14159265358979323846 / 180.0, scale = 1.25;
        a = std::cos(angle) * scale;
        b = -std::sin(angle) * scale;
        c = std::sin(angle) * scale;
        d = std::cos(angle) * scale;
        // Turn and scale about the frame centre.
        tx = kWidth / 2.0 - (a * kWidth / 2.0 + b * kHeight / 2.0);
        // These offsets send the centre (640, 360) back onto itself: tx = 640 - (787.85 - 78.14) ≈
        // -69.71 and ty = 360 - (138.92 + 443.16) ≈ -222.08.
        ty = kHeight / 2.0 - (c * kWidth / 2.0 + d * kHeight / 2.0);
    }
    CMatrix2D world() const
    {
        return CMatrix2D(float(a), float(b), float(tx), float(c), float(d), float(ty));
    }
};

// A function-local static builds the picture once, on first use, outside any timed loop.
Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// reference picks BuildTransformedImageReference over BuildTransformedImage; both write into the
// same out surface and x, y on every pass.
void Ours(benchmark::State& state, bool reference)
{
    Scene& scene = GetScene();
    const CMatrix2D world = scene.world();
    CSurface out;
    int32_t x = 0, y = 0;
    for (auto _ : state) {
        const bool failed = reference
            ? BuildTransformedImageReference(scene.image, nullptr, CRectF(), world, kWidth, kHeight, out, x, y)
            : BuildTransformedImage(scene.image, nullptr, CRectF(), world, kWidth, kHeight, out, x, y);
        benchmark::DoNotOptimize(failed);
        // Forces the builder's writes to count, so the compiler cannot drop the work.
        benchmark::ClobberMemory();
    }
    // Counts the pixels of the last output surface, not of the frame.
    state.SetItemsProcessed(state.iterations() * int64_t{out.getWidth()} * out.getHeight());
}

void Pixman(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<uint32_t> frame(size_t{kWidth} * kHeight);
    // pixman reads the scene's own bytes in place as a8r8g8b8, with a row stride of four bytes per
    // pixel.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                   reinterpret_cast<uint32_t*>(scene.image.data()), kWidth * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, frame.data(), kWidth * 4);
    // pixman maps target to source: the inverse of the world matrix.
    const double det = scene.a * scene.d - scene.b * scene.c;
    const double ia = scene.d / det, ib = -scene.b / det, ic = -scene.c / det, id = scene.a / det;
    // The inverse translation is -(inverse × (tx, ty)).
    const double itx = -(ia * scene.tx + ib * scene.ty), ity = -(ic * scene.tx + id * scene.ty);
    pixman_transform_t transform = {{{pixman_double_to_fixed(ia), pixman_double_to_fixed(ib), pixman_double_to_fixed(itx)},
                                     {pixman_double_to_fixed(ic), pixman_double_to_fixed(id), pixman_double_to_fixed(ity)},
                                     {0, 0, pixman_fixed_1}}};
    pixman_image_set_transform(src, &transform);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        // PIXMAN_OP_SRC overwrites every destination pixel, so no pass blends with the one before.
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(dst);
    pixman_image_unref(src);
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

BENCHMARK_CAPTURE(Ours, rotate_scale, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, reference_rotate_scale, true)->Unit(benchmark::kMillisecond);
BENCHMARK(Pixman)->Unit(benchmark::kMillisecond);

}  // namespace
