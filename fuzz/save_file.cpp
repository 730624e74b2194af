// Fuzz target: any bytes as a file in the save folder, loaded by a running
// engine the way the load tag loads it (the file's kind byte decides between
// a slot, saveg.dat and system.dat), then one frame of whatever it restored.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/dynamic_variables.h"
#include "app/quorvel.h"
#include "app/save_data.h"
#include "input/engine_input.h"
#include "platform/platform.h"
#include "game_folder.h"

namespace {

using namespace quorvel;

// A slot file holds tags that loading runs again. Those that reach outside
// the engine (native code, the browser, files anywhere on the disk) are
// swapped for harmless ones here, so that fuzzing cannot touch the machine;
// a save made while loading still runs, into a fixed name.
void Harmless(CQuorvel&, const CScriptBlock&, bool) {}
void SaveIntoTheFolder(CQuorvel& engine, const CScriptBlock&, bool)
{
    engine.SaveData().Save("replayed.dat", true, true);
}

// The engine finds its game files from the working directory, while the
// fuzzer writes new inputs to the corpus folders it was given, often relative
// ones: the game folder is the working directory only while the engine works.
class CInFolder {
public:
    explicit CInFolder(const std::filesystem::path& folder) : m_previous(platform::CurrentDirectory())
    {
        platform::SetCurrentDirectory(folder.string());
    }
    ~CInFolder() { platform::SetCurrentDirectory(m_previous); }

private:
    std::string m_previous;
};

class CFuzzGame {
public:
    CFuzzGame()
    {
        std::random_device random;
        m_folder = std::filesystem::temp_directory_path() / ("quorvel-fuzz-save-" + std::to_string(random()));
        std::filesystem::create_directories(m_folder);
        // A boot script with text, a call and waits, so that restored
        // positions land on blocks of every sort.
        std::ofstream(m_folder / "main.iet") << "[var name=f.n data=1]\n"
                                                "Text of [ruby text=ruby]one[/ruby] line.[rt]\n"
                                                "@\n"
                                                "[call label=sub]\n"
                                                "[rp]\n"
                                                "[exit]\n"
                                                "*sub\n"
                                                "[lyc id=a width=4 height=4 color=336699]\n"
                                                "[stop]\n"
                                                "[return]\n";
        platform::SelectBackend("headless");
        platform::SetVirtualTime(m_time);
        CInFolder inside(m_folder);
        auto configuration = std::make_shared<CDynamicVariables>();
        configuration->SetString("ini.Boot", "main.iet");
        configuration->SetString("ini.Charset", "utf-8");
        configuration->SetString("GameDataPath", m_folder.string());
        configuration->SetString("SaveDataPath", m_folder.string());
        m_engine = std::make_unique<CQuorvel>(configuration);
        m_engine->SetInput(std::make_unique<CSimulatedInput>());
        m_engine->SetLogSink([](const std::string&) {});
        for (const char* name : {"callnative", "openbrowser", "file", "savess", "lysave", "dialog"})
            m_engine->Tags().Register(name, Harmless);
        m_engine->Tags().Register("save", SaveIntoTheFolder);
        m_engine->Start(false);
    }
    ~CFuzzGame()
    {
        m_engine.reset();
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    void Run(const uint8_t* data, size_t size)
    {
        CInFolder inside(m_folder);
        const std::filesystem::path file = m_folder / kName;
        if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
            std::fwrite(data, 1, size, out);
            std::fclose(out);
        }
        const bool failed = m_engine->SaveData().Load(kName, false);
        // What a slot put back must also survive the game going on from it.
        if (!failed && size > 3 && data[3] == 'S') {
            platform::SetVirtualTime(m_time += 16);
            m_engine->Update(m_time);
        }
        std::filesystem::remove(file);
    }

private:
    static constexpr const char* kName = "slot.dat";
    std::filesystem::path m_folder;
    std::unique_ptr<CQuorvel> m_engine;
    uint32_t m_time = 1000;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return fuzz::KeepArtifactsHere(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzGame game;
    game.Run(data, size);
    return 0;
}
