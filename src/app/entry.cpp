// The process entry: command line, folders, pack path, configuration, screen
// saver starts, the save folder, and the start-up report.
#include "app/entry.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/configuration.h"
#include "app/dynamic_variables.h"
#include "fs/file.h"
#include "fs/file_name.h"
#include "fs/pack_file.h"
#include "platform/platform.h"

namespace quorvel {

namespace {

using StringMap = CDynamicVariables::StringMap;

const char* const kStartupErrorCaption = "起動エラー";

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
std::string ChooseSaveDirectory(const CDynamicVariables& store)
{
    const std::string gameFolder = store.GetString("GameDataPath");
    const std::string savePath = store.GetString("ini.SavePath");
    const int csidl = store.GetInt("ini.SavePathCSIDL");
    if (savePath.empty()) return gameFolder;

    std::string base = csidl < 0 ? gameFolder : platform::SpecialFolder(csidl);
    if (base.empty()) base = gameFolder;
    const std::string saveFolder = base + "/" + platform::NativePath(savePath);

    // Creating and deleting a file inside proves the whole chain of folders
    // exists and is writable before the game needs it. A player's own file
    // of that name is left alone.
    const std::string dummy = saveFolder + "/dummy";
    platform::MakeDirectoriesFor(dummy);
    if (OpensAsPlainFile(dummy)) return saveFolder;
    if (std::FILE* file = platform::OpenForWriting(dummy)) {
        std::fclose(file);
        platform::RemoveFile(dummy);
    }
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

    const std::string& packPath = GetPackPath();
    line("pack", packPath + (OpensAsPlainFile(packPath) ? " <OK>" : " <NG>"));
    std::string patches;
    for (int patch : FindPatches(packPath)) patches += (patches.empty() ? "" : " ") + std::to_string(patch);
    line("patches", patches);
    const std::string boot = store.GetString("ini.Boot");
    line("boot", boot + (BootScriptOpens(boot) ? " <OK>" : " <NG>"));
    return out;
}

int Finish(int exitCode)
{
    CDynamicVariables::Release();
    return exitCode;
}

}  // namespace

int QuorvelMain(int argc, char* argv[])
{
    const std::vector<std::string> given(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const StringMap arguments = ParseCommandLine(MakeRawCommandLine(given));
    const bool info = arguments.count("info") != 0;
    platform::SelectBackend(arguments.count("headless") ? "headless" : "sdl");

    CDynamicVariables& store = CDynamicVariables::Instance();
    store.SetStringMap("ApplicationArguments", arguments);
    const std::string applicationPath = platform::ExecutablePath();
    store.SetString("ApplicationPath", applicationPath);

    const std::string gameFolder = ChooseGameFolder(arguments, applicationPath);
    if (platform::SetCurrentDirectory(gameFolder)) {
        std::fprintf(stderr, "quorvel: the game folder %s does not exist or cannot be entered\n", gameFolder.c_str());
        return Finish(1);
    }
    store.SetString("GameDataPath", gameFolder);

    ChoosePackPath(applicationPath, gameFolder);
    LoadConfiguration(store);

    // Started as a screen saver: "/p" asks for a preview in a window we do not
    // make, and without "/s" the system wants the settings dialog, which is
    // only the title here.
    if (!info && store.GetBool("ini.ScreenSaver")) {
        if (arguments.count("p") || arguments.count("P")) return Finish(0);
        if (!arguments.count("s") && !arguments.count("S")) {
            platform::ShowMessageBox(store.GetString("ini.ScreenSaverTitle"), "", platform::MessageIcon::None);
            return Finish(0);
        }
    }

    store.SetString("SaveDataPath", ChooseSaveDirectory(store));

    if (info) {
        const std::string report = InfoReport(store);
        const bool failed = std::fwrite(report.data(), 1, report.size(), stdout) != report.size() ||
                            std::fflush(stdout) != 0;
        return Finish(failed ? 1 : 0);
    }

    // The window and the engine come in later work; until then the start ends
    // by checking that the boot script can be read, and reports what it saw
    // when it cannot.
    if (!BootScriptOpens(store.GetString("ini.Boot"))) {
        platform::ShowMessageBox(BootReport(store), kStartupErrorCaption, platform::MessageIcon::Error);
    }
    return Finish(0);
}

}  // namespace quorvel
