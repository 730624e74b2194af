// Blocks per second of the runner: a tight loop with a var update, run to its
// end within one frame, without and with a Lua tag filter; and the cost of one
// call from Lua into the engine.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/dynamic_variables.h"
#include "app/quorvel.h"
#include "lua/tags.h"
#include "platform/platform.h"

namespace {

using namespace quorvel;

constexpr int kIterations = 100000;

// A game folder holding one boot script; the engine runs from inside it.
class CBenchGame {
public:
    explicit CBenchGame(const std::string& script)
    {
        m_folder = std::filesystem::temp_directory_path() / ("quorvel-bench-runner-" + std::to_string(++s_count));
        std::filesystem::create_directories(m_folder);
        std::ofstream(m_folder / "main.iet") << script;
        m_previous = platform::CurrentDirectory();
        platform::SelectBackend("headless");
        platform::SetCurrentDirectory(m_folder.string());
        auto configuration = std::make_shared<CDynamicVariables>();
        CDynamicVariables& store = *configuration;
        store.SetString("ini.Boot", "main.iet");
        store.SetString("ini.Charset", "utf-8");
        store.SetString("GameDataPath", m_folder.string());
        m_engine = std::make_unique<CQuorvel>(configuration);
    }
    ~CBenchGame()
    {
        m_engine.reset();
        platform::SetCurrentDirectory(m_previous);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    CQuorvel& engine() { return *m_engine; }

private:
    static inline int s_count = 0;
    std::filesystem::path m_folder;
    std::string m_previous;
    std::unique_ptr<CQuorvel> m_engine;
};

// Starts the game afresh and runs it to its end in one frame, once per
// iteration; items counts what one run does. In the loops each pass runs
// three blocks: loop, the body, the generated jump back to the loop.
void RunToEndInOneFrame(benchmark::State& state, const std::string& script, int64_t items)
{
    CBenchGame game(script);
    uint32_t time = 1000;
    for (auto _ : state) {
        if (game.engine().Start(true)) {
            state.SkipWithError("the boot script did not load");
            return;
        }
        game.engine().Update(time += 16);
        if (game.engine().Runner().Status() != CCaret::STATUS_ENDED) {
            state.SkipWithError("the game did not run to its end in one frame");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void LoopWithVar(benchmark::State& state)
{
    RunToEndInOneFrame(state,
            "[var name=f.i data=0]\n"
            "[loop estimate=\"$f.i<" + std::to_string(kIterations) + "\"]\n"
            "[var name=f.i data=$f.i+1]\n"
            "[/loop]\n",
            int64_t{kIterations} * 3);
}
BENCHMARK(LoopWithVar)->Unit(benchmark::kMillisecond);

// The same loop with a tag filter set: range(0) 0 has no function for the
// loop's tags (each block costs the lookup), 1 a function for var that lets
// it run (a Lua call for every third block).
void LoopWithTagFilter(benchmark::State& state)
{
    const std::string filter = state.range(0) == 0 ? "{ print = function() return 1 end }"
                                                   : "{ var = function(host, p) return 0 end }";
    RunToEndInOneFrame(state,
            "[lua]\nfunction install(host) host:setTagFilter(" + filter + ") end\n[/lua]\n"
            "[calllua function=install]\n"
            "[var name=f.i data=0]\n"
            "[loop estimate=\"$f.i<" + std::to_string(kIterations) + "\"]\n"
            "[var name=f.i data=$f.i+1]\n"
            "[/loop]\n",
            int64_t{kIterations} * 3);
}
BENCHMARK(LoopWithTagFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Ten thousand lyc of one-pixel colour layers under one group, in one frame:
// the tags, the layer tree and the replay records together. Items are layers.
void ManyLayers(benchmark::State& state)
{
    constexpr int kLayers = 10000;
    RunToEndInOneFrame(state,
                       "[var name=f.i data=0]\n"
                       "[loop estimate=\"$f.i<" + std::to_string(kLayers) + "\"]\n"
                       "[lyc id=$f.i width=1 height=1 color=336699]\n"
                       "[var name=f.i data=$f.i+1]\n"
                       "[/loop]\n",
                       kLayers);
}
BENCHMARK(ManyLayers)->Unit(benchmark::kMillisecond);

// One method call from Lua into the engine, in a Lua loop: range(0) 0 is now
// (the bare call), 1 var (a text in, a variable looked up, a text out).
void LuaMethodCall(benchmark::State& state)
{
    CBenchGame game("[var name=f.x data=12345]\n[stop]\n");
    if (game.engine().Start(false)) {
        state.SkipWithError("the boot script did not load");
        return;
    }
    game.engine().Update(1016);
    CEngineLua& lua = game.engine().Lua();
    const char* call = state.range(0) == 0 ? "host:now()" : "host:var('f.x')";
    lua.RunChunk(std::string("function calls(host) for i = 1, ") + std::to_string(kIterations) + " do " + call +
                 " end end");
    for (auto _ : state) {
        if (lua.CallFunction("calls")) {
            state.SkipWithError(lua.ResultText().c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kIterations));
}
BENCHMARK(LuaMethodCall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
