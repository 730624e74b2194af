// Milliseconds to compose a typical visual-novel frame with the software
// renderer (opaque background, two half-screen sprites with soft alpha, a
// half-transparent message window, 100 glyph-sized layers), against pixman
// composing the same layers with OVER on premultiplied copies.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "render/software_renderer.h"
#include "fs/file.h"
#include "layer/stage.h"

namespace {

using namespace quorvel;

struct Piece {
    int32_t x, y, width, height;
    bool alpha;
    float opacity;
};

// The pieces of the scene, bottom first.
std::vector<Piece> ScenePieces(int32_t width, int32_t height)
{
    std::vector<Piece> pieces;
    pieces.push_back({0, 0, width, height, false, 1.0f});
    pieces.push_back({0, 0, width / 2, height, true, 1.0f});
    pieces.push_back({width / 2, 0, width / 2, height, true, 1.0f});
    pieces.push_back({width / 20, height * 2 / 3, width * 9 / 10, height / 4, true, 0.75f});
    for (int i = 0; i < 100; ++i)
        pieces.push_back({width / 10 + (i % 25) * 40, height * 2 / 3 + 20 + (i / 25) * 36, 24, 24, true, 1.0f});
    return pieces;
}

// Pixels with alpha as sprites have it: mostly opaque or clear, soft at the edges.
void FillPiece(ISurface& surface, bool alpha, std::mt19937& random)
{
    for (int32_t y = 0; y < surface.getHeight(); ++y) {
        uint8_t* row = surface.getRow(y);
        for (int32_t x = 0; x < surface.getWidth(); ++x) {
            row[x * 4 + 0] = static_cast<uint8_t>(random());
            row[x * 4 + 1] = static_cast<uint8_t>(random());
            row[x * 4 + 2] = static_cast<uint8_t>(random());
            const int edge = std::min({x, y, surface.getWidth() - 1 - x, surface.getHeight() - 1 - y});
            row[x * 4 + 3] = !alpha ? 255 : edge < 4 ? static_cast<uint8_t>(edge * 64) : (x / 64 + y / 64) % 3 == 0 ? 0 : 255;
        }
    }
}

void Ours(benchmark::State& state)
{
    const int32_t width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
    CStage::CSettings settings;
    settings.gameWidth = width;
    settings.gameHeight = height;
    CStage stage(0, settings, std::make_shared<CFileFactory>(),
                 std::make_unique<CSoftwareRenderer>());
    std::mt19937 random(7);
    int index = 0;
    for (const Piece& piece : ScenePieces(width, height)) {
        auto image = stage.Renderer().createSurface();
        image->create(piece.width, piece.height, piece.alpha ? ISurface::PIXEL_32_ALPHA : ISurface::PIXEL_32, 0);
        FillPiece(*image, piece.alpha, random);
        auto layer = stage.Renderer().createLayer();
        layer->setSurface(image);
        layer->setX(static_cast<float>(piece.x));
        layer->setY(static_cast<float>(piece.y));
        layer->setAlpha(piece.opacity);
        char name[16];
        std::snprintf(name, sizeof name, "%d", index++);
        stage.Root()->setLayer(name, stage.NewImageLayer(layer));
    }
    stage.Commit();
    stage.Update();
    for (auto _ : state) {
        stage.Compose();
        benchmark::ClobberMemory();
    }
}

void Pixman(benchmark::State& state)
{
    const int32_t width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
    std::vector<uint32_t> frame(size_t(width) * height);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, frame.data(), width * 4);
    struct Layer {
        std::vector<uint32_t> pixels;
        pixman_image_t* image;
        pixman_image_t* mask;
        Piece piece;
    };
    std::vector<Layer> layers;
    std::mt19937 random(7);
    for (const Piece& piece : ScenePieces(width, height)) {
        CSurface surface;
        surface.create(piece.width, piece.height, ISurface::PIXEL_32_ALPHA, 0);
        FillPiece(surface, piece.alpha, random);
        Layer layer{std::vector<uint32_t>(size_t(piece.width) * piece.height), nullptr, nullptr, piece};
        for (int32_t y = 0; y < piece.height; ++y)
            for (int32_t x = 0; x < piece.width; ++x) {
                const uint8_t* p = surface.getRow(y) + x * 4;
                const uint32_t a = p[3];
                layer.pixels[size_t(y) * piece.width + x] =
                    (a << 24) | ((p[2] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[0] * a / 255);
            }
        layer.image = pixman_image_create_bits(piece.alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, piece.width,
                                               piece.height, layer.pixels.data(), piece.width * 4);
        if (piece.opacity < 1.0f) {
            const pixman_color_t colour = {0, 0, 0, static_cast<uint16_t>(piece.opacity * 65535)};
            layer.mask = pixman_image_create_solid_fill(&colour);
        }
        layers.push_back(std::move(layer));
    }
    for (auto _ : state) {
        for (const Layer& layer : layers)
            pixman_image_composite32(layer.piece.alpha ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, layer.image, layer.mask,
                                     target, 0, 0, 0, 0, layer.piece.x, layer.piece.y, layer.piece.width,
                                     layer.piece.height);
        benchmark::ClobberMemory();
    }
    for (Layer& layer : layers) {
        pixman_image_unref(layer.image);
        if (layer.mask) pixman_image_unref(layer.mask);
    }
    pixman_image_unref(target);
}

BENCHMARK(Ours)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(Pixman)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
