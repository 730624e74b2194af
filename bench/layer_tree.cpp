// Building a group of many children, as 10 000 lyc tags in a row do: each
// new name is found a place in the drawing order, then looked up by name.
// Numbered names, named layers, and a mix of both (the mix walks the list).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "layer/layer_set.h"

namespace {

using namespace quorvel;

std::vector<std::string> Names(int count, int kind)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string((i * 7919) % count);
        names.push_back(kind == 0 || (kind == 2 && i % 2) ? number : "layer" + number);
    }
    return names;
}

void Build(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::string> names = Names(count, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        auto root = std::make_shared<CLayerSet>(CLayerSet::kGroup, nullptr);
        for (const std::string& name : names) root->setLayer(name, std::make_shared<CLayerSet>(CLayerSet::kGroup, nullptr));
        for (const std::string& name : names) benchmark::DoNotOptimize(root->findLayer(name));
        benchmark::DoNotOptimize(root);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

// Aim: 10 000 numbered or named layers in well under 0.5 s.
BENCHMARK(Build)->Args({10000, 0})->Args({10000, 1})->Args({2000, 2})->Unit(benchmark::kMillisecond);
