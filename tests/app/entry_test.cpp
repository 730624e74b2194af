// End-to-end runs of the quorvel program on scratch game folders: the -info
// report, the game folder, pack probes, patches, the save folder, the screen
// saver starts and the start-up report.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "fs/pack_writer.h"
#include "support/test_support.h"

namespace quorvel {
namespace {

using test::CommandResult;
using test::TempDir;
using test::WriteFile;

CommandResult RunQuorvel(std::vector<std::string> arguments, const std::string& workDir = "")
{
    arguments.insert(arguments.begin(), test::BinaryPath("quorvel"));
    return test::RunCommand(arguments, workDir);
}

// The -info lines as name -> value (split at the first '=').
std::map<std::string, std::string> Info(const std::vector<std::string>& arguments, const std::string& workDir = "")
{
    const CommandResult result = RunQuorvel(arguments, workDir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, std::string> lines;
    size_t begin = 0;
    while (begin < result.out.size()) {
        size_t end = result.out.find('\n', begin);
        if (end == std::string::npos) end = result.out.size();
        const std::string line = result.out.substr(begin, end - begin);
        const size_t equals = line.find('=');
        if (equals != std::string::npos) lines[line.substr(0, equals)] = line.substr(equals + 1);
        begin = end + 1;
    }
    return lines;
}

std::string Executable()
{
    char resolved[PATH_MAX];
    return realpath(test::BinaryPath("quorvel").c_str(), resolved) ? resolved : "";
}

std::string Directory(const std::string& path) { return path.substr(0, path.rfind('/')); }

void WriteArchive(const std::string& path, const std::map<std::string, std::string>& members)
{
    std::vector<CPackWriter::Member> list;
    for (const auto& [name, bytes] : members) {
        list.push_back(CPackWriter::FromBytes(name, std::vector<uint8_t>(bytes.begin(), bytes.end())));
    }
    platform::CAtomicFileWriter out;
    ASSERT_FALSE(out.Open(path));
    EXPECT_FALSE(CPackWriter::Write(out, CPackWriter::kNewestVersion, list));
    EXPECT_FALSE(out.Commit());
}

TEST(Entry, HelpPrintsTheUsageAndStartsNoGame)
{
    for (const char* option : {"--help", "-h", "-help", "/?"}) {
        SCOPED_TRACE(option);
        TempDir game;
        const CommandResult result = RunQuorvel({option, game.path()});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out.rfind("usage: quorvel [options] [game-folder]\n", 0), 0u) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

TEST(Entry, EveryScreenshotOptionIsTakenAndAnEmptyGameSizeIsReported)
{
    TempDir game;
    WriteFile(game / "system.ini", "[WINDOWS]\nWIDTH=4\nHEIGHT=2\n");
    WriteFile(game / "main.iet", "[lyc id=a width=4 height=2 color=FF0000]\n[flip]\n[stop]\n");
    CommandResult result = RunQuorvel({"-headless", "-frames", "4", "-screenshot", "1:one.png", "-screenshot",
                                       "3:three.png", game.path()},
                                      game.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(game / "one.png"));
    EXPECT_TRUE(std::filesystem::exists(game / "three.png"));

    WriteFile(game / "system.ini", "[WINDOWS]\nWIDTH=0\nHEIGHT=2\n");
    result = RunQuorvel({"-headless", "-frames", "4", game.path()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "quorvel: the game is 0 x 2 pixels: WIDTH and HEIGHT in system.ini must be 1 or more\n");
}

TEST(Entry, InfoWithoutSystemIniReportsTheDefaults)
{
    TempDir game;
    const CommandResult result = RunQuorvel({"-info", game.path()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    const std::string exe = Executable();
    EXPECT_EQ(result.out,
              "ini.Width=800\nini.Height=600\nini.SideCut=false\nini.SidePicture=\nini.SurfaceCacheSize=0\n"
              "ini.Shader=false\nini.ShaderPath=\nini.Boot=main.iet\nini.Charset=Shift_JIS\nini.DebugMode=0\n"
              "ini.DebugLevel=0\nini.ScreenSaver=false\nini.ScreenSaverTitle=\nini.SavePath=\n"
              "ini.SavePathCSIDL=-1\nini.Frameless=false\nini.Resizable=false\nini.FixedAspectRatio=false\n"
              "ini.ForceSoftwareRender=false\n"
              "ini.ImageMemoryLimit=512\n"
              "ApplicationPath=" + exe + "\nGameDataPath=" + game.path() + "\nSaveDataPath=" + game.path() +
              "\narg.info=" + game.path() + "\npack=" + exe + " <NG>\npatches=\nboot=main.iet <NG>\n");
}

TEST(Entry, InfoWithSystemIni)
{
    TempDir game;
    WriteFile(game / "system.ini",
              "[WINDOWS]\r\nWIDTH=1024\r\nFRAMELESS=true\r\nRESIZABLE=2\r\nBOOT=start.iet\r\nCHARSET=utf-8\r\n"
              "SCREEN_SAVER_TITLE=タイトル ; 1\r\n");
    WriteFile(game / "start.iet", "@\n");
    auto info = Info({"-info", game.path(), "-seed", "5"});
    EXPECT_EQ(info["ini.Width"], "1024");
    EXPECT_EQ(info["ini.Height"], "600");
    EXPECT_EQ(info["ini.Frameless"], "false");
    EXPECT_EQ(info["ini.Resizable"], "true");
    EXPECT_EQ(info["ini.Charset"], "utf-8");
    EXPECT_EQ(info["ini.ScreenSaverTitle"], "タイトル ; 1");
    EXPECT_EQ(info["arg.seed"], "5");
    EXPECT_EQ(info["boot"], "start.iet <OK>");
}

TEST(Entry, GameFolderChoice)
{
    TempDir root;
    WriteFile(root / "game/system.ini", "");
    WriteFile(root / "other/system.ini", "");
    const std::string game = root / "game";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-info", game}, game},
        {{game, "-info"}, game},
        {{"-info", "-headless", game}, game},
        {{"-game", game, "-info", root / "other"}, game},
        {{root / "other", "-game", game, "-info"}, game},
        {{"-info", "./game/"}, game},          // relative to the working folder
        {{"-game", "other/../game", "-info"}, game},
        {{"-info"}, Directory(Executable())},  // the executable's folder
    };
    for (const auto& [arguments, expected] : cases) {
        EXPECT_EQ(Info(arguments, root.path())["GameDataPath"], expected) << arguments[0] << " " << arguments.back();
    }
}

TEST(Entry, MissingGameFolderExitsWithOne)
{
    TempDir root;
    for (const char* option : {"-info", "-headless"}) {
        const CommandResult result = RunQuorvel({option, root / "missing"});
        EXPECT_EQ(result.exitCode, 1) << option;
        EXPECT_NE(result.err.find(root / "missing"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(Entry, PackPathProbes)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"quorvel.pfs", "root.pfs"}, "quorvel.pfs"},
        {{"root.pfs"}, "root.pfs"},
        {{"other.pfs"}, ""},  // neither: the executable itself, which has no archive attached
    };
    for (const auto& [files, expected] : cases) {
        TempDir game;
        for (const std::string& file : files) WriteFile(game / file, "");
        const std::string pack = expected.empty() ? Executable() + " <NG>" : game / expected + " <OK>";
        EXPECT_EQ(Info({"-info", game.path()})["pack"], pack);
    }
}

TEST(Entry, PatchNumbersAreListedAcrossGaps)
{
    TempDir game;
    for (const char* file : {"root.pfs", "root.pfs.000", "root.pfs.002", "root.pfs.010", "root.pfs.999", "root.pfs.1000"})
        WriteFile(game / file, "");
    EXPECT_EQ(Info({"-info", game.path()})["patches"], "0 2 10 999");
}

TEST(Entry, SystemIniFromTheArchiveUnlessAPlainFileIsThere)
{
    TempDir game;
    WriteArchive(game / "root.pfs", {{"system.ini", "[WINDOWS]\nWIDTH=640\nBOOT=start.iet\n"}, {"start.iet", "@\n"}});
    auto info = Info({"-info", game.path()});
    EXPECT_EQ(info["ini.Width"], "640");
    EXPECT_EQ(info["boot"], "start.iet <OK>");

    WriteFile(game / "system.ini", "[WINDOWS]\nWIDTH=320\n");
    info = Info({"-info", game.path()});
    EXPECT_EQ(info["ini.Width"], "320");
    EXPECT_EQ(info["boot"], "main.iet <NG>");
}

TEST(Entry, SaveFolderIsCreatedWhenTheGameStartsButNotByInfo)
{
    TempDir game;
    WriteFile(game / "system.ini", "[WINDOWS]\nSAVEPATH=save\\slot\n");
    WriteFile(game / "main.iet", "[exit]\n");
    EXPECT_EQ(Info({"-info", game.path()})["SaveDataPath"], game / "save/slot");
    EXPECT_FALSE(test::FileExists(game / "save")) << "-info makes no folder";

    EXPECT_EQ(RunQuorvel({"-headless", "-frames", "2", game.path()}).exitCode, 0);
    EXPECT_TRUE(test::FileExists(game / "save/slot"));
    EXPECT_FALSE(test::FileExists(game / "save/slot/dummy"));

    // A file of the player's that happens to bear the probe's name survives.
    WriteFile(game / "save/slot/dummy", "keep me");
    EXPECT_EQ(RunQuorvel({"-headless", "-frames", "2", game.path()}).exitCode, 0);
    EXPECT_EQ(test::ReadFile(game / "save/slot/dummy"), "keep me");
}

TEST(Entry, SaveFolderBelowASpecialFolder)
{
    TempDir game;
    const std::string previous = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", (game / "xdg").c_str(), 1);

    WriteFile(game / "system.ini", "[WINDOWS]\nSAVEPATH=studio\\title\nSAVEPATH_CSIDL=26\n");  // AppData
    EXPECT_EQ(Info({"-info", game.path()})["SaveDataPath"], game / "xdg/studio/title");

    // An id without a folder here falls back to the game folder, and so do
    // the folders the desktop runs things from (autostart, the menus).
    for (const char* csidl : {"200", "7", "24", "2", "11"}) {
        WriteFile(game / "system.ini", std::string("[WINDOWS]\nSAVEPATH=save\nSAVEPATH_CSIDL=") + csidl + "\n");
        EXPECT_EQ(Info({"-info", game.path()})["SaveDataPath"], game / "save") << csidl;
    }

    if (previous.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", previous.c_str(), 1);
}

TEST(Entry, ScreenSaverStarts)
{
    TempDir game;
    WriteFile(game / "system.ini", "[WINDOWS]\nSCREEN_SAVER=1\nSCREEN_SAVER_TITLE=My Saver\nBOOT=start.iet\n");
    WriteFile(game / "start.iet", "@\n");
    struct Case {
        std::vector<std::string> extra;
        bool showsTitle;
    };
    const Case cases[] = {
        {{"/p", "1234"}, false}, {{"-P"}, false}, {{"/c"}, true}, {{}, true}, {{"/s"}, false}, {{"/S"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"-headless", "-frames", "1", game.path()};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const CommandResult result = RunQuorvel(arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.find("My Saver") != std::string::npos, c.showsTitle) << result.err;
        if (!c.showsTitle) {
            EXPECT_EQ(result.err, "");
        }
    }
    // -info reports instead of acting as a screen saver.
    EXPECT_EQ(Info({"-info", game.path(), "/p", "1"})["ini.ScreenSaver"], "true");
}

TEST(Entry, MissingBootScriptShowsTheStartupReport)
{
    TempDir game;
    WriteFile(game / "system.ini", "[WINDOWS]\nSAVEPATH=save\n");
    for (const char* file : {"root.pfs", "root.pfs.001", "root.pfs.005"}) WriteFile(game / file, "");
    CommandResult result = RunQuorvel({"-headless", "-frames", "1", game.path()});
    // A headless run that cannot start the game says so in its exit code.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("起動エラー"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: " + game / "root.pfs" +
                              " <OK>\nパッチファイル状況: 1 5 \nホームディレクトリ: " + game.path() +
                              "\nセーブディレクトリ: " + game / "save" + "\n起動スクリプトパス: main.iet\n"),
              std::string::npos)
        << result.err;

    WriteFile(game / "main.iet", "@\n");
    result = RunQuorvel({"-headless", "-frames", "1", game.path()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace quorvel
