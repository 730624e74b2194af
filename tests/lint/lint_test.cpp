// quorvel-lint run as a program on small games, each with one mistake (or
// with the near miss that is no mistake), compared line for line; the demo
// game is clean; a game packed into its archive is checked through it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quorvel::test {
namespace {

// The system.ini every game gets unless its case gives its own; it sets CHARSET=utf-8 so that the
// UTF-8 scripts of the cases are read as UTF-8. The charset test shows what happens without it: a
// UTF-8 script is reported as an error.
constexpr const char* kUtf8Ini = "[WINDOWS]\nCHARSET=utf-8\n";

// One small game to lint. name is shown when an expectation fails, files maps relative paths to
// their bytes, and expected is compared whole with standard output. In the cases, exitCode is 1
// when any error line is printed and 0 when nothing or only warnings are.
struct CGame {
    const char* name;
    std::map<std::string, std::string> files;  // system.ini is kUtf8Ini unless given
    std::string expected;                      // the whole standard output
    int exitCode;
};

// The binary path goes in front of args, so args become the program's arguments. The command runs
// with folder as its working directory, so the default "." names the game folder itself. Passing
// an empty list checks the call with no game.
CommandResult Lint(const std::string& folder, std::vector<std::string> args = {"."})
{
    args.insert(args.begin(), BinaryPath("quorvel-lint"));
    return RunCommand(args, folder);
}

// The default system.ini is written only when the case has none, so a case's own ini is never
// overwritten. The given files are then written under their relative names, which may contain
// folders such as "story/sub.iet".
void WriteGame(const TempDir& dir, const std::map<std::string, std::string>& files)
{
    if (!files.count("system.ini")) WriteFile(dir / "system.ini", kUtf8Ini);
    for (const auto& [name, bytes] : files) WriteFile(dir / name, bytes);
}

// Each game gets a fresh temporary folder, so no case sees another case's files. Standard output
// must match exactly, so an extra, missing or reordered line fails the case. Standard error is
// shown only with a wrong exit code.
void CheckGames(const std::vector<CGame>& games)
{
    for (const CGame& game : games) {
        TempDir dir;
        WriteGame(dir, game.files);
        const CommandResult result = Lint(dir.path());
        EXPECT_EQ(result.out, game.expected) << game.name;
        EXPECT_EQ(result.exitCode, game.exitCode) << game.name << "\n" << result.err;
    }
}

// The parser's own messages are passed through unchanged, with only the script name and line put
// in front. Every case here is an error and exits with 1.
TEST(Lint, ParserErrorsAreTheParsersOwn)
{
    CheckGames({
        {"if left open", {{"main.iet", "[wait time=1]\n[if estimate=1]\n「はい」\n"}},
         "main.iet:2: error: if に対応する /if が見つかりません。\n", 1},
        {"loop left open", {{"main.iet", "[loop estimate=1]\n"}},
         "main.iet:1: error: loop に対応する /loop が見つかりません。\n", 1},
        {"/loop alone", {{"main.iet", "「はい」\n[/loop]\n"}},
         "main.iet:2: error: /loop に対応する loop が見つかりません。\n", 1},
        {"line tag without its section", {{"main.iet", "w a,b\n"}, {"tag.ini", "[v]\n0=file\n"}},
         "main.iet:1: error: スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、"
         "不足しているため、無視されます。\n",
         1},
    });
}

// Macros come from the labels of macro.iet and of files loaded by macroadd. A label in a file that
// is only called does not define a tag. Line tags count only when tag.ini has a section for them.
TEST(Lint, TagsMustBeTheEnginesMacrosOrLineTags)
{
    CheckGames({
        {"unknown tag", {{"main.iet", "[lyc id=0 width=1 height=1 color=000000]\n[lyx id=0]\n"}},
         "main.iet:2: error: unknown tag or undefined macro: lyx\n", 1},
        {"a label of macro.iet", {{"main.iet", "[greet]\n"}, {"macro.iet", "*greet\n[return]\n"}}, "", 0},
        {"a label of a file added by macroadd",
         {{"main.iet", "[macroadd file=more.iet]\n[wave]\n"}, {"more.iet", "*wave\n[return]\n"}}, "", 0},
        {"a label of a file that is no macro file",
         {{"main.iet", "[call file=sub.iet]\n[wave]\n"}, {"sub.iet", "*wave\n[return]\n"}},
         "main.iet:2: error: unknown tag or undefined macro: wave\n", 1},
        {"a line tag of tag.ini", {{"main.iet", "v a\n"}, {"tag.ini", "[v]\n0=file\n"}}, "", 0},
    });
}

// A target name without an extension is also tried with ".iet" added, and folder paths work. A
// target computed with $ is not checked because it is only known at run time. Handler, link,
// rclick and macroadd targets are checked like jump and call.
TEST(Lint, JumpAndHandlerTargetsMustExist)
{
    const std::string sub = "*here\n[return]\n";
    CheckGames({
        {"jump to a missing script", {{"main.iet", "[jump file=nowhere]\n"}},
         "main.iet:1: error: script not found: file=nowhere\n", 1},
        {"call to a missing label", {{"main.iet", "[call file=sub label=there]\n"}, {"sub.iet", sub}},
         "main.iet:1: error: label not found: there in sub.iet\n", 1},
        {"call found with the .iet trial and a slash",
         {{"main.iet", "[call file=story/sub label=here]\n"}, {"story/sub.iet", sub}}, "", 0},
        {"handler to a missing label of its own file",
         {{"main.iet", "[setonclick id=0 label=nope call=1]\n@\n*yes\n[return]\n"}},
         "main.iet:1: error: label not found: nope in main.iet\n", 1},
        {"link to a missing script", {{"main.iet", "[link file=menu.iet label=top]go[/link]\n"}},
         "main.iet:1: error: script not found: file=menu.iet\n", 1},
        {"computed targets are not judged", {{"main.iet", "[jump file=$f.next label=$f.where]\n"}}, "", 0},
        {"rclick names a missing script", {{"main.iet", "[rclick allow=1 file=menu.iet]\n"}},
         "main.iet:1: error: script not found: file=menu.iet\n", 1},
        {"macroadd names a missing script", {{"main.iet", "[macroadd file=extra.iet]\n"}},
         "main.iet:1: error: script not found: file=extra.iet\n", 1},
    });
}

// Picture and sound lookups try known extensions and ignore letter case. A backslash counts as a
// folder separator. Every picture attribute is checked (file, mask, slider track, blend source,
// rule). A font face written as a path is checked as a file, while a face written as a family name
// is not.
TEST(Lint, NamedFilesMustBeInTheGameData)
{
    CheckGames({
        {"missing picture", {{"main.iet", "[lyc id=0 file=image/sky]\n"}},
         "main.iet:1: error: picture not found: file=image/sky\n", 1},
        {"picture found by its extension trial", {{"main.iet", "[lyc id=0 file=image/sky]\n"}, {"image/sky.JPG", "x"}},
         "", 0},
        {"picture found under another letter case and a backslash",
         {{"main.iet", "[lyc id=0 file=\"image\\\\sky\"]\n"}, {"Image/SKY.png", "x"}}, "", 0},
        {"missing mask", {{"main.iet", "[lyc id=0 file=a mask=a_mask]\n"}, {"a.png", "x"}},
         "main.iet:1: error: picture not found: mask=a_mask\n", 1},
        {"missing slider track",
         {{"main.iet", "[slider id=s width=1 background_path=ui/track controller_path=knob var_name=s.v]\n"},
          {"knob.png", "x"}},
         "main.iet:1: error: picture not found: background_path=ui/track\n", 1},
        {"missing picture to blend", {{"main.iet", "[lyedit id=0 mode=blend file=stamp left=4]\n"}},
         "main.iet:1: error: picture not found: file=stamp\n", 1},
        {"missing rule", {{"main.iet", "[trans type=2 rule=wipe time=100]\n"}},
         "main.iet:1: error: picture not found: rule=wipe\n", 1},
        {"missing sound", {{"main.iet", "[splay file=bgm/theme]\n"}},
         "main.iet:1: error: sound not found: file=bgm/theme\n", 1},
        {"sound found by its extension trial", {{"main.iet", "[seplay id=a file=se/door]\n"}, {"se/door.wav", "x"}},
         "", 0},
        {"missing font file", {{"main.iet", "[font face=fonts/round.ttf]\n"}},
         "main.iet:1: error: font file not found: face=fonts/round.ttf\n", 1},
        {"an installed family is no file", {{"main.iet", "[fontdefault face=\"ＭＳ ゴシック\"]\n"}}, "", 0},
    });
}

// Unclosed or stray tweenset and ruby tags, and a ruby nested in another, are errors with exit
// code 1. A stray /font or /chgmsg is only a warning, so the output is not empty but the exit code
// stays 0.
TEST(Lint, PairedTags)
{
    CheckGames({
        {"tweenset left open", {{"main.iet", "[tweenset]\n[lytween id=0 param=alpha from=0 to=255 time=100]\n"}},
         "main.iet:1: error: tweenset without /tweenset\n", 1},
        {"/tweenset alone", {{"main.iet", "[/tweenset]\n"}}, "main.iet:1: error: /tweenset without tweenset\n", 1},
        {"ruby left open", {{"main.iet", "[ruby text=かん]漢\n"}}, "main.iet:1: error: ruby without /ruby\n", 1},
        {"ruby inside ruby", {{"main.iet", "[ruby text=a]b[ruby text=c]d[/ruby]\n"}},
         "main.iet:1: error: ruby inside a ruby that is still open\n", 1},
        {"/font alone", {{"main.iet", "[font size=20]a[/font]\n[/font]\n"}},
         "main.iet:2: warning: /font without font\n", 0},
        {"/chgmsg alone", {{"main.iet", "[chgmsg id=a stack=0]\n[/chgmsg]\n"}},
         "main.iet:2: warning: /chgmsg without chgmsg\n", 0},
    });
}

// A value starting with one $ is parsed as an expression and a parse failure is reported with the
// whole value. Division by a variable passes. After $$ the text is only known at run time, so it
// is not parsed.
TEST(Lint, DollarValuesMustBeExpressions)
{
    CheckGames({
        {"dangling operator", {{"main.iet", "[var name=f.x data=$1+]\n"}},
         "main.iet:1: error: the value of data is no expression: $1+\n", 1},
        {"division by a variable", {{"main.iet", "[var name=f.x data=$f.a/f.b]\n"}}, "", 0},
        {"a second $ is only known at run time", {{"main.iet", "[var name=f.x data=$$f.a]\n"}}, "", 0},
    });
}

// Without CHARSET the script is read as Shift_JIS, and UTF-8 bytes in it are reported. Tag names
// and parser messages from a Shift_JIS game are converted to UTF-8 before printing. With
// CHARSET=utf-8, bytes that are not valid UTF-8 are reported at their line.
TEST(Lint, ScriptBytesMustFitTheCharacterSet)
{
    CheckGames({
        {"UTF-8 script without CHARSET",
         {{"system.ini", "[WINDOWS]\nWIDTH=640\n"}, {"main.iet", "[wait time=1]\nこんにちは\n"}},
         "main.iet:2: error: the script is written in UTF-8, but system.ini has no CHARSET=utf-8\n", 1},
        {"Shift_JIS script without CHARSET",
         {{"system.ini", "[WINDOWS]\nWIDTH=640\n"}, {"main.iet", "[wait time=1]\n\x82\xb1\x82\xf1\n"}}, "", 0},
        {"a Shift_JIS game's tag names are shown in UTF-8",
         {{"system.ini", "[WINDOWS]\nWIDTH=640\n"}, {"main.iet", "[\x82\xa0]\n"}},
         "main.iet:1: error: unknown tag or undefined macro: あ\n", 1},
        {"a Shift_JIS game's parser messages are shown in UTF-8",
         {{"system.ini", "[WINDOWS]\nWIDTH=640\n"}, {"main.iet", "\x82\xa0\n[/loop]\n"}},
         "main.iet:2: error: /loop に対応する loop が見つかりません。\n", 1},
        {"invalid UTF-8 with CHARSET=utf-8", {{"main.iet", "「はい」\n\x82\xb1\x82\xf1\n"}},
         "main.iet:2: error: the bytes are not valid UTF-8, but system.ini sets CHARSET=utf-8\n", 1},
    });
}

// A handler without call=1 is followed from its label. If that path reaches a return, the error
// names the handler's line and the return's file and line, even when the return is in another
// file. With call=1, or with a jump before the return, the path ends and nothing is reported.
TEST(Lint, HandlersThatWouldEndTheGameWithAReturn)
{
    CheckGames({
        {"handler without call=1 runs into a return",
         {{"main.iet", "[setonclick id=0 label=menu]\n[stop]\n*menu\n[var name=f.a data=1]\n[return]\n"}},
         "main.iet:1: error: setonclick without call=1 leads to the return at main.iet:5: the game would end when "
         "it fires\n",
         1},
        {"the same handler with call=1",
         {{"main.iet", "[setonclick id=0 label=menu call=1]\n[stop]\n*menu\n[var name=f.a data=1]\n[return]\n"}}, "",
         0},
        {"handler code that jumps before the return",
         {{"main.iet", "[setonpush key=13 label=menu]\n[stop]\n*menu\n[jump label=menu]\n[return]\n"}}, "", 0},
        {"engine-wide handler into another file",
         {{"main.iet", "[setonautomodein file=sub.iet label=in]\n[stop]\n"}, {"sub.iet", "*in\n[return]\n"}},
         "main.iet:1: error: setonautomodein without call=1 leads to the return at sub.iet:2: the game would end "
         "when it fires\n",
         1},
    });
}

// Every script in the game folder is checked, including ones no other script names and the BOOT
// script of system.ini. A missing boot script is reported at the BOOT line of system.ini.
TEST(Lint, EveryScriptOfTheGameIsChecked)
{
    CheckGames({
        {"a script no other names", {{"main.iet", "「はい」\n"}, {"scenario/side.iet", "[wait time=1]\n[zap]\n"}},
         "scenario/side.iet:2: error: unknown tag or undefined macro: zap\n", 1},
        {"the boot script of system.ini",
         {{"system.ini", "[WINDOWS]\nCHARSET=utf-8\nBOOT=start.iet\n"}, {"start.iet", "[zap]\n"}},
         "start.iet:1: error: unknown tag or undefined macro: zap\n", 1},
        {"a boot script that is missing", {{"system.ini", "[WINDOWS]\nCHARSET=utf-8\nBOOT=start.iet\n"}},
         "system.ini:3: error: the boot script start.iet cannot be opened\n", 1},
    });
}

// The demo from the source tree must produce no output at all and exit with 0.
TEST(Lint, TheDemoIsClean)
{
    const CommandResult result = Lint(SourcePath("examples/demo"));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// The data folder, including its default system.ini, is packed into root.pfs. The game folder
// holds only that archive and a system.ini written afterwards.
TEST(Lint, APackedGameIsCheckedThroughItsArchive)
{
    TempDir data, game;
    WriteGame(data, {{"main.iet", "[lyc id=0 file=image/sky]\n[jump file=story/sub.iet label=here]\n"},
                     {"image/sky.png", "x"},
                     {"story/sub.iet", "*here\n[lyc id=1 file=image/moon]\n"},
                     {"story/side.iet", "[zap]\n"}});
    const CommandResult pack =
        RunCommand({BinaryPath("quorvel-pack"), "create", game / "root.pfs", data.path()}, data.path());
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    WriteFile(game / "system.ini", kUtf8Ini);

    // The jump's target and the script no one names are both read from the
    // archive; the archive's picture is found, the missing one is not.
    CommandResult result = Lint(game.path());
    // The expected text fixes the order: side.iet's line comes before sub.iet's.
    EXPECT_EQ(result.out,
              "story/side.iet:1: error: unknown tag or undefined macro: zap\n"
              "story/sub.iet:2: error: picture not found: file=image/moon\n");
    EXPECT_EQ(result.exitCode, 1);

    // A plain file beside the game wins over the archive member.
    WriteFile(game / "story/sub.iet", "*here\n[lyc id=1 file=image/sky]\n");
    WriteFile(game / "story/side.iet", "「はい」\n");
    result = Lint(game.path());
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exitCode, 0);
}

TEST(Lint, CompiledScriptsAreReadToo)
{
    TempDir source, game;
    WriteFile(source / "ch2.iet", "*start\n[zap]\n[return]\n");
    const CommandResult compile = RunCommand(
        {BinaryPath("quorvel-compile"), "-charset", "utf-8", "-o", game / "ch2.iet", source / "ch2.iet"}, source.path());
    ASSERT_EQ(compile.exitCode, 0) << compile.err;
    WriteGame(game, {{"main.iet", "[call file=ch2 label=start]\n[call file=ch2 label=end]\n"},
                     {"broken.iet", std::string("QSB1\0", 5)}});

    const CommandResult result = Lint(game.path());
    EXPECT_EQ(result.out,
              "main.iet:2: error: label not found: end in ch2.iet\n"
              "broken.iet:1: error: damaged compiled script: truncated header\n"
              "ch2.iet:2: error: unknown tag or undefined macro: zap\n");
    EXPECT_EQ(result.exitCode, 1);
}

// Exit code 2 means a bad command line or an unreadable game: no game, two games, an unknown
// option, or a folder that does not exist (that name appears on standard error). --help exits with
// 0 and prints its usage line on standard output.
TEST(Lint, BadCommandLinesAndUnreadableGames)
{
    TempDir dir;
    EXPECT_EQ(Lint(dir.path(), {}).exitCode, 2);
    EXPECT_EQ(Lint(dir.path(), {".", "."}).exitCode, 2);
    EXPECT_EQ(Lint(dir.path(), {"-x", "."}).exitCode, 2);
    const CommandResult missing = Lint(dir.path(), {"no-such-game"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("no-such-game"), std::string::npos) << missing.err;
    const CommandResult help = Lint(dir.path(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: quorvel-lint GAME"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::test
