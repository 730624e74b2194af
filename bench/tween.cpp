// The tween step of one frame with 200 layer tweens running at once (the
// property of each layer eased, looping back and forth), against the bare
// floor: the same 200 setter calls with a linear value and no registry.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "render/software_renderer.h"
#include "layer/easing.h"
#include "layer/quorvel_layer.h"
#include "layer/tween_layer.h"
#include "layer/tween_registry.h"

namespace {

using namespace quorvel;

constexpr int kTweens = 200;

// Each layer wraps its own renderer layer, and all of them share one scene.
std::vector<std::shared_ptr<CQuorvelLayer>> MakeLayers(CSoftwareRenderer& renderer, CScene& scene)
{
    std::vector<std::shared_ptr<CQuorvelLayer>> layers;
    for (int i = 0; i < kTweens; ++i)
        layers.push_back(std::make_shared<CQuorvelLayer>(CLayerSet::kImageWrapper, &scene, renderer.createLayer()));
    return layers;
}

void Registry(benchmark::State& state)
{
    CSoftwareRenderer renderer;
    renderer.initSize(64, 64);
    CScene scene(&renderer);
    auto layers = MakeLayers(renderer, scene);
    CTweenRegistry registry;
    // The five properties cycle by i % 5, so each gets 40 tweens.
    const LayerTweenProperty properties[] = {LayerTweenProperty::Left, LayerTweenProperty::Top,
                                             LayerTweenProperty::Alpha, LayerTweenProperty::XScale,
                                             LayerTweenProperty::Rotate};
    for (int i = 0; i < kTweens; ++i) {
        const LayerTweenProperty property = properties[i % 5];
        // Durations of 500 + i keep the 200 tweens out of step with each other, and i % EASE_COUNT
        // spreads them over every easing.
        auto tween = std::make_unique<TTween<float>>(LayerTweenSetter(layers[i], property), 0, 1, 500 + i,
                                                     i % EASE_COUNT);
        tween->setYoyo(-1);
        // The registry takes ownership of the tween; the layer keeps what add returns.
        layers[i]->addTween(registry.add(std::move(tween)));
    }
    uint32_t now = 1000;
    for (auto _ : state) {
        registry.update(now);
        // The clock moves 16 units per step.
        now += 16;
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(Registry);

void BareSetters(benchmark::State& state)
{
    CSoftwareRenderer renderer;
    renderer.initSize(64, 64);
    CScene scene(&renderer);
    auto layers = MakeLayers(renderer, scene);
    uint32_t now = 1000;
    for (auto _ : state) {
        for (int i = 0; i < kTweens; ++i)
            layers[i]->setX(static_cast<float>(EaseValue(0, (now % 500) + 1, 0, 1, 501)));
        now += 16;
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BareSetters);

}  // namespace
