// Milliseconds per frame while a transition runs at 1280x720 - a crossfade, a
// rule transition with a soft edge, and a crossfade whose back page changes
// every frame (so it is rendered again each time) - against the same scene
// composed without a transition.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "render/software_renderer.h"
#include "fs/file.h"
#include "layer/stage.h"

namespace {

using namespace quorvel;

constexpr int32_t kWidth = 1280, kHeight = 720;

// Each seed gives a distinct, repeatable picture. With alpha, 64-pixel squares where (column/64 +
// row/64) % 3 == 0 become fully transparent, e.g. x = 0, y = 0, while x = 64, y = 0 stays opaque.
void AddLayer(CStage& stage, const char* name, int32_t x, int32_t width, int32_t height, bool alpha, uint32_t seed)
{
    std::mt19937 random(seed);
    auto image = stage.Renderer().createSurface();
    image->create(width, height, alpha ? ISurface::PIXEL_32_ALPHA : ISurface::PIXEL_32, 0);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image->getRow(y);
        for (int32_t i = 0; i < width * 4; ++i) row[i] = static_cast<uint8_t>(random());
        if (alpha)
            for (int32_t i = 0; i < width; ++i) row[i * 4 + 3] = (i / 64 + y / 64) % 3 == 0 ? 0 : 255;
    }
    auto layer = stage.Renderer().createLayer();
    layer->setSurface(image);
    layer->setX(static_cast<float>(x));
    stage.Root()->setLayer(name, stage.NewImageLayer(layer));
}

// A background and a half-screen sprite on the front page; another pair on
// the back page.
std::unique_ptr<CStage> MakeScene()
{
    CStage::CSettings settings;
    settings.gameWidth = kWidth;
    settings.gameHeight = kHeight;
    auto stage = std::make_unique<CStage>(0, settings, std::make_shared<CFileFactory>(),
                                          std::make_unique<CSoftwareRenderer>());
    AddLayer(*stage, "0", 0, kWidth, kHeight, false, 1);
    AddLayer(*stage, "1", 0, kWidth / 2, kHeight, true, 2);
    // The second pair below reuses the names "0" and "1", so Commit must come between the two
    // pairs.
    stage->Commit();
    AddLayer(*stage, "0", 0, kWidth, kHeight, false, 3);
    AddLayer(*stage, "1", kWidth / 2, kWidth / 2, kHeight, true, 4);
    stage->Update();
    return stage;
}

std::shared_ptr<ISurface> MakeRule(CStage& stage)
{
    auto rule = stage.Renderer().createSurface();
    rule->create(kWidth, kHeight, ISurface::PIXEL_8, 0);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) rule->getRow(y)[x] = static_cast<uint8_t>((x * 255 / kWidth + y) & 255);
    return rule;
}

// The baseline: the same two pages composed with no transition running.
void NoTransition(benchmark::State& state)
{
    auto stage = MakeScene();
    for (auto _ : state) stage->Compose();
}

void Crossfade(benchmark::State& state)
{
    auto stage = MakeScene();
    stage->Transition().startFade(kWidth, kHeight);
    int step = 0;
    for (auto _ : state) {
        // The opacity runs 1/60 up to 59/60 and then drops to 0, so a frame is never a fixed
        // blend.
        stage->Transition().setOpacity(static_cast<float>(++step % 60) / 60.0f);
        stage->Compose();
    }
}

void CrossfadeChangingBackPage(benchmark::State& state)
{
    auto stage = MakeScene();
    stage->Transition().startFade(kWidth, kHeight);
    auto sprite = stage->Root()->findLayer("1");
    int step = 0;
    for (auto _ : state) {
        ++step;
        stage->Transition().setOpacity(static_cast<float>(step % 60) / 60.0f);
        // Moving the back sprite by 0 to 7 pixels changes the back page every frame.
        sprite->editBackObject()->setY(static_cast<float>(step % 8));
        stage->Compose();
    }
}

void RuleTransition(benchmark::State& state)
{
    auto stage = MakeScene();
    stage->Transition().startRule(MakeRule(*stage), 32, kWidth, kHeight);
    int step = 0;
    for (auto _ : state) {
        // ++step % 320 sweeps the threshold from -31 up to 287, then back to -32.
        stage->Transition().setThreshold(-32 + (++step % 320));
        stage->Compose();
    }
}

BENCHMARK(NoTransition)->Unit(benchmark::kMillisecond);
BENCHMARK(Crossfade)->Unit(benchmark::kMillisecond);
BENCHMARK(CrossfadeChangingBackPage)->Unit(benchmark::kMillisecond);
BENCHMARK(RuleTransition)->Unit(benchmark::kMillisecond);

}  // namespace
