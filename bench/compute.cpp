// Evaluations per second of the conditions scripts test in if and loop tags,
// against the bare lookups such a condition cannot do without.
#include <benchmark/benchmark.h>

#include <string>

#include "vars/quorvel_variables.h"

namespace {

using quorvel::CQuorvelVariables;

// A store the size of a mid-sized game's: a thousand flags and counters.
void Prepare(CQuorvelVariables& store)
{
    store.registerQuoteChar('\'');
    for (int k = 0; k < 1000; ++k) store.setInt("f.flag" + std::to_string(k), k & 1);
    store.setInt("f.count", 5);
    store.setInt("g.flag", 1);
    store.setInt("i", 3);
    store.setString("a.3", "12");
    store.setString("s.current_message_layer", "message0");
}

void Evaluate(benchmark::State& state, const char* expression, bool inCall)
{
    CQuorvelVariables store;
    Prepare(store);
    if (inCall) store.pushLocalTable().setString("text", "argument");
    for (auto _ : state) benchmark::DoNotOptimize(store.evaluate(expression));
    state.SetItemsProcessed(state.iterations());
}

// The floor: the two lookups and the comparisons written in C++.
void LookupsOnly(benchmark::State& state)
{
    CQuorvelVariables store;
    Prepare(store);
    for (auto _ : state) {
        bool result = store.getInt("f.count") >= 3 && store.getInt("g.flag") == 1;
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LookupsOnly);

BENCHMARK_CAPTURE(Evaluate, condition, "f.count>=3&&g.flag==1", false);
BENCHMARK_CAPTURE(Evaluate, condition_in_call, "f.count>=3&&g.flag==1", true);
BENCHMARK_CAPTURE(Evaluate, single_name, "f.count", false);
BENCHMARK_CAPTURE(Evaluate, string_compare, "s.current_message_layer=='message0'", false);
BENCHMARK_CAPTURE(Evaluate, computed_name, "a.(i)+1", false);
BENCHMARK_CAPTURE(Evaluate, arithmetic, "(f.count*3+7)%4-(i/2)", false);

void Parameter(benchmark::State& state)
{
    CQuorvelVariables store;
    Prepare(store);
    for (auto _ : state) benchmark::DoNotOptimize(store.evaluateParameter("$f.count"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Parameter);

}  // namespace
