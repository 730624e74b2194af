// The runner: blocks back to back, waits, calls and macros, already-read
// tracking, the status machine and the log.
#include <gtest/gtest.h>

#include "app/engine_game.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "vars/quorvel_variables.h"

namespace quorvel::test {
namespace {

class Runner : public EngineGame {};

TEST_F(Runner, AFileWithoutWaitsRunsInOneFrameAndReturnsToItsCaller)
{
    Write("main.iet", "[var name=f.a data=1]\n[call file=sub.iet]\n[var name=f.c data=$f.b+1]\n");
    Write("sub.iet", "[var name=f.b data=2]\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_TRUE(game.Ended());
    EXPECT_EQ(game.Int("f.a"), 1);
    EXPECT_EQ(game.Int("f.c"), 3);
    EXPECT_TRUE(game.Log().empty());
}

// A script that calls or runs itself without end is stopped with an error
// naming the file and line; the refused call goes on like a failed tag, and
// the game runs on instead of overflowing the stack or memory.
TEST_F(Runner, EndlessSelfCallsAreRefusedWithAnErrorAndTheGameGoesOn)
{
    struct Case {
        const char* what;
        const char* main;
        const char* macro;
        const char* error;
    };
    const Case cases[] = {
        {"a tag that runs itself", "[var name=f.t data=tag,data,$f.t]\n[tag data=$f.t]\n[var name=f.done data=1]\n",
         "", "main.iet(2): [tag data=\"$f.t\"] タグの入れ子が深すぎます。"},
        {"a label that calls itself", "[call label=deep]\n[var name=f.done data=1]\n[stop]\n*deep\n[call label=deep]\n[return]\n",
         "", "main.iet(5): [call label=\"deep\"] 呼び出しの入れ子が深すぎます。"},
        {"a macro that expands to itself", "[again]\n[var name=f.done data=1]\n", "*again\n[again]\n[return]\n",
         "macro.iet(2): [again] 呼び出しの入れ子が深すぎます。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("main.iet", c.main);
        Write("macro.iet", c.macro);
        CEngineHarness& game = Game();
        game.Frame();
        EXPECT_EQ(game.Int("f.done"), 1);
        int errors = 0;
        for (const std::string& line : game.Log())
            if (line.find("深すぎます") != std::string::npos) {
                ++errors;
                EXPECT_NE(line.find(c.error), std::string::npos) << line;
            }
        EXPECT_EQ(errors, 1);
        EXPECT_LE(game.engine().Runner().CallStack().size(), 1u);
    }
}

TEST_F(Runner, ReturnWithAnEmptyCallStackEndsTheGame)
{
    Write("main.iet", "[return]\n[var name=f.after data=1]\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_TRUE(game.Ended());
    EXPECT_EQ(game.Var("f.after"), "");
}

TEST_F(Runner, OneClickEndsOneClickWait)
{
    Write("main.iet", "[var name=f.n data=1]@[var name=f.n data=2]@[var name=f.n data=3]\n");
    CEngineHarness& game = Game();
    game.Frame();
    game.Frame();
    EXPECT_EQ(game.Int("f.n"), 1);
    game.Trigger(0);
    game.Frame();
    EXPECT_EQ(game.Int("f.n"), 2);
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
    game.Frame();
    EXPECT_EQ(game.Int("f.n"), 2);
    game.Trigger(0);
    game.Frame();
    EXPECT_EQ(game.Int("f.n"), 3);
    EXPECT_TRUE(game.Ended());
}

TEST_F(Runner, AutoModeEndsAClickWaitOneSecondLater)
{
    Write("main.iet", "[exec command=automode]@[var name=f.done data=1]\n");
    CEngineHarness& game = Game();
    EXPECT_EQ(game.Int("s.automodewait"), 1000);
    game.Frame(2000);
    EXPECT_EQ(game.Int("s.status.automode"), 1);
    game.Frame(3000);
    EXPECT_EQ(game.Var("f.done"), "");
    game.Frame(3001);
    EXPECT_EQ(game.Int("f.done"), 1);
}

TEST_F(Runner, TwoDollarSignsReadTheVariableNamedByAVariable)
{
    Write("main.iet", "[var name=x data=y][var name=y data=3][var name=f.r data=$$x]\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_EQ(game.Int("f.r"), 3);
}

TEST_F(Runner, AnUnknownTagIsReportedAndTheNextBlockRunsInTheSameFrame)
{
    Write("main.iet", "\n[nosuch a=1 b=\"x y\"]\n[var name=f.next data=1]@\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_EQ(game.Int("f.next"), 1);
    ASSERT_EQ(game.Log().size(), 1u);
    EXPECT_EQ(game.Log()[0], "main.iet(2): [nosuch a=\"1\" b=\"x y\"] 未知のタグ、または未定義のマクロです。");
}

TEST_F(Runner, ErrorsOfAShiftJisGameAreShiftJisText)
{
    Write("main.iet", "[nosuch]\n");
    CEngineHarness game(m_dir.path());
    ASSERT_FALSE(game.Start());
    game.Frame();
    ASSERT_EQ(game.Log().size(), 1u);
    EXPECT_EQ(game.Log()[0], "main.iet(1): [nosuch] " + platform::Utf8ToShiftJis("未知のタグ、または未定義のマクロです。"));
}

TEST_F(Runner, StatusChangesAreIgnoredWhileFrozen)
{
    Write("main.iet", "@\n");
    CEngineHarness& game = Game();
    game.engine().Runner().Caret().m_status = CCaret::STATUS_FROZEN;
    game.engine().Runner().SetStatus(CCaret::STATUS_RUNNING);
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_FROZEN);
    game.Frame();
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_FROZEN);
}

TEST_F(Runner, MacroArgumentsHideGlobalsUntilTheMacroReturns)
{
    Write("macro.iet",
          "*greet\n[var name=f.seen data=$text][var name=text data=changed][var name=f.inner data=$text][return]\n");
    Write("main.iet", "[var name=text data=global][greet text=hello][var name=f.after data=$text]\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_TRUE(game.Log().empty()) << game.Log()[0];
    EXPECT_EQ(game.Var("f.seen"), "hello");
    EXPECT_EQ(game.Var("f.inner"), "hello");
    EXPECT_EQ(game.Var("f.after"), "changed");
    EXPECT_EQ(game.engine().Variables().localTableCount(), 0u);
}

TEST_F(Runner, TheLatestMacroFileWinsAndRemovedFilesAreNotSearched)
{
    Write("macro.iet", "*m\n[var name=f.who data=first][return]\n");
    Write("more.iet", "*m\n[var name=f.who data=second][return]\n");
    Write("main.iet",
          "[macroadd file=more.iet][m][var name=f.a data=$f.who]\n"
          "[macrodel file=more.iet][m][var name=f.b data=$f.who]\n"
          "[macrodel file=macro.iet][m]\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_EQ(game.Var("f.a"), "second");
    EXPECT_EQ(game.Var("f.b"), "first");
    ASSERT_EQ(game.Log().size(), 1u);
    EXPECT_EQ(game.Log()[0], "main.iet(3): [m] 未知のタグ、または未定義のマクロです。");
}

TEST_F(Runner, CallsPushLocalScopesThatReturnsPop)
{
    Write("main.iet", "[call label=sub][var name=f.depth data=1]\n[return]\n*sub\n[var name=f.inside data=1]@[return]\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_EQ(game.Int("f.inside"), 1);
    EXPECT_EQ(game.engine().Runner().CallStack().size(), 1u);
    EXPECT_EQ(game.engine().Variables().localTableCount(), 1u);
    game.Trigger(0);
    game.Frame();
    EXPECT_EQ(game.Int("f.depth"), 1);
    EXPECT_TRUE(game.Ended());
    EXPECT_EQ(game.engine().Variables().localTableCount(), 0u);
}

TEST_F(Runner, JumpsAndCallsToMissingPlacesReportAndGoOn)
{
    Write("main.iet",
          "[jump label=nowhere]\n[call file=missing.iet]\n[jump file=sub.iet label=nolabel]\n"
          "[var name=f.went data=1][jump file=sub.iet]\n");
    Write("sub.iet", "[var name=f.sub data=1]\n");
    CEngineHarness& game = Game();
    game.Frame();
    const std::vector<std::string> expected = {
        "main.iet(1): [jump label=\"nowhere\"] 指定された場所は見つかりません。",
        "main.iet(2): [call file=\"missing.iet\"] 指定された場所は見つかりません。",
        "main.iet(3): [jump file=\"sub.iet\" label=\"nolabel\"] 指定された場所は見つかりません。",
    };
    EXPECT_EQ(game.Log(), expected);
    EXPECT_EQ(game.Int("f.went"), 1);
    EXPECT_EQ(game.Int("f.sub"), 1);
    EXPECT_TRUE(game.Ended());
}

TEST_F(Runner, LoopsAndConditionsFollowTheGeneratedJumps)
{
    Write("main.iet",
          "[var name=f.i data=0][var name=f.sum data=0]\n"
          "[loop estimate=$f.i<5]\n"
          "  [if estimate=$f.i%2==0][var name=f.sum data=$f.sum+f.i]\n"
          "  [elseif estimate=$f.i==3][var name=f.three data=yes]\n"
          "  [else][var name=f.odd data=$f.i]\n"
          "  [/if]\n"
          "  [var name=f.i data=$f.i+1]\n"
          "[/loop]\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_TRUE(game.Ended());
    EXPECT_EQ(game.Int("f.i"), 5);
    EXPECT_EQ(game.Int("f.sum"), 0 + 2 + 4);
    EXPECT_EQ(game.Var("f.three"), "yes");
    EXPECT_EQ(game.Int("f.odd"), 1);
    EXPECT_TRUE(game.Log().empty());
}

TEST_F(Runner, AlreadyReadTracksBlocksOncePerFileAndIndex)
{
    Write("main.iet", "*top\n[var name=f.first data=$s.status.alreadyread]@[var name=f.n data=$f.n+1]\n"
                      "[if estimate=$f.n<2][jump label=top][/if]\n[var name=f.again data=$s.status.alreadyread]@\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_EQ(game.Int("f.first"), 0);
    EXPECT_TRUE(game.engine().Scripts().IsRead("main.iet", 1));
    EXPECT_FALSE(game.engine().Scripts().IsRead("main.iet", 2));
    EXPECT_TRUE(game.engine().Scripts().IsRead("main.iet", 0));
    game.Trigger(0);
    game.Frame();
    // Back at the top: the var block was read before.
    EXPECT_EQ(game.Int("f.first"), 1);
    EXPECT_EQ(game.Int("s.status.alreadyread"), 1);
    game.Trigger(0);
    game.Frame();
    EXPECT_EQ(game.Int("f.again"), 0);
}

TEST_F(Runner, ReadingUnreadTextStopsCommandSkipUnlessUnreadMaySkip)
{
    Write("main.iet", "[exec command=skip mode=1]@[var name=f.a data=1]@\n");
    CEngineHarness& game = Game();
    game.Frame();
    // The exec block itself was unread: command skip stopped on the next block.
    EXPECT_EQ(game.Int("s.status.commandskip"), 0);

    Write("skip.iet", "[skip unread=1][exec command=skip mode=1][var name=f.b data=1]@[var name=f.c data=1]\n");
    CEngineHarness& again = Game({{"ini.Boot", "skip.iet"}});
    again.Frame();
    again.Frame();
    EXPECT_EQ(again.Int("s.status.commandskip"), 1);
    EXPECT_EQ(again.Int("f.c"), 1);
}

TEST_F(Runner, AnEventHandlerRunsAsASubroutineAndComesBackToTheWait)
{
    Write("main.iet", "[var name=f.a data=1]@[var name=f.b data=1]\n*handler\n[var name=f.h data=$f.h+1][return]\n");
    Write("macro.iet", "*onclick\n[var name=f.m data=$who][return]\n");
    CEngineHarness& game = Game();
    game.Frame();
    ASSERT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);

    // A layer handler with a label calls it and the wait resumes after it.
    game.engine().Runner().PostLayerEvent(CScriptBlock("setonclick", {{"label", "handler"}, {"call", "1"}}), 0, true);
    game.Frame();
    EXPECT_EQ(game.Int("f.h"), 1);
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
    EXPECT_EQ(game.Var("f.b"), "");

    // A handler tag alone runs as the next block, with the stored parameters.
    bool moved = game.engine().Runner().RunEventBlock(CScriptBlock("setonclick", {{"handler", "onclick"}, {"who", "me"}}));
    EXPECT_FALSE(moved);
    game.Frame();
    EXPECT_EQ(game.Var("f.m"), "me");
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
    EXPECT_EQ(game.engine().Variables().localTableCount(), 0u);
    EXPECT_TRUE(game.Log().empty());

    game.Trigger(0);
    game.Frame();
    EXPECT_EQ(game.Int("f.b"), 1);
}

TEST_F(Runner, TheDebugLogShowsEachBlockWithItsSubstitutedValues)
{
    Write("main.iet", "[var name=f.a data=$f.b+1]\n[debugprint data=hello level=2]\n");
    CEngineHarness& game = Game({{"ini.DebugLevel", "3"}});
    game.Frame();
    const std::vector<std::string> expected = {
        "main.iet(1): [var data=\"$f.b+1\"(1) name=\"f.a\"]",
        "main.iet(2): [debugprint data=\"hello\" level=\"2\"]",
        "main.iet(2): hello",
    };
    EXPECT_EQ(game.Log(), expected);
}

TEST_F(Runner, DebugModeAndLevelDecideWhatIsLogged)
{
    Write("main.iet", "[debugprint data=one level=2][debug level=2][debugprint data=two level=2]\n"
                      "[debug mode=0][nosuch][debug mode=1][debugprint data=three]\n");
    CEngineHarness& game = Game();
    game.Frame();
    const std::vector<std::string> expected = {"main.iet(1): two", "main.iet(2): three"};
    EXPECT_EQ(game.Log(), expected);
}

TEST_F(Runner, CallsIndentTheLogByTheirDepth)
{
    Write("main.iet", "[call label=a][return]\n*a\n[call label=b][return]\n*b\n[nosuch][return]\n");
    CEngineHarness& game = Game();
    game.Frame();
    ASSERT_EQ(game.Log().size(), 1u);
    EXPECT_EQ(game.Log()[0], "    main.iet(5): [nosuch] 未知のタグ、または未定義のマクロです。");
}

TEST_F(Runner, MistakesThatUsedToBeSilentAreReported)
{
    Write("main.iet",
          "[var name=f.n data=2]\n"
          "[var name=f.bad data=\"$f.n+*2\"]\n"
          "[var name=f.empty data=$f.none]\n"
          "[setonpush key=65 label=nosuch]\n"
          "[setonpush key=66 label=jumped]\n"
          "[stop]\n"
          "*jumped\n[return]\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_EQ(game.Var("f.bad"), "");
    // A blank expression (an empty variable's value) is no mistake.
    EXPECT_EQ(game.Log(), std::vector<std::string>{"main.iet(2): [var data=\"$f.n+*2\" name=\"f.bad\"] 式を計算できません: $f.n+*2"});

    game.ClearLog();
    game.engine().SimulatedInput()->PressKey(65);
    game.Frame();
    EXPECT_EQ(game.Log(), std::vector<std::string>{"main.iet(4): [setonpush key=\"65\" label=\"nosuch\"] 指定された場所は見つかりません。"});

    game.ClearLog();
    game.engine().SimulatedInput()->PressKey(66);
    game.Frame();
    EXPECT_TRUE(game.Ended());
    EXPECT_EQ(game.Log(), std::vector<std::string>{"main.iet(8): [return] 戻り先がないため、ゲームを終了します。ハンドラには call=1 が必要です。"});
}

TEST_F(Runner, AUtf8ScriptInAGameWithoutCharsetSaysSo)
{
    Write("main.iet", "こんにちは、世界。\n[stop]\n");
    CEngineHarness& game = Game({{"ini.Charset", "Shift_JIS"}});
    game.Frame();
    ASSERT_FALSE(game.Log().empty());
    EXPECT_EQ(platform::ShiftJisToUtf8(game.Log()[0]),
              "main.iet(1): スクリプトは UTF-8 で書かれているようですが、system.ini に CHARSET=utf-8 がありません。");
}

TEST_F(Runner, TextInAFaceNoFontHasIsReportedOncePerFace)
{
    Write("main.iet", "[font face=\"ＭＳ ゴスック\" size=20]\nいち\nに\n[stop]\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_EQ(game.Log(), std::vector<std::string>{"main.iet(2): [print data=\"いち\"] 指定されたフォントが見つかりません: ＭＳ ゴスック"});
}

}  // namespace
}  // namespace quorvel::test
