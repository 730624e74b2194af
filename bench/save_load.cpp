// Saving and loading a typical slot: 500 variables, three message layers each
// holding a page of text with ruby, 30 layers made with lyc and changed with
// lyprop, and looping music. Beside them, what zlib alone costs on the same
// payload: deflate at level 9 as the file is written (and at levels 1 and 6
// for comparison), and the inflate and checks of reading it.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dynamic_variables.h"
#include "app/message_layers.h"
#include "app/quorvel.h"
#include "app/save_data.h"
#include "gfx/surface.h"
#include "image/png.h"
#include "input/engine_input.h"
#include "layer/stage.h"
#include "platform/platform.h"
#include "save/save_file.h"
#include "sound/sound_system.h"
#include "support/wave_file.h"

namespace {

using namespace quorvel;

constexpr const char* kSlot = "slot.dat";

// The scenario of the slot: everything is built, flipped and shown, then the
// game waits for a click.
std::string TypicalScript()
{
    std::string script;
    for (int i = 0; i < 500; ++i) {
        // Numbers and texts, as a game's flags and names are.
        const std::string value = i % 3 ? std::to_string(i * 37) : "\"名前" + std::to_string(i) + "\"";
        script += "[var name=f.flag" + std::to_string(i) + " data=" + value + "]\n";
    }
    script += "[fontdefault size=24 rubysize=12 left=40 top=40 width=1200 height=200]\n";
    for (int layer = 0; layer < 3; ++layer) {
        script += "[chgmsg id=msg" + std::to_string(layer) + "]\n";
        script += "[scetween mode=add type=in param=alpha diff=-255 time=300 delay=20]\n";
        script += "[scetween mode=add type=out param=alpha diff=-255 time=200]\n";
        script += "[font color=FFE080]「朝の[ruby text=かわ]川[/ruby]は、まだ冷たかった。」[/font][rt]\n";
        script += "春の[ruby text=あさ]朝[/ruby]、[ruby text=かわぞ]川沿[/ruby]いの道をゆっくりと歩いた。[rt]\n";
        script += "遠くで鳥が鳴いて、[ruby text=きり]霧[/ruby]の向こうに橋が見えた。[rt]\n";
        script += "その橋を渡れば、もう町の外だった。\n";
        script += "[/chgmsg]\n";
    }
    for (int i = 0; i < 30; ++i) {
        const std::string id = std::to_string(10 + i);
        script += "[lyc id=" + id + " file=pic" + std::to_string(i % 3) + "]\n";
        script += "[lyprop id=" + id + " left=" + std::to_string(i * 40) + " top=" + std::to_string(i * 20) +
                  " alpha=" + std::to_string(128 + i * 4) + "]\n";
    }
    script += "[splay file=music.wav loop=1]\n";
    script += "[flip]\n";
    script += "@\n";
    return script;
}

void WritePicture(const std::filesystem::path& path, int width, int height)
{
    CSurface surface;
    surface.create(width, height, ISurface::PIXEL_32_ALPHA, 0);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(surface.getRow(y));
        for (int x = 0; x < width; ++x) row[x] = 0xFF000000u | uint32_t(x * 255 / width) << 16 | uint32_t(y & 0xFF);
    }
    CPng::CMemoryWriter buffer;
    CPng().encodeToMemory(surface, buffer);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(buffer.data.get()), buffer.used);
}

// The game folder (also the save folder) and the engine, stopped at the
// click wait at the end of the script. cacheBudget is SURFACE_CACHE_SIZE:
// with 0 (the default) every load decodes the layers' pictures again.
class CSaveGame {
public:
    explicit CSaveGame(int32_t cacheBudget = 0)
    {
        m_folder = std::filesystem::temp_directory_path() / ("quorvel-bench-save-" + std::to_string(++s_count));
        std::filesystem::create_directories(m_folder);
        std::ofstream(m_folder / "main.iet") << TypicalScript();
        WritePicture(m_folder / "pic0.png", 1280, 720);
        WritePicture(m_folder / "pic1.png", 400, 600);
        WritePicture(m_folder / "pic2.png", 120, 40);
        std::ofstream(m_folder / "music.wav", std::ios::binary) << test::ConstantWave(2, 500, 1000);

        m_previous = platform::CurrentDirectory();
        platform::SelectBackend("headless");
        platform::SetVirtualTime(m_time);
        platform::SetCurrentDirectory(m_folder.string());
        auto configuration = std::make_shared<CDynamicVariables>();
        CDynamicVariables& store = *configuration;
        store.SetString("ini.Boot", "main.iet");
        store.SetString("ini.Charset", "utf-8");
        store.SetInt("ini.Width", 1280);
        store.SetInt("ini.Height", 720);
        store.SetInt("ini.SurfaceCacheSize", cacheBudget);
        store.SetString("GameDataPath", m_folder.string());
        store.SetString("SaveDataPath", m_folder.string());
        m_engine = std::make_unique<CQuorvel>(configuration);
        m_engine->SetInput(std::make_unique<CSimulatedInput>());
        if (m_engine->Start(false)) return;
        // The text comes in with its effects; a second of frames shows it all.
        for (int frame = 0; frame < 60; ++frame) Frame();
        m_ready = m_engine->Runner().Status() == CCaret::STATUS_CLICK_WAIT;
    }
    ~CSaveGame()
    {
        m_engine.reset();
        platform::SetCurrentDirectory(m_previous);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    // Says why the game is of no use, or nothing.
    const char* Fault() const { return m_ready ? nullptr : "the game did not reach its click wait"; }
    CQuorvel& engine() { return *m_engine; }
    std::vector<uint8_t> File(const char* name) const
    {
        std::ifstream in(m_folder / name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void Frame()
    {
        platform::SetVirtualTime(m_time += 16);
        m_engine->Update(m_time);
    }

private:
    static inline int s_count = 0;
    std::filesystem::path m_folder;
    std::string m_previous;
    std::unique_ptr<CQuorvel> m_engine;
    uint32_t m_time = 1000;
    bool m_ready = false;
};

// Keeps what would be written, so that only the engine's own work is timed.
class CMemorySink : public ISaveFileSink {
public:
    bool Open(std::string_view, std::string_view) override
    {
        bytes.clear();
        return false;
    }
    bool Write(const void* data, size_t size) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return false;
    }
    bool Commit() override { return false; }
    void Abandon() override {}
    std::vector<uint8_t> bytes;
};

// The slot as the engine writes it, and its payload.
struct CSlotBytes {
    std::vector<uint8_t> file;
    std::vector<uint8_t> payload;
};

bool SlotBytes(CSaveGame& game, CSlotBytes& out)
{
    game.engine().SaveData().Save(kSlot, true, false);
    out.file = game.File(kSlot);
    CSaveFile parsed;
    if (ParseSaveFile(out.file.data(), out.file.size(), parsed) != SaveFileError::None) return true;
    out.payload.assign(parsed.payload.data(), parsed.payload.data() + parsed.payload.size());
    return false;
}

void Sizes(benchmark::State& state, const CSlotBytes& slot)
{
    state.counters["payload_bytes"] = static_cast<double>(slot.payload.size());
    state.counters["file_bytes"] = static_cast<double>(slot.file.size());
}

// save file=slot.dat as a player's save without the shared files: the slot
// written through the atomic writer (synced to the disk).
void SaveSlot(benchmark::State& state)
{
    CSaveGame game;
    if (const char* fault = game.Fault()) return state.SkipWithError(fault);
    for (auto _ : state) game.engine().SaveData().Save(kSlot, true, false);
    CSlotBytes slot;
    if (!SlotBytes(game, slot)) Sizes(state, slot);
}
BENCHMARK(SaveSlot)->Unit(benchmark::kMillisecond);

// The same save into memory: capturing the state, serializing, compressing.
void SaveSlotInMemory(benchmark::State& state)
{
    CSaveGame game;
    if (const char* fault = game.Fault()) return state.SkipWithError(fault);
    CMemorySink sink;
    game.engine().SaveData().SetSink(&sink);
    for (auto _ : state) game.engine().SaveData().Save(kSlot, true, false);
    game.engine().SaveData().SetSink(nullptr);
    state.counters["file_bytes"] = static_cast<double>(sink.bytes.size());
}
BENCHMARK(SaveSlotInMemory)->Unit(benchmark::kMillisecond);

// What the save tag does: the slot, saveg.dat and system.dat, each synced.
void SaveTag(benchmark::State& state)
{
    CSaveGame game;
    if (const char* fault = game.Fault()) return state.SkipWithError(fault);
    for (auto _ : state) game.engine().SaveData().Save(kSlot, true, true);
}
BENCHMARK(SaveTag)->Unit(benchmark::kMillisecond);

// load file=slot.dat without the shared files first: read, restart, rebuild
// the three pages, the 30 layers and the music. The argument is the surface
// cache's budget: 0 decodes the three pictures at every load, 64 MiB keeps them.
void LoadSlot(benchmark::State& state)
{
    CSaveGame game(static_cast<int32_t>(state.range(0)));
    if (const char* fault = game.Fault()) return state.SkipWithError(fault);
    CSlotBytes slot;
    if (SlotBytes(game, slot)) return state.SkipWithError("the slot file did not read back");
    for (auto _ : state) {
        if (game.engine().SaveData().Load(kSlot, false)) return state.SkipWithError("the slot did not load");
    }
    // What was measured rebuilt the whole slot.
    if (game.engine().Runner().Status() != CCaret::STATUS_CLICK_WAIT)
        return state.SkipWithError("the loaded game is not at its click wait");
    if (game.engine().Stage().LayerRecords().size() != 30) return state.SkipWithError("the layers did not come back");
    int pages = 0;
    for (const auto& [name, layer] : game.engine().MessageLayers().Tables().layers) pages += !layer.recordedTags.empty();
    if (pages != 3) return state.SkipWithError("the three pages did not come back");
    if (!game.engine().Sound().Saved().musicLooping) return state.SkipWithError("the music did not come back");
    Sizes(state, slot);
}
BENCHMARK(LoadSlot)->Arg(0)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

// zlib's part of a save: the container built around the slot's payload,
// deflated at level 9.
void CompressPayload(benchmark::State& state)
{
    CSaveGame game;
    if (const char* fault = game.Fault()) return state.SkipWithError(fault);
    CSlotBytes slot;
    if (SlotBytes(game, slot)) return state.SkipWithError("the slot file did not read back");
    for (auto _ : state) benchmark::DoNotOptimize(BuildSaveFile(SaveKind::Slot, slot.payload));
    Sizes(state, slot);
}
BENCHMARK(CompressPayload)->Unit(benchmark::kMillisecond);

// The same payload at other levels, for comparison (the file format keeps 9).
void CompressAtLevel(benchmark::State& state)
{
    CSaveGame game;
    if (const char* fault = game.Fault()) return state.SkipWithError(fault);
    CSlotBytes slot;
    if (SlotBytes(game, slot)) return state.SkipWithError("the slot file did not read back");
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(slot.payload.size())));
    uLongf size = 0;
    for (auto _ : state) {
        size = static_cast<uLongf>(out.size());
        compress2(out.data(), &size, slot.payload.data(), static_cast<uLong>(slot.payload.size()),
                  static_cast<int>(state.range(0)));
    }
    state.counters["compressed_bytes"] = static_cast<double>(size);
}
BENCHMARK(CompressAtLevel)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

// zlib's part of a load: the container checked and the payload inflated.
void ParseSlot(benchmark::State& state)
{
    CSaveGame game;
    if (const char* fault = game.Fault()) return state.SkipWithError(fault);
    CSlotBytes slot;
    if (SlotBytes(game, slot)) return state.SkipWithError("the slot file did not read back");
    for (auto _ : state) {
        CSaveFile parsed;
        if (ParseSaveFile(slot.file.data(), slot.file.size(), parsed) != SaveFileError::None)
            return state.SkipWithError("the slot file did not parse");
        benchmark::DoNotOptimize(parsed.payload.data());
    }
    Sizes(state, slot);
}
BENCHMARK(ParseSlot)->Unit(benchmark::kMillisecond);

}  // namespace
