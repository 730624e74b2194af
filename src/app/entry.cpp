// The process entry: command line, folders, pack path, configuration, screen
// saver starts, the save folder, and the start-up report.
#include "app/entry.h"
#include "app/new_game.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/configuration.h"
#include "app/dynamic_variables.h"
#include "app/headless_run.h"
#include "app/main_window.h"
#include "fs/file.h"
#include "fs/file_name.h"
#include "fs/pack_file.h"
#include "platform/audio.h"
#include "platform/platform.h"

namespace quorvel {

namespace {

using StringMap = CDynamicVariables::StringMap;

const char* const kStartupErrorCaption = "起動エラー";
const char* const kRunErrorCaption = "エラー";
const char* const kOutOfMemory = "メモリが足りなくなったため、ゲームを終了します。";
const char* const kUsage =
    "usage: quorvel [options] [game-folder]\n"
    "\n"
    "Plays the game in game-folder (default: the folder of the quorvel program).\n"
    "\n"
    "  -game DIR           the game folder\n"
    "  -info               print the configuration the game would start with, and exit\n"
    "  -headless           play without a window, on a virtual clock; with:\n"
    "    -frames N           stop after N frames\n"
    "    -input FILE         play the input script FILE (clicks, keys, screenshots)\n"
    "    -dumpvars FILE      write every variable to FILE at the end\n"
    "    -screenshot F:FILE  write the picture of frame F as a PNG file (may be repeated)\n"
    "    -audio FILE         write everything the run played as a WAV file\n"
    "    -seed N             seed the random generator\n"
    "    -quiet              do not show script errors on the terminal (written after the game folder)\n"
    "  -new FOLDER         write a small starting game into FOLDER, and exit\n"
    "  -fsr                force the software renderer\n"
    "  /s, /p N            screen-saver start and preview\n"
    "  -h, --help          print this text\n"
    "\n"
    "See docs/command-line.md and docs/headless.md.\n";

const char* const kWindowFailed =
    "ウィンドウの生成に失敗しました。\nデスクトップ解像度が低すぎることが原因の可能性があります。";

// An absolute form of a folder name, with "." and ".." taken out by their
// spelling and no trailing slash, so that GameDataPath reads as the player
// wrote it.
std::string MakeAbsolute(const std::string& folder)
{
    std::string path = folder;
    if (path.empty() || path[0] != '/') path = platform::CurrentDirectory() + "/" + path;

    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(begin, end - begin);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        begin = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) result += "/" + part;
    return result.empty() ? "/" : result;
}

const std::string* NonEmpty(const StringMap& arguments, const char* key)
{
    auto it = arguments.find(key);
    return it != arguments.end() && !it->second.empty() ? &it->second : nullptr;
}

// "-game DIR", else the first positional value, else the value written after
// "-info" or "-headless" (neither takes one, so "quorvel -info examples/demo"
// names the game), else the executable's folder.
std::string ChooseGameFolder(const StringMap& arguments, const std::string& applicationPath)
{
    for (const char* key : {"game", "0", "info", "headless"}) {
        if (const std::string* value = NonEmpty(arguments, key)) return MakeAbsolute(*value);
    }
    return MakeAbsolute(CFileName(applicationPath).GetDirectory());
}

bool OpensAsPlainFile(const std::string& path)
{
    CFile file;
    return !file.Open(path);
}

// An archive named after the executable wins over root.pfs; with neither, the
// executable itself may carry the archive.
void ChoosePackPath(const std::string& applicationPath, const std::string& gameFolder)
{
    SetPackPath(applicationPath);
    const std::string candidates[] = {
        gameFolder + "/" + CFileName(applicationPath).GetBaseName() + ".pfs",
        gameFolder + "/root.pfs",
    };
    for (const std::string& candidate : candidates) {
        if (OpensAsPlainFile(candidate)) {
            SetPackPath(candidate);
            return;
        }
    }
}

// The patch archives "<pack>.000" to "<pack>.999" that exist; a gap does not
// end the search.
std::vector<int> FindPatches(const std::string& packPath)
{
    std::vector<int> found;
    for (int i = 0; i < 1000; ++i) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%03d", i);
        if (OpensAsPlainFile(packPath + suffix)) found.push_back(i);
    }
    return found;
}

bool BootScriptOpens(const std::string& bootScript)
{
    CQuorvelPackFile file;
    return !file.Open(bootScript);
}

// A special folder the platform does not have falls back to the game folder,
// where Windows would have built a path on an empty base.
std::string ChooseSaveDirectory(const CDynamicVariables& store, bool make)
{
    const std::string gameFolder = store.GetString("GameDataPath");
    const std::string savePath = store.GetString("ini.SavePath");
    const int csidl = store.GetInt("ini.SavePathCSIDL");
    if (savePath.empty()) return gameFolder;

    std::string base = csidl < 0 ? gameFolder : platform::SpecialFolder(csidl);
    if (base.empty()) base = gameFolder;
    const std::string saveFolder = base + "/" + platform::NativePath(savePath);
    // -info only reports where the folder is: it makes nothing.
    if (!make) return saveFolder;

    // Creating and deleting a file inside proves the whole chain of folders
    // exists and is writable before the game needs it. A player's own file
    // of that name is left alone.
    const std::string dummy = saveFolder + "/dummy";
    platform::MakeDirectoriesFor(dummy);
    if (OpensAsPlainFile(dummy)) return saveFolder;
    if (!platform::WriteFileAtomic(dummy, std::string_view())) platform::RemoveFile(dummy);
    return saveFolder;
}

std::string BootReport(const CDynamicVariables& store)
{
    const std::string& packPath = GetPackPath();
    std::string report = "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: " + packPath;
    report += OpensAsPlainFile(packPath) ? " <OK>" : " <NG>";
    report += "\nパッチファイル状況: ";
    for (int patch : FindPatches(packPath)) report += std::to_string(patch) + " ";
    report += "\nホームディレクトリ: " + store.GetString("GameDataPath");
    report += "\nセーブディレクトリ: " + store.GetString("SaveDataPath");
    report += "\n起動スクリプトパス: " + store.GetString("ini.Boot");
    report += "\n";
    return report;
}

// The "-info" report: one "name=value" per line, in a fixed order that tests
// and tools read.
std::string InfoReport(const CDynamicVariables& store)
{
    std::string out;
    auto line = [&out](const std::string& name, const std::string& value) { out += name + "=" + value + "\n"; };
    for (const ConfigKey& key : ConfigKeys()) line(key.storeKey, FormatConfigValue(store, key));
    for (const char* key : {"ApplicationPath", "GameDataPath", "SaveDataPath"}) line(key, store.GetString(key));
    for (const auto& [key, value] : store.GetStringMap("ApplicationArguments")) line("arg." + key, value);

    // The executable itself counts only when an archive is attached to it.
    const std::string& packPath = GetPackPath();
    const bool packFound = packPath == store.GetString("ApplicationPath") ? CPackFile::GetArchive(packPath) != nullptr
                                                                          : OpensAsPlainFile(packPath);
    line("pack", packPath + (packFound ? " <OK>" : " <NG>"));
    std::string patches;
    for (int patch : FindPatches(packPath)) patches += (patches.empty() ? "" : " ") + std::to_string(patch);
    line("patches", patches);
    const std::string boot = store.GetString("ini.Boot");
    line("boot", boot + (BootScriptOpens(boot) ? " <OK>" : " <NG>"));
    return out;
}

// The options of a headless run. Files are named relative to the folder the
// program was started in, not the game folder.
struct HeadlessOptions {
    uint64_t frames = 0;
    bool seeded = false;
    uint32_t seed = 0;
    std::string dumpVars;
    // Where the mix of the whole run goes as a WAV file (empty: nowhere).
    std::string audio;
    std::vector<platform::CInputEvent> events;
};

bool ReadUnsigned(const std::string& text, uint64_t& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) return true;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return false;
}

// Every value given to the option, in order (the parsed arguments keep only
// the last of a repeated option).
std::vector<std::string> RepeatedOption(const std::vector<std::string>& given, const std::string& name)
{
    std::vector<std::string> values;
    for (size_t i = 0; i + 1 < given.size(); ++i)
        if (given[i] == "-" + name || given[i] == "/" + name) values.push_back(given[i + 1]);
    return values;
}

// True on failure, after saying what is wrong on standard error.
bool ReadHeadlessOptions(const StringMap& arguments, const std::vector<std::string>& given, HeadlessOptions& options)
{
    auto value = [&arguments](const char* key) -> const std::string* {
        auto it = arguments.find(key);
        return it == arguments.end() ? nullptr : &it->second;
    };
    if (const std::string* frames = value("frames"); frames && ReadUnsigned(*frames, options.frames)) {
        std::fprintf(stderr, "quorvel: -frames wants a number of frames, not \"%s\"\n", frames->c_str());
        return true;
    }
    if (const std::string* seed = value("seed")) {
        uint64_t number = 0;
        if (ReadUnsigned(*seed, number) || number > 0xFFFFFFFFu) {
            std::fprintf(stderr, "quorvel: -seed wants a number from 0 to 4294967295, not \"%s\"\n", seed->c_str());
            return true;
        }
        options.seeded = true;
        options.seed = static_cast<uint32_t>(number);
    }
    if (const std::string* dump = value("dumpvars"); dump && !dump->empty()) options.dumpVars = MakeAbsolute(*dump);
    if (const std::string* audio = value("audio"); audio && !audio->empty()) options.audio = MakeAbsolute(*audio);
    std::vector<platform::CInputEvent> shots;
    std::vector<std::string> shotValues = RepeatedOption(given, "screenshot");
    if (shotValues.empty() && value("screenshot")) shotValues.push_back(*value("screenshot"));
    for (const std::string& shot : shotValues) {
        // FRAME:FILE, as the input script's "FRAME screenshot FILE".
        const size_t colon = shot.find(':');
        uint64_t frame = 0;
        if (colon == std::string::npos || colon + 1 == shot.size() || ReadUnsigned(shot.substr(0, colon), frame)) {
            std::fprintf(stderr, "quorvel: -screenshot wants FRAME:FILE, not \"%s\"\n", shot.c_str());
            return true;
        }
        platform::CInputEvent event;
        event.frame = frame;
        event.kind = platform::CInputEvent::Kind::Screenshot;
        event.text = MakeAbsolute(shot.substr(colon + 1));
        shots.push_back(event);
    }
    if (const std::string* input = value("input"); input && !input->empty()) {
        const std::string path = MakeAbsolute(*input);
        std::string text;
        if (platform::ReadWholeFile(path, text)) {
            std::fprintf(stderr, "quorvel: cannot read the input script %s\n", path.c_str());
            return true;
        }
        std::string error;
        if (ParseInputScript(text, options.events, error)) {
            std::fprintf(stderr, "quorvel: %s: %s\n", path.c_str(), error.c_str());
            return true;
        }
        using Kind = platform::CInputEvent::Kind;
        for (platform::CInputEvent& event : options.events) {
            if (event.kind == Kind::DumpVars || event.kind == Kind::Screenshot)
                event.text = MakeAbsolute(event.text);
        }
    }
    // The option's screenshot joins the script's numbered events of its
    // frame, after them (the events of w lines come after every numbered one).
    using When = platform::CInputEvent::When;
    for (platform::CInputEvent& event : shots) {
        auto numberedEnd = std::find_if(options.events.begin(), options.events.end(),
                                        [](const platform::CInputEvent& e) { return e.when != When::Frame; });
        auto at = std::upper_bound(options.events.begin(), numberedEnd, event.frame,
                                   [](uint64_t frame, const platform::CInputEvent& e) { return frame < e.frame; });
        options.events.insert(at, std::move(event));
    }
    return false;
}

uint32_t WindowStyle(const CDynamicVariables& store)
{
    if (store.GetBool("ini.Frameless")) return platform::ws::Popup;
    return store.GetBool("ini.Resizable") ? platform::ws::OverlappedWindow : platform::ws::FixedFrame;
}

// Creates the main window with the engine and runs the game to its end.
// Answers the exit code.
int RunGame(const std::shared_ptr<CDynamicVariables>& configuration, bool headless, const HeadlessOptions& options)
{
    const CDynamicVariables& store = *configuration;
    platform::ClearWindowMessages();
    std::string audioWarning;
    platform::OpenAudio(audioWarning);
    if (!audioWarning.empty()) std::fprintf(stderr, "quorvel: %s\n", audioWarning.c_str());
    platform::CaptureAudio(!options.audio.empty());
    auto window = std::make_unique<CMainWindow>(configuration);
    std::unique_ptr<CHeadlessRun> host;
    int exitCode = 0;
    if (window->Create(platform::kCentre, platform::kCentre, store.GetInt("ini.Width"), store.GetInt("ini.Height"),
                       "Quorvel", "", WindowStyle(store), 0, nullptr)) {
        if (!window->GetHandle())
            platform::ShowMessageBox(kWindowFailed, kStartupErrorCaption, platform::MessageIcon::Error);
        else
            platform::ShowMessageBox(BootReport(store), kStartupErrorCaption, platform::MessageIcon::Error);
        // A headless run is a test or a tool: a game that could not start is a failure it must see.
        if (headless) exitCode = 1;
    } else {
        if (headless) {
            if (options.seeded) window->Engine()->SeedRandom(options.seed);
            // The headless backend plays the input script as its events.
            host = std::make_unique<CHeadlessRun>(*window);
            platform::PlayInputScript(options.events, options.frames, *host);
        }
        try {
            window->Run();
        } catch (const std::bad_alloc&) {
            // Memory ran out (the engine's own limits keep pictures, archives
            // and save files well below it): the game ends with a message
            // instead of an abort.
            platform::ShowMessageBox(kOutOfMemory, kRunErrorCaption, platform::MessageIcon::Error);
            exitCode = 1;
        }
        if (host) platform::StopInputScript();
        if (!options.dumpVars.empty() && WriteVariableDump(*window->Engine(), options.dumpVars))
            std::fprintf(stderr, "quorvel: cannot write %s\n", options.dumpVars.c_str());
        if (!options.audio.empty() && platform::WriteCapturedAudio(options.audio))
            std::fprintf(stderr, "quorvel: cannot write %s\n", options.audio.c_str());
    }
    window.reset();
    platform::CaptureAudio(false);
    platform::CloseAudio();
    platform::ClearWindowMessages();
    return exitCode;
}

}  // namespace

int QuorvelMain(int argc, char* argv[])
{
    const std::vector<std::string> given(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    for (const std::string& word : given) {
        if (word == "--help" || word == "-help" || word == "-h" || word == "-?" || word == "/?") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    // -new FOLDER writes a starting game and starts nothing.
    for (size_t i = 0; i < given.size(); ++i) {
        if (given[i] != "-new") continue;
        if (i + 1 >= given.size()) {
            std::fputs("quorvel: -new wants the folder to write the game into\n", stderr);
            return 2;
        }
        std::string error;
        if (WriteNewGame(MakeAbsolute(given[i + 1]), error)) {
            std::fprintf(stderr, "quorvel: %s\n", error.c_str());
            return 1;
        }
        std::printf("A new game is in %s: play it with  quorvel %s\n", given[i + 1].c_str(), given[i + 1].c_str());
        return 0;
    }
    const StringMap arguments = ParseCommandLine(MakeRawCommandLine(given));
    const bool info = arguments.count("info") != 0;
    const bool headless = arguments.count("headless") != 0;
    platform::SelectBackend(headless ? "headless" : "sdl");
    HeadlessOptions options;
    if (headless) {
        if (ReadHeadlessOptions(arguments, given, options)) return 2;
        // A clock that starts at 0 would read as "never" to the engine's timers.
        platform::SetVirtualTime(1000);
    }

    const auto configuration = std::make_shared<CDynamicVariables>();
    CDynamicVariables& store = *configuration;
    store.SetStringMap("ApplicationArguments", arguments);
    const std::string applicationPath = platform::ExecutablePath();
    store.SetString("ApplicationPath", applicationPath);

    const std::string gameFolder = ChooseGameFolder(arguments, applicationPath);
    if (platform::SetCurrentDirectory(gameFolder)) {
        std::fprintf(stderr, "quorvel: the game folder %s does not exist or cannot be entered\n", gameFolder.c_str());
        return 1;
    }
    store.SetString("GameDataPath", gameFolder);

    ChoosePackPath(applicationPath, gameFolder);
    LoadConfiguration(store);
    // A headless run shows its script errors on the terminal, whatever the
    // game's debug settings, unless -quiet.
    if (headless && !arguments.count("quiet")) store.SetInt("TerminalLogLevel", 1);

    // Started as a screen saver: "/p" asks for a preview in a window we do not
    // make, and without "/s" the system wants the settings dialog, which is
    // only the title here.
    if (!info && store.GetBool("ini.ScreenSaver")) {
        if (arguments.count("p") || arguments.count("P")) return 0;
        if (!arguments.count("s") && !arguments.count("S")) {
            platform::ShowMessageBox(store.GetString("ini.ScreenSaverTitle"), "", platform::MessageIcon::None);
            return 0;
        }
    }

    store.SetString("SaveDataPath", ChooseSaveDirectory(store, !info));

    if (headless && (store.GetInt("ini.Width") < 1 || store.GetInt("ini.Height") < 1)) {
        std::fprintf(stderr, "quorvel: the game is %lld x %lld pixels: WIDTH and HEIGHT in system.ini must be 1 or more\n",
                     static_cast<long long>(store.GetInt("ini.Width")), static_cast<long long>(store.GetInt("ini.Height")));
        return 2;
    }

    if (info) {
        const std::string report = InfoReport(store);
        const bool failed = std::fwrite(report.data(), 1, report.size(), stdout) != report.size() ||
                            std::fflush(stdout) != 0;
        return failed ? 1 : 0;
    }

    return RunGame(configuration, headless, options);
}

}  // namespace quorvel
