// The flow-control, waiting and mode tags, callnative, and the tag table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/engine_game.h"
#include "input/quorvel_key_config.h"
#include "layer/quorvel_layer.h"
#include "layer/stage.h"
#include "support/test_support.h"
#include "vars/quorvel_variables.h"

namespace quorvel::test {
namespace {

class Tags : public EngineGame {};

TEST_F(Tags, TagRunsATagWrittenAsText)
{
    Write("macro.iet", "*bare\n[var name=f.bare data=$f.bare+1][return]\n");
    Write("main.iet",
          "[tag data=\"var,name,f.t,data,5\"]\n"
          "[tag data=\"var,name,f.c,data,a\\\\,b\"]\n"
          "[tag data=bare]\n"
          "[tag data=\"var,name\"]\n"
          "[tag data=\"\"]\n"
          "[var name=f.x data=7][var name=f.cmd data=\"var,name,f.y,data,$f.x\"][tag data=$f.cmd]\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_EQ(game.Int("f.t"), 5);
    EXPECT_EQ(game.Var("f.c"), "a,b");
    EXPECT_EQ(game.Int("f.bare"), 1);
    // Both the tag's data and the tag it runs are substituted.
    EXPECT_EQ(game.Int("f.y"), 7);
    const std::vector<std::string> expected = {
        "main.iet(4): [tag data=\"var,name\"] パラメータが不正です。",
        "main.iet(5): [tag data=\"\"] パラメータが不正です。",
    };
    EXPECT_EQ(game.Log(), expected);
}

// A picture that cannot be written is reported, and nothing is left behind.
TEST_F(Tags, APictureThatCannotBeWrittenIsReported)
{
    Write("main.iet",
          "[lyc id=dot width=2 height=2 color=FF]\n"
          "[lysave id=dot file=missing/copy]\n[stop]\n");
    CEngineHarness& game = Game();
    game.Frame();
    int reports = 0;
    for (const std::string& line : game.Log())
        if (line.find("[lysave file=\"missing/copy\" id=\"dot\"] 書き込み先ファイルが作成できません。") != std::string::npos)
            ++reports;
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(FileExists(m_dir / "missing/copy.png"));
}

TEST_F(Tags, ALayerPathOfTooManyPartsIsAnErrorAndTheScriptGoesOn)
{
    std::string deep = "a";
    for (int i = 1; i < 5000; ++i) deep += ".a";
    Write("main.iet", "[lyc id=" + deep + " width=2 height=2 color=FF]\n[var name=f.after data=1]\n[stop]\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_EQ(game.Int("f.after"), 1);
    ASSERT_FALSE(game.Log().empty());
    EXPECT_NE(game.Log().back().find("main.iet(1): "), std::string::npos);
    EXPECT_NE(game.Log().back().find("レイヤーの階層が深すぎます。"), std::string::npos);
    EXPECT_TRUE(game.engine().Stage().Root()->getBackChildren().empty());
}

// Files outside the game and save folders may be written (a game is a
// program its player trusts), and each such write is noted for the author.
TEST_F(Tags, WritesOutsideTheGameAndSaveFoldersAreNoted)
{
    TempDir elsewhere;
    Write("source.txt", "x");
    Write("main.iet", "[file command=copy src=source.txt dst=copy.txt]\n"
                      "[file command=copy src=source.txt dst=sub/../copy2.txt]\n"
                      "[file command=copy src=source.txt dst=../outside-" + std::to_string(::getpid()) + ".txt]\n"
                      "[file command=copy src=source.txt dst=" + (elsewhere / "far.txt") + "]\n"
                      "[lyc id=dot width=2 height=2 color=FF]\n"
                      "[lysave id=dot file=" + (elsewhere / "pic") + "]\n"
                      "[stop]\n");
    CEngineHarness& game = Game({{"ini.DebugLevel", "2"}});
    game.Frame();
    std::vector<std::string> noted;
    for (const std::string& line : game.Log())
        if (line.find("ゲームフォルダとセーブフォルダの外のファイルです: ") != std::string::npos) noted.push_back(line);
    ASSERT_EQ(noted.size(), 3u);
    EXPECT_NE(noted[0].find("../outside-"), std::string::npos);
    EXPECT_NE(noted[1].find("far.txt"), std::string::npos);
    EXPECT_NE(noted[2].find("[lysave"), std::string::npos);
    EXPECT_TRUE(FileExists(elsewhere / "far.txt")) << "the write itself goes ahead";
    std::remove((m_dir.path() + "/../outside-" + std::to_string(::getpid()) + ".txt").c_str());
}

TEST_F(Tags, ATimedWaitIgnoresClicksUnlessInputIsOne)
{
    Write("main.iet", "[wait time=500][var name=f.a data=1][wait time=500 input=1][var name=f.b data=1]\n");
    CEngineHarness& game = Game();
    game.Frame(2000);
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_WAIT);
    game.Trigger(0);
    game.Frame(2100);
    game.Frame(2500);
    EXPECT_EQ(game.Var("f.a"), "");
    game.Frame(2501);
    EXPECT_EQ(game.Int("f.a"), 1);
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
    EXPECT_EQ(game.Var("s.clickskip"), "");
    game.Trigger(0);
    game.Frame(2600);
    EXPECT_EQ(game.Int("f.b"), 1);
    EXPECT_EQ(game.Int("s.clickskip"), 1);
}

TEST_F(Tags, ControlSkipHeldAcrossADialogNeitherStopsNorRestarts)
{
    Write("main.iet",
          "[setoncontrolskipin label=in][setoncontrolskipout label=out]\n"
        "*wait\n[stop]\n[jump label=wait]\n"
        "*in\n[var name=f.in data=$f.in+1][jump label=wait]\n"
        "*out\n[var name=f.out data=$f.out+1][jump label=wait]\n");
    CEngineHarness& game = Game();
    game.Frame();
    game.Hold(roles::kControlSkip, true);
    game.Frame();
    EXPECT_TRUE(game.engine().Modes().ControlSkip());
    // The dialog clears the keys as it opens; the role reads released.
    game.engine().Runner().SetStatus(CCaret::STATUS_DIALOG);
    game.Hold(roles::kControlSkip, false);
    for (int i = 0; i < 3; ++i) game.Frame();
    EXPECT_TRUE(game.engine().Modes().ControlSkip());
    game.engine().Runner().RestoreStatus();
    game.Hold(roles::kControlSkip, true);
    game.Frame();
    EXPECT_TRUE(game.engine().Modes().ControlSkip());
    EXPECT_EQ(game.Int("f.in"), 1);
    EXPECT_EQ(game.Var("f.out"), "");
    // Released after the dialog, it stops as always.
    game.Hold(roles::kControlSkip, false);
    game.Frame();
    EXPECT_FALSE(game.engine().Modes().ControlSkip());
    EXPECT_EQ(game.Int("f.out"), 1);
}

TEST_F(Tags, AWaitForInputTwoIsSkippedEntirelyDuringCommandSkip)
{
    Write("main.iet", "[skip unread=1][exec command=skip][wait input=2 time=500][var name=f.a data=1]@\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_EQ(game.Int("f.a"), 1);
    EXPECT_TRUE(game.Ended());
}

TEST_F(Tags, WaitsForThingsThatAreNotThereEndAtOnce)
{
    Write("main.iet", "[wait se=voice][wait scenario=1][wait scenario=2][wait video=movie][var name=f.a data=1]\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_EQ(game.Int("f.a"), 1);
    EXPECT_TRUE(game.Ended());
}

TEST_F(Tags, ExecSkipWithoutModeToggles)
{
    Write("main.iet",
          "[skip unread=1][exec command=skip][exec command=skip][var name=f.a data=$s.status.commandskip]"
          "[skip allow=0][exec command=skip mode=1][var name=f.forced data=$s.status.commandskip]\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_EQ(game.Int("f.a"), 0);
    EXPECT_EQ(game.Int("f.forced"), 1);
}

TEST_F(Tags, StopEndsAutoModeUnlessStopByStopIsOff)
{
    Write("main.iet", "[automode allow=1][exec command=automode][stop]\n");
    Write("keep.iet", "[automode allow=1 stopbystop=0][exec command=automode][stop]\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_STOPPED);
    EXPECT_FALSE(game.engine().Modes().AutoMode());

    CEngineHarness& keep = Game({{"ini.Boot", "keep.iet"}});
    keep.Frame();
    EXPECT_TRUE(keep.engine().Modes().AutoMode());
    EXPECT_EQ(keep.Int("s.status.automode"), 1);
}

TEST_F(Tags, ThePlayerStartsAutoModeOnlyWhenAllowedAndItsStopKeyTakesTheFrame)
{
    Write("main.iet", "@[automode allow=1]@[var name=f.a data=1]@\n");
    CEngineHarness& game = Game();
    game.Frame();
    game.Trigger(9);
    game.Frame();
    EXPECT_FALSE(game.engine().Modes().AutoMode());

    game.Trigger(0);
    game.Frame();
    game.Trigger(9);
    game.Frame();
    EXPECT_TRUE(game.engine().Modes().AutoMode());
    // A click is also the stop key: auto mode stops and no block runs.
    game.Trigger(10);
    game.Trigger(0);
    game.Frame();
    EXPECT_FALSE(game.engine().Modes().AutoMode());
    EXPECT_EQ(game.Var("f.a"), "");
}

TEST_F(Tags, ControlSkipFollowsItsKeyWhileSkipIsAllowed)
{
    Write("main.iet", "@[var name=f.a data=1]@[skip allow=0][var name=f.b data=1]@[var name=f.c data=1]\n");
    CEngineHarness& game = Game();
    game.Frame();
    game.Hold(14, true);
    game.Frame();
    EXPECT_EQ(game.Int("f.b"), 1);
    EXPECT_EQ(game.Int("s.status.controlskip"), 0);  // skip allow=0 stopped it
    game.Frame();
    EXPECT_EQ(game.Var("f.c"), "");
    game.Hold(14, false);
    game.Frame();
    EXPECT_EQ(game.Var("f.c"), "");
}

TEST_F(Tags, CommandSkipStopsByItsKeyAndTakesTheFrame)
{
    Write("main.iet", "[skip unread=1]@[exec command=skip]@[var name=f.a data=1]@[var name=f.b data=1]@\n");
    CEngineHarness& game = Game();
    game.Frame();
    game.Trigger(0);
    game.Trigger(13);
    game.Frame();
    EXPECT_EQ(game.Int("s.status.commandskip"), 1);
    EXPECT_EQ(game.Int("f.b"), 1);
    game.Trigger(13);
    game.Frame();
    EXPECT_EQ(game.Int("s.status.commandskip"), 0);
}

TEST_F(Tags, TheRightClickRoutineOpensAtAWaitAndLeavesByItsLabel)
{
    Write("main.iet", "[rclick allow=1]@[var name=f.after data=1]@\n");
    Write("rclick.iet", "[var name=f.menu data=$f.menu+1]@[return]\n*leave\n[var name=f.left data=1][return]\n");
    CEngineHarness& game = Game();
    game.Frame();
    game.Trigger(1);
    game.Frame();
    EXPECT_TRUE(game.engine().Runner().RightClick().inside);
    game.Frame();
    EXPECT_EQ(game.Int("f.menu"), 1);
    game.Trigger(2);
    game.Frame();
    game.Frame();
    EXPECT_EQ(game.Int("f.left"), 1);
    EXPECT_FALSE(game.engine().Runner().RightClick().inside);
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
    EXPECT_EQ(game.Var("f.after"), "");
    game.Trigger(0);
    game.Frame();
    EXPECT_EQ(game.Int("f.after"), 1);
    EXPECT_EQ(game.engine().Variables().localTableCount(), 0u);
}

TEST_F(Tags, ExecRclickRequestsTheRoutineFromTheScript)
{
    Write("main.iet", "[rclick allow=1 file=menu.iet][exec command=rclick]@[var name=f.after data=1]\n");
    Write("menu.iet", "[var name=f.menu data=1][return]\n");
    CEngineHarness& game = Game();
    for (int i = 0; i < 4; ++i) game.Frame();
    EXPECT_EQ(game.Int("f.menu"), 1);
    EXPECT_EQ(game.Var("f.after"), "");
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
}

TEST_F(Tags, ModeEventBlocksRunWhenTheModesChange)
{
    Write("main.iet", "[exec command=automode]@\n*in\n[var name=f.in data=1][return]\n");
    CEngineHarness& game = Game();
    game.engine().Runner().GetEventBlock(CRunner::EventBlock::AutoModeIn) =
        CScriptBlock("setonautomodein", {{"label", "in"}, {"call", "1"}});
    game.Frame();
    EXPECT_EQ(game.Int("f.in"), 1);
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
}

TEST_F(Tags, LayerEventsWaitForTheEndOfAHiddenWindow)
{
    Write("main.iet", "[exec command=hide]@\n*a\n[var name=f.order data=$f.order+'a'][return]\n"
                      "*b\n[var name=f.order data=$f.order+'b'][return]\n");
    CEngineHarness& game = Game();
    game.engine().Modes().SetHideAllowed(true);
    game.Frame();
    game.Frame();
    ASSERT_EQ(game.engine().Runner().Status(), CCaret::STATUS_HIDDEN);
    game.engine().Runner().PostLayerEvent(CScriptBlock("setonclick", {{"label", "a"}, {"call", "1"}}), 0, true);
    game.engine().Runner().PostLayerEvent(CScriptBlock("setonclick", {{"label", "b"}, {"call", "1"}}), 0, true);
    game.Frame();
    EXPECT_EQ(game.Var("f.order"), "");
    game.Trigger(4);
    game.Frame();
    game.Frame();
    // The newest event is called first, so the older one, called on top of
    // it, runs first and returns into it.
    EXPECT_EQ(game.Var("f.order"), "0ab");
}

TEST_F(Tags, DebugReloadAndTheF5KeyReadEditedScriptsAgain)
{
    Write("main.iet", "@[debugreload][var name=f.v data=old]@[var name=f.w data=old]@\n");
    CEngineHarness& game = Game();
    game.Frame();
    Write("main.iet", "@[debugreload][var name=f.v data=new]@[var name=f.w data=new]@\n");
    game.Trigger(0);
    game.Frame();
    EXPECT_EQ(game.Var("f.v"), "new");

    Write("main.iet", "@[debugreload][var name=f.v data=new]@[var name=f.w data=pressed]@\n");
    game.engine().SimulatedInput()->PressKey(116);
    game.Frame();
    game.Trigger(0);
    game.Frame();
    EXPECT_EQ(game.Var("f.w"), "pressed");
}

TEST_F(Tags, CallNativeStoresTheAnswerOnlyWhenTheLibraryTakesItBack)
{
    std::filesystem::copy_file(QUORVEL_TEST_PLUGIN, m_dir / "echo.so");
    std::filesystem::copy_file(QUORVEL_TEST_PLUGIN_NODELETE, m_dir / "keep.so");
    Write("main.iet",
          "[callnative module=echo.dll method=Echo param=\"hi there\" result=f.a]\n"
          "[callnative module=echo method=Nothing param=x result=f.b]\n"
          "[callnative module=echo.dll method=Missing result=f.c]\n"
          "[callnative module=keep.dll method=Echo param=x result=f.d]\n"
          "[callnative module=absent.dll method=Echo result=f.e]\n");
    CEngineHarness& game = Game();
    game.Frame();
    EXPECT_EQ(game.Var("f.a"), "echo:hi there");
    for (const char* name : {"f.b", "f.c", "f.d", "f.e"}) {
        EXPECT_TRUE(game.engine().Variables().find(name)) << name;
        EXPECT_EQ(game.Var(name), "") << name;
    }
    EXPECT_TRUE(game.Log().empty());
}

}  // namespace
}  // namespace quorvel::test
