// quorvel-compile end to end: a game folder compiled into an output folder
// loads exactly as its sources, errors are reported as the engine reports
// them (in UTF-8 on the terminal), and the character set follows system.ini.
#include <gtest/gtest.h>

#include "script/script_loader.h"
#include "script_test_support.h"
#include "support/test_support.h"

namespace quorvel::test {
namespace {

using Rule = CScriptParser::CharRule;

CommandResult Compile(std::vector<std::string> args, const std::string& workDir)
{
    args.insert(args.begin(), BinaryPath("quorvel-compile"));
    return RunCommand(args, workDir);
}

// Blocks of a script file as the engine would load it.
std::vector<std::string> Load(const std::string& path, Rule rule, const std::string& tagIni = "")
{
    CScriptLoader loader(rule);
    loader.SetTagTable(tagIni.empty() ? nullptr : TagIni(tagIni));
    CLoadedScript script;
    EXPECT_FALSE(loader.LoadFromMemory(ReadFile(path), script)) << path;
    std::vector<std::string> out = Describe(script.blocks);
    std::map<std::string, int32_t> labels(script.labels.begin(), script.labels.end());
    for (const auto& [name, index] : labels) out.push_back("*" + name + "=" + std::to_string(index));
    return out;
}

TEST(CompileTool, FolderIntoOutputLoadsAsSources)
{
    TempDir dir;
    const std::string tagIni = "[v]\n0=file\n";
    WriteFile(dir / "game/system.ini", "[WINDOWS]\nCHARSET=Utf-8\n");
    WriteFile(dir / "game/tag.ini", tagIni);
    WriteFile(dir / "game/main.iet", "*start\n\xE3\x81\x82[a]\nv x\n[if]1[else]2[/if]\n[lua]\nreturn 1\n[/lua]\n");
    WriteFile(dir / "game/scenario/one.IET", "[b]*not a label\n*l\n");
    WriteFile(dir / "game/readme.txt", "[not a script]");

    const CommandResult result = Compile({"-o", "out", "game"}, dir.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "2 scripts compiled, 0 with errors\n");
    EXPECT_FALSE(FileExists(dir / "out/readme.txt"));
    for (const char* name : {"main.iet", "scenario/one.IET"}) {
        const std::string compiled = ReadFile(dir / ("out/" + std::string(name)));
        EXPECT_EQ(compiled.substr(0, 3), "QSB") << name;
        EXPECT_EQ(Load(dir / ("out/" + std::string(name)), Rule::ShiftJis),
                  Load(dir / ("game/" + std::string(name)), Rule::Utf8, tagIni))
            << name;
    }
    // The character set of system.ini was used: the UTF-8 あ did not swallow '['.
    EXPECT_EQ(Load(dir / "out/main.iet", Rule::ShiftJis).at(1), "2 a");

    // Compiling over the sources is refused.
    EXPECT_EQ(Compile({"-o", "game", "game"}, dir.path()).exitCode, 2);
}

TEST(CompileTool, ErrorsReportedAndNothingWritten)
{
    TempDir dir;
    // Shift_JIS: an unknown preprocessor command named with ソ, whose second
    // byte is a backslash, and an unclosed if.
    WriteFile(dir / "bad.iet", "[a]\n[&\x83\x5C]\n[if]\n");
    const CommandResult result = Compile({"-o", "bad.qsb", "bad.iet"}, dir.path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "bad.iet(2): 未知のプリプロセッサ &ソ が見つかりました。無視されます。\n"
              "bad.iet(3): if に対応する /if が見つかりません。\n");
    EXPECT_FALSE(FileExists(dir / "bad.qsb"));

    // Checking only writes nothing either, and reports the same.
    const CommandResult check = Compile({"bad.iet"}, dir.path());
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.err, result.err);
    EXPECT_EQ(check.out, "1 script checked, 1 with errors\n");
}

TEST(CompileTool, CharsetOptionAndDefaults)
{
    TempDir dir;
    // Read as Shift_JIS, the UTF-8 あ takes the '[' as a trail byte.
    WriteFile(dir / "s.iet", "\xE3\x81\x82[a]\n");
    ASSERT_EQ(Compile({"-o", "sjis.iet", "s.iet"}, dir.path()).exitCode, 0);
    ASSERT_EQ(Compile({"-charset", "UTF-8", "-o", "utf8.iet", "s.iet"}, dir.path()).exitCode, 0);
    EXPECT_EQ(Load(dir / "sjis.iet", Rule::ShiftJis), Load(dir / "s.iet", Rule::ShiftJis));
    EXPECT_EQ(Load(dir / "utf8.iet", Rule::ShiftJis), Load(dir / "s.iet", Rule::Utf8));
    EXPECT_NE(Load(dir / "sjis.iet", Rule::ShiftJis), Load(dir / "utf8.iet", Rule::ShiftJis));

    // A folder without system.ini is Shift_JIS; -charset overrides system.ini.
    WriteFile(dir / "g/s.iet", "\xE3\x81\x82[a]\n");
    ASSERT_EQ(Compile({"-o", "g1", "g"}, dir.path()).exitCode, 0);
    EXPECT_EQ(Load(dir / "g1/s.iet", Rule::ShiftJis), Load(dir / "sjis.iet", Rule::ShiftJis));
    WriteFile(dir / "g/system.ini", "[WINDOWS]\nCHARSET=utf-8\n");
    ASSERT_EQ(Compile({"-charset", "sjis", "-o", "g2", "g"}, dir.path()).exitCode, 0);
    EXPECT_EQ(Load(dir / "g2/s.iet", Rule::ShiftJis), Load(dir / "sjis.iet", Rule::ShiftJis));

    // An output folder receives the script under its own name.
    WriteFile(dir / "into/.keep", "");
    ASSERT_EQ(Compile({"-o", "into", "s.iet"}, dir.path()).exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "into/s.iet"), ReadFile(dir / "sjis.iet"));
}

TEST(CompileTool, UsageErrors)
{
    TempDir dir;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"missing.iet"}, {"-charset", "latin1", "."}, {"-o"}, {"-x", "."}, {".", "."}}) {
        const CommandResult result = Compile(args, dir.path());
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(args);
        EXPECT_NE(result.err.find("quorvel-compile:"), std::string::npos);
    }
    EXPECT_EQ(Compile({"--help"}, dir.path()).exitCode, 0);
}

}  // namespace
}  // namespace quorvel::test
