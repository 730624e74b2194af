// Tweens in running games: lytween with sync, delete and handler endings,
// the layer records a save would replay, lytweendel, tweenset blocks, and the
// headless game of tests/games/tween whose bar slides while the script waits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "render/software_renderer.h"
#include "app/engine_harness.h"
#include "app/headless_game.h"
#include "layer/stage.h"
#include "layer/tween_registry.h"
#include "support/test_support.h"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

class TweenTags : public ::testing::Test {
protected:
    // Starts a game whose main.iet is script; the first frame runs at 1000.
    CEngineHarness& Start(const std::string& script)
    {
        WriteFile(m_dir / "system.ini", "[WINDOWS]\nWIDTH=16\nHEIGHT=4\nCHARSET=utf-8\n");
        WriteFile(m_dir / "main.iet", script);
        m_game = std::make_unique<CEngineHarness>(m_dir.path());
        EXPECT_FALSE(m_game->Start());
        return *m_game;
    }

    std::shared_ptr<CQuorvelLayer> Layer(const std::string& path)
    {
        return m_game->engine().Stage().Root()->findQuorvelLayer(path);
    }

    // The record of path as "name key=value ..." lines.
    std::vector<std::string> Record(const std::string& path)
    {
        std::vector<std::string> lines;
        auto& records = m_game->engine().Stage().LayerRecords();
        auto it = records.find(path);
        if (it == records.end()) return lines;
        for (const CScriptBlock& block : it->second) {
            std::string line = block.name;
            for (const auto& [key, value] : block.params) line += " " + key + "=" + value;
            lines.push_back(line);
        }
        return lines;
    }

    uint32_t Pixel(int x, int y)
    {
        CStage& stage = m_game->engine().Stage();
        stage.Compose();
        return static_cast<uint32_t>(dynamic_cast<CSoftwareRenderer&>(stage.Renderer()).getPixel(CPoint(x, y))) & 0xFFFFFF;
    }

    TempDir m_dir;
    std::unique_ptr<CEngineHarness> m_game;
};

TEST_F(TweenTags, ASyncTweenHoldsTheScriptUntilItsLastFrame)
{
    CEngineHarness& game = Start(
        "[lyc id=0 width=16 height=4 color=000000]\n"
        "[lyc id=a width=4 height=4 color=FFFFFF]\n"
        "[flip]\n"
        "[lytween id=a param=left from=2 to=10 time=80 delay=32 sync=1]\n"
        "[var name=f.done data=1]\n"
        "[stop]\n");
    game.Frame(1000);
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_WAIT);
    EXPECT_EQ(Layer("a")->getX(), 2);  // the start value at once
    // The tween starts with the next frame's tween step; the delay keeps it at 2.
    game.Frame(1016);
    game.Frame(1048);
    EXPECT_EQ(Layer("a")->getX(), 2);
    // Half way (1088 - 1048 = 40 of 80 ms): left 6, so columns 6 to 9 are white.
    game.Frame(1088);
    EXPECT_EQ(Layer("a")->getX(), 6);
    EXPECT_EQ(Pixel(5, 1), 0x000000u);
    EXPECT_EQ(Pixel(6, 1), 0xFFFFFFu);
    EXPECT_EQ(Pixel(9, 1), 0xFFFFFFu);
    EXPECT_EQ(Pixel(10, 1), 0x000000u);
    game.Frame(1127);
    EXPECT_EQ(game.Var("f.done"), "");
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_WAIT);
    // The last frame ends the wait, and the script goes on in that frame.
    game.Frame(1128);
    EXPECT_EQ(Layer("a")->getX(), 10);
    EXPECT_EQ(game.Var("f.done"), "1");
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_STOPPED);
    EXPECT_EQ(Pixel(10, 1), 0xFFFFFFu);
    EXPECT_EQ(game.engine().Stage().Scene().tweens().size(), 0u);
}

TEST_F(TweenTags, RecordsKeepWhatTheTweenLeavesBehind)
{
    CEngineHarness& game = Start(
        "[lyc id=a width=4 height=4 color=FFFFFF]\n"
        "[lytween id=a param=alpha from=10 to=200 msec=50 yoyo=1]\n"
        "[lytween id=a param=left from=3 to=9 time=50 loop=2 yoyo=1]\n"
        "[lytween id=a param=top from=1 to=2 time=50 repeat=1 yoyo=3]\n"
        "[lytween id=a param=xscale from=50 to=80 time=50 yoyo=2]\n"
        "[lytween id=a param=rotate from=0 to=90 time=50 yoyo=-1]\n"
        "[lytween id=a param=anchorx from=0 to=90 time=50]\n"
        "[lytween id=a param=yscale from=0 to=90 time=50 repeat=-1]\n"
        "[stop]\n");
    game.Frame(1000);
    EXPECT_EQ(Record("a"), (std::vector<std::string>{
                               "lyc color=FFFFFF height=4 id=a width=4",
                               // The values the four ended tweens leave behind, as
                               // one lyprop: lyprops in a row merge.
                               "lyprop alpha=10 id=a left=9 top=2 xscale=80",
                               "lytween from=0 id=a param=rotate time=50 to=90 yoyo=-1",
                               "lytween from=0 id=a param=yscale repeat=-1 time=50 to=90",
                           }));
    for (int i = 0; i < 20; ++i) game.Frame();
    auto layer = Layer("a");
    // msec stands in for time; yoyo 1 comes back to from; loop wins over yoyo.
    EXPECT_EQ(layer->getAlpha(), static_cast<float>(10 / 255.0));
    EXPECT_EQ(layer->getX(), 9);
    EXPECT_EQ(layer->getY(), 2);
    EXPECT_EQ(layer->getXScale(), 0.8f);
    EXPECT_EQ(layer->getAnchorX(), 2);  // not a tween property: untouched (centre of 4)
    EXPECT_EQ(layer->getTweens().size(), 6u);  // the ended ones are only stale numbers
}

TEST_F(TweenTags, LytweendelFinishesEndlessTweensAndForgetsTheirTags)
{
    CEngineHarness& game = Start(
        "[lyc id=a width=4 height=4 color=FFFFFF]\n"
        "[lyprop id=a top=1]\n"
        "[lytween id=a param=rotate from=0 to=90 time=1000 yoyo=-1]\n"
        "[lytween id=a param=left from=0 to=5 time=300 loop=-1 sync=1]\n"
        "[var name=f.done data=1]\n"
        "[stop]\n"
        "*end\n"
        "[lytweendel id=a]\n"
        "[stop]\n");
    game.Frame(1000);
    game.Frame(1016);
    game.Frame(1500);
    EXPECT_FLOAT_EQ(Layer("a")->getRotate(), 90.0f * 484 / 1000);
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_WAIT);
    // An event moves the script to lytweendel; the wait of the endless tween
    // ends with its finish.
    game.engine().Runner().RunEventBlock(CScriptBlock("lyevent", {{"label", "end"}}));
    game.Frame(1516);
    EXPECT_EQ(Layer("a")->getRotate(), 90);
    EXPECT_EQ(Layer("a")->getX(), 5);
    EXPECT_TRUE(Layer("a")->getTweens().empty());
    EXPECT_EQ(game.engine().Stage().Scene().tweens().size(), 0u);
    EXPECT_EQ(Record("a"), (std::vector<std::string>{"lyc color=FFFFFF height=4 id=a width=4", "lyprop id=a top=1"}));
    EXPECT_EQ(game.Var("f.done"), "");  // the script had jumped away
}

TEST_F(TweenTags, DeleteRemovesTheLayerWhenTheTweenEnds)
{
    CEngineHarness& game = Start(
        "[lyc id=k.a width=4 height=4 color=FFFFFF]\n"
        "[lytween id=k.a param=alpha from=255 to=0 time=32 delete=1]\n"
        "[flip]\n"
        "[stop]\n");
    game.Frame(1000);
    EXPECT_EQ(Record("k.a").size(), 2u);
    EXPECT_EQ(Record("k.a")[1].substr(0, 7), "lytween");
    game.Frame(1016);
    game.Frame(1040);
    EXPECT_NE(Layer("k.a"), nullptr);
    game.Frame(1048);
    EXPECT_EQ(Layer("k.a"), nullptr);
    EXPECT_NE(Layer("k"), nullptr);
    EXPECT_TRUE(Record("k.a").empty());
}

TEST_F(TweenTags, AHandlerRunsWhenTheTweenEnds)
{
    CEngineHarness& game = Start(
        "[lyc id=a width=4 height=4 color=FFFFFF]\n"
        "[lytween id=a param=left from=0 to=5 time=32 label=moved]\n"
        "[var name=f.before data=1]\n"
        "[stop]\n"
        "[var name=f.never data=1]\n"
        "*moved\n"
        "[var name=f.moved data=$f.before]\n"
        "[stop]\n");
    game.Frame(1000);
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_STOPPED);
    game.Frame(1016);
    game.Frame(1047);
    EXPECT_EQ(game.Var("f.moved"), "");
    game.Frame(1048);
    EXPECT_EQ(game.Var("f.moved"), "1");
    EXPECT_EQ(game.Var("f.never"), "");
}

TEST_F(TweenTags, ATweensetRunsItsTweensOneAfterAnother)
{
    CEngineHarness& game = Start(
        "[lyc id=a width=4 height=4 color=FFFFFF]\n"
        "[lyc id=b width=4 height=4 color=FFFFFF]\n"
        "[tweenset]\n"
        "[lytween id=a param=left from=5 to=10 time=50]\n"
        "[lytween id=b param=top from=3 to=20 time=50 delay=10]\n"
        "[tweenset]\n"
        "[lytween id=a param=alpha from=1 to=0 time=0 sync=1]\n"
        "[/tweenset]\n"
        "[var name=f.done data=1]\n"
        "[stop]\n");
    game.Frame(1000);
    auto a = Layer("a");
    auto b = Layer("b");
    EXPECT_EQ(a->getX(), 0);  // no start values inside the block
    EXPECT_EQ(b->getY(), 0);
    EXPECT_EQ(game.engine().Stage().Scene().tweens().size(), 1u);
    ASSERT_EQ(a->getTweens().size(), 1u);
    EXPECT_EQ(a->getTweens(), b->getTweens());
    // The sync tween of the block holds the script at /tweenset.
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_WAIT);

    game.Frame(1016);
    EXPECT_EQ(a->getX(), 5);
    EXPECT_EQ(b->getY(), 0);
    game.Frame(1066);  // a ends; b starts in this frame, its delay from here
    EXPECT_EQ(a->getX(), 10);
    EXPECT_EQ(b->getY(), 3);
    game.Frame(1076);
    EXPECT_EQ(b->getY(), 3);
    game.Frame(1101);
    EXPECT_EQ(b->getY(), 3 + 17 * 25 / 50.0f);
    game.Frame(1126);  // b ends, the time-0 alpha tween starts at from
    EXPECT_EQ(b->getY(), 20);
    EXPECT_EQ(a->getAlpha(), static_cast<float>(1 / 255.0));
    EXPECT_EQ(game.Var("f.done"), "");
    game.Frame(1142);
    EXPECT_EQ(a->getAlpha(), 0);
    EXPECT_EQ(game.Var("f.done"), "1");
}

TEST_F(TweenTags, MistakesMakeNoTween)
{
    CEngineHarness& game = Start(
        "[lyc id=a width=4 height=4 color=FFFFFF]\n"
        "[lytween id=nothere param=left from=0 to=5 time=100 sync=1]\n"
        "[lytween id=a param=anchorx from=0 to=5 time=100 sync=1]\n"
        "[lytween id=~message param=left from=0 to=5 time=100 sync=1]\n"
        "[lytweendel id=nothere]\n"
        "[/tweenset]\n"
        "[var name=f.done data=1]\n"
        "[stop]\n");
    game.Frame(1000);
    EXPECT_EQ(game.Var("f.done"), "1");
    EXPECT_EQ(game.engine().Stage().Scene().tweens().size(), 0u);
    EXPECT_EQ(Record("a").size(), 1u);
    int errors = 0;
    for (const std::string& line : game.Log())
        if (line.find("指定されたレイヤーが見つかりません。") != std::string::npos) ++errors;
    EXPECT_EQ(errors, 2);
}

TEST_F(TweenTags, ReplayingNeitherRecordsNorWaits)
{
    CEngineHarness& game = Start(
        "[lyc id=a width=4 height=4 color=FFFFFF]\n"
        "[stop]\n");
    game.Frame(1000);
    game.engine().Runner().ExecuteBlock(
        CScriptBlock("lytween", {{"id", "a"}, {"param", "left"}, {"from", "1"}, {"to", "4"}, {"time", "30"},
                                 {"loop", "-1"}, {"sync", "1"}}),
        true, 0);
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_STOPPED);
    EXPECT_EQ(Record("a").size(), 1u);
    EXPECT_EQ(Layer("a")->getX(), 1);
    EXPECT_EQ(Layer("a")->getTweens().size(), 1u);
}

TEST_F(TweenTags, DeletingALayerStopsItsTweenWhereItIs)
{
    CEngineHarness& game = Start(
        "[lyc id=a width=4 height=4 color=FFFFFF]\n"
        "[lytween id=a param=left from=0 to=100 time=100 label=never]\n"
        "[stop]\n"
        "*never\n"
        "[var name=f.never data=1]\n");
    game.Frame(1000);
    game.Frame(1016);
    const int id = *Layer("a")->getTweens().begin();
    // lyc without flip: the layer lives only in the back page, so deleting it
    // destroys it.
    game.engine().Runner().ExecuteBlock(CScriptBlock("lydel", {{"id", "a"}}), false, 0);
    EXPECT_FALSE(game.engine().Stage().Scene().tweens().contains(id));
    for (int i = 0; i < 10; ++i) game.Frame();
    EXPECT_EQ(game.Var("f.never"), "");
}

// ---- the headless game ----

class TweenGame : public HeadlessGame {
protected:

    // The first and last white column of row 4, or (-1, -1).
    static std::pair<int, int> WhiteColumns(CSurface& shot)
    {
        int first = -1, last = -1;
        for (int x = 0; x < shot.getWidth(); ++x) {
            if ((static_cast<uint32_t>(shot.getPixel(CPoint(x, 4))) & 0xFFFFFF) != 0xFFFFFF) continue;
            if (first < 0) first = x;
            last = x;
        }
        return {first, last};
    }
};

TEST_F(TweenGame, TheBarSlidesWhileTheScriptWaits)
{
    // Frames are 1000/60 ms apart on the virtual clock, from 1000 ms. The
    // slide starts one frame after the lytween plus its 200 ms delay, about
    // 1217 ms, and ends 500 ms later, in frame 43 or 44. After 200 ms of rest
    // (frame 56) the fade runs 200 ms out and 200 ms back (to frame 81), and
    // the game ends 500 ms later (frame 111).
    WriteFile(m_dir / "input.txt",
              "6 screenshot delay.png\n"
              "40 dumpvars sliding.txt\n"
              "47 dumpvars slid.txt\n"
              "47 screenshot slid.png\n"
              "63 screenshot fading.png\n"
              "90 dumpvars back.txt\n"
              "90 screenshot back.png\n");
    const CommandResult result =
        RunCommand({BinaryPath("quorvel"), "-headless", "-frames", "200", "-input", m_dir / "input.txt",
                    SourcePath("tests/games/tween")},
                   m_dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("見つかりません"), std::string::npos) << result.err;

    const std::string sliding = ReadFile(m_dir / "sliding.txt");
    EXPECT_NE(sliding.find("f.started=1"), std::string::npos) << sliding;
    EXPECT_EQ(sliding.find("f.moved"), std::string::npos) << sliding;
    const std::string slid = ReadFile(m_dir / "slid.txt");
    EXPECT_NE(slid.find("f.moved=1"), std::string::npos) << slid;
    EXPECT_EQ(slid.find("f.back"), std::string::npos) << slid;
    EXPECT_NE(ReadFile(m_dir / "back.txt").find("f.back=1"), std::string::npos);

    CSurface delay = Shot("delay.png");
    EXPECT_EQ(WhiteColumns(delay), (std::pair{0, 7}));
    CSurface slidShot = Shot("slid.png");
    EXPECT_EQ(WhiteColumns(slidShot), (std::pair{24, 31}));
    // Half way out the bar is grey: neither white nor black.
    CSurface fading = Shot("fading.png");
    const uint32_t grey = static_cast<uint32_t>(fading.getPixel(CPoint(28, 4))) & 0xFF;
    EXPECT_GT(grey, 0x20u);
    EXPECT_LT(grey, 0xE0u);
    CSurface back = Shot("back.png");
    EXPECT_EQ(WhiteColumns(back), (std::pair{24, 31}));
}

}  // namespace
}  // namespace quorvel::test
