// Pixels per second of the blend kernels drawing a 1280x720 image with alpha
// onto a 1280x720 frame, against pixman on premultiplied copies of the same
// pixels and against our reference kernel. Compare the rates within one run.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <vector>

#include "gfx/blend_kernels.h"

namespace {

using namespace quorvel::blend;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kPitch = kWidth * 4;

// A seeded image whose alpha is spread over the whole range: every pixel takes
// the full arithmetic, as at the soft edges of sprites and in fading layers.
struct Pictures {
    std::vector<uint8_t> image;  // format 2, straight alpha
    std::vector<uint8_t> frame;  // format 1
    std::vector<uint32_t> premultiplied;

    Pictures() : image(size_t{kPitch} * kHeight), frame(size_t{kPitch} * kHeight), premultiplied(size_t{kWidth} * kHeight)
    {
        std::mt19937 random(1234);
        for (auto& b : image) b = static_cast<uint8_t>(random() >> 24);
        for (auto& b : frame) b = static_cast<uint8_t>(random() >> 24);
        for (size_t i = 0; i < premultiplied.size(); ++i) {
            const uint8_t* p = &image[i * 4];
            const uint32_t a = p[3];
            const uint32_t b = p[0] * a / 255, g = p[1] * a / 255, r = p[2] * a / 255;
            premultiplied[i] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
};

Pictures& GetPictures()
{
    static Pictures pictures;
    return pictures;
}

void Ours(benchmark::State& state, Path path, int mode, int alpha)
{
    if (!PathAvailable(path)) {
        state.SkipWithError("this processor lacks the instructions");
        return;
    }
    Pictures& p = GetPictures();
    std::vector<uint8_t> frame = p.frame;
    const Kernel kernel = SelectKernelOf(path, mode, 2, 1, alpha);
    for (auto _ : state) {
        kernel(frame.data(), kPitch, p.image.data(), kPitch, kWidth, kHeight, alpha, 0x123456);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void Pixman(benchmark::State& state, pixman_op_t op, int alpha)
{
    Pictures& p = GetPictures();
    std::vector<uint8_t> frame = p.frame;
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, p.premultiplied.data(), kPitch);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                                   reinterpret_cast<uint32_t*>(frame.data()), kPitch);
    pixman_image_t* mask = nullptr;
    if (alpha < 255) {
        const pixman_color_t colour = {0, 0, 0, static_cast<uint16_t>(alpha * 257)};
        mask = pixman_image_create_solid_fill(&colour);
    }
    for (auto _ : state) {
        pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(dst);
    pixman_image_unref(src);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK_CAPTURE(Ours, normal_255, ActivePath(), kNormal, 255)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, normal_128, ActivePath(), kNormal, 128)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, add_255, ActivePath(), kAdd, 255)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, multiply_255, ActivePath(), kMultiply, 255)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, screen_255, ActivePath(), kScreen, 255)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, sse2_normal_255, Path::kSse2, kNormal, 255)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, generic_normal_255, Path::kGeneric, kNormal, 255)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, reference_normal_255, Path::kReference, kNormal, 255)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, reference_normal_128, Path::kReference, kNormal, 128)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Pixman, over_255, PIXMAN_OP_OVER, 255)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pixman, over_128, PIXMAN_OP_OVER, 128)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pixman, add_255, PIXMAN_OP_ADD, 255)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pixman, multiply_255, PIXMAN_OP_MULTIPLY, 255)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pixman, screen_255, PIXMAN_OP_SCREEN, 255)->Unit(benchmark::kMillisecond);

}  // namespace
