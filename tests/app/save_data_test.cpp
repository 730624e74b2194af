// Saving and loading in running games: every item of a slot comes back in a
// fresh engine, hand-made files of each kind load, edited scripts repair the
// saved position, autosave follows its mode, a damaged or missing file changes
// nothing, a failing write keeps the old save, and reset and avoid.
#include <gtest/gtest.h>

#include <zlib.h>

#include "app/engine_harness.h"
#include "app/save_data.h"
#include "gfx/surface.h"
#include "layer/quorvel_layer.h"
#include "layer/stage.h"
#include "render/software_renderer.h"
#include "save/save_file.h"
#include "sound/sound_system.h"
#include "support/byte_builder.h"
#include "support/png_file.h"
#include "support/test_support.h"
#include "support/wave_file.h"
#include "text/message_tables.h"
#include "vars/quorvel_variables.h"

namespace quorvel::test {
namespace {

class SaveData : public ::testing::Test {
protected:
    // Builds the picture and the two sounds the scripts name; surface creation returns false on
    // success, so a true result stops the test before any file is written.
    void SetUp() override
    {
        CSurface image;
        ASSERT_FALSE(image.create(2, 2, ISurface::PIXEL_32_ALPHA, 0xFFFFFFFF));
        WritePng(m_dir / "dot.png", image);
        // The music is written with 2 as the first argument and the effect with 1, both at 44100
        // Hz.
        WriteFile(m_dir / "music.wav", ConstantWave(2, 1000, 44100));
        WriteFile(m_dir / "se.wav", ConstantWave(1, 500, 44100));
    }

    // A fresh engine on the game folder with main.iet written from script.
    CEngineHarness& Game(const std::string& script)
    {
        WriteFile(m_dir / "main.iet", script);
        // Destroys the previous engine before the next one is built, so two engines are never open
        // on the same folder at once.
        m_game.reset();
        m_game = std::make_unique<CEngineHarness>(
            m_dir.path(), std::map<std::string, std::string>{{"ini.Charset", "UTF-8"}, {"ini.DebugLevel", "2"}});
        // Start, like Load and create, reports failure with true; a false result means the engine
        // came up.
        EXPECT_FALSE(m_game->Start());
        return *m_game;
    }
    // A fresh engine on the same folder and script, started but not run.
    CEngineHarness& Fresh()
    {
        m_game.reset();
        m_game = std::make_unique<CEngineHarness>(
            m_dir.path(), std::map<std::string, std::string>{{"ini.Charset", "UTF-8"}, {"ini.DebugLevel", "2"}});
        EXPECT_FALSE(m_game->Start());
        return *m_game;
    }
    // Searches only the log of the current engine, so after Fresh it sees nothing logged by the
    // run that saved.
    bool Logged(const std::string& text) const
    {
        for (const std::string& line : m_game->Log())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    TempDir m_dir;
    std::unique_ptr<CEngineHarness> m_game;
};

TEST_F(SaveData, EveryItemOfASlotComesBackInAFreshEngine)
{
    WriteFile(m_dir / "extra.iet", "");
    CEngineHarness& first = Game(
        "[automode allow=1 stopbyclick=0 syncse=a,b]\n"
        "[macroadd file=extra.iet]\n"
        "[rclick allow=1 file=menu.iet]\n"
        "[autosave allow=1]\n"
        "[skip unread=1]\n"
        "[avoid file=dot.png windowbutton=2]\n"
        "[hide allow=1 window=box]\n"
        "[debug level=2]\n"
        "[fontdefault size=20]\n"
        "[chgmsg id=second]\n"
        "[scetween mode=add type=in param=alpha diff=-255 time=300 delay=20]\n"
        "[glyph layer=dot.png left=3 top=4 homing=1]\n"
        "[setonpush key=90 label=key]\n"
        "[setonautomodein label=auto]\n"
        "[keyconfig role=0 keys=13]\n"
        "[var name=f.num data=7]\n"
        "[var name=f.text data=hello]\n"
        "[var name=g.shared data=1]\n"
        "[lyc id=box width=4 height=4 color=FF0000]\n"
        "[lyprop id=box left=5]\n"
        "[splay file=music.wav]\n"
        "[seplay id=se file=se.wav loop=1]\n"
        "[call label=sub]\n"
        "[var name=f.back data=1]\n"
        "[stop]\n"
        "*sub\n"
        "あいう\n"
        "[save file=slot.dat]\n"
        "[var name=f.after data=1]\n"
        "[stop]\n"
        "*key\n*auto\n[return]\n");
    // The script enters *sub before the save, so the slot is written with one entry on the call
    // stack and the saved caret inside the subroutine.
    first.Frame();
    ASSERT_EQ(first.Int("f.after"), 1);
    ASSERT_TRUE(FileExists(m_dir / "slot.dat"));
    // One save writes three files: the slot, the shared variables and the system data.
    ASSERT_TRUE(FileExists(m_dir / "saveg.dat"));
    ASSERT_TRUE(FileExists(m_dir / "system.dat"));

    CEngineHarness& game = Fresh();
    CQuorvel& engine = game.engine();
    // The fresh engine has run nothing, so every value checked below can only have come from
    // slot.dat or the shared files.
    ASSERT_FALSE(engine.SaveData().Load("slot.dat", false));

    EXPECT_TRUE(engine.Modes().AutoModeAllowed());
    EXPECT_FALSE(engine.Modes().AutoModeSettings().stopByClick);
    EXPECT_EQ(engine.Modes().AutoModeSettings().syncSe, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(engine.Scripts().MacroFiles().size(), 2u);
    EXPECT_TRUE(engine.Runner().RightClick().allowed);
    EXPECT_EQ(engine.Runner().RightClick().file, "menu.iet");
    EXPECT_EQ(engine.AutosaveMode(), 1);
    EXPECT_TRUE(engine.Modes().UnreadSkip());
    EXPECT_EQ(engine.Modes().AvoidFile(), "dot.png");
    EXPECT_EQ(engine.Modes().AvoidWindowButton(), 2);
    EXPECT_TRUE(engine.Modes().HideAllowed());
    EXPECT_EQ(engine.DebugLevel(), 2);
    EXPECT_EQ(engine.MessageLayers().CurrentName(), "second");
    EXPECT_EQ(engine.MessageLayers().SelectionStack(), std::vector<std::string>{""});
    const CMessageTables& tables = engine.MessageLayers().Tables();
    EXPECT_EQ(tables.defaults.size, 20);
    EXPECT_EQ(tables.hideSet, std::set<std::string>{"box"});
    const CMessageTables::CLayer& second = tables.layers.at("second");
    ASSERT_EQ(second.tweens[CMessageTables::kIn].size(), 1u);
    EXPECT_EQ(second.tweens[CMessageTables::kIn][0].time, 300);
    EXPECT_EQ(second.tweens[CMessageTables::kIn][0].delay, 20);
    EXPECT_TRUE(second.homing);
    EXPECT_EQ(second.clickGlyph.file, "dot.png");
    EXPECT_EQ(second.clickGlyph.top, 4);
    EXPECT_EQ(second.recordedTags.size(), 1u);
    EXPECT_EQ(engine.Runner().PushHandlers(false).count(90), 1u);
    EXPECT_EQ(engine.Runner().GetEventBlock(CRunner::EventBlock::AutoModeIn).Get("label"), "auto");
    EXPECT_EQ(engine.KeyConfig().keySets().at(0), std::set<int>{13});
    EXPECT_EQ(game.Int("f.num"), 7);
    EXPECT_EQ(game.Var("f.text"), "hello");
    EXPECT_EQ(game.Int("g.shared"), 1);
    // The single entry is the call into *sub that was still open when the save ran.
    EXPECT_EQ(engine.Runner().CallStack().size(), 1u);

    // The screen and the sound come back from the recorded tags.
    std::shared_ptr<CQuorvelLayer> box = engine.Stage().Root()->findQuorvelLayer("box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getBackObject()->getX(), 5.0f);
    // Two records for box: the lyc that made it and the lyprop that moved it.
    EXPECT_EQ(engine.Stage().LayerRecords().at("box").size(), 2u);
    EXPECT_TRUE(engine.Sound().Saved().musicLooping);
    EXPECT_EQ(engine.Sound().Saved().musicTag.Get("file"), "music.wav");
    // isPlaying returns a number; nonzero means the music restarted from its saved tag.
    EXPECT_NE(engine.Sound().Music().isPlaying(engine.Sound().CurrentMusic()), 0);
    EXPECT_TRUE(engine.Sound().EffectChannelPlaying("se"));

    // The game goes on after the save, and the return finds its place.
    game.Frame();
    EXPECT_EQ(game.Int("f.after"), 1);
    EXPECT_EQ(game.Int("f.back"), 0);
}

// Files written from the byte layout, not by the engine's writer.
TEST_F(SaveData, HandMadeFilesOfEveryKindLoad)
{
    // Container: the three bytes B, O, W, a kind byte, a 32-bit version of 1002, a 32-bit unpacked
    // payload size, then the payload deflated by zlib at level 9, cut to the size compress2
    // reports.
    auto file = [](char kind, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> out = Bytes().u8('B').u8('O').u8('W').u8(static_cast<uint8_t>(kind)).u32(1002).u32(
            static_cast<uint32_t>(payload.size()));
        uLongf size = compressBound(static_cast<uLong>(payload.size()));
        std::vector<uint8_t> packed(size);
        compress2(packed.data(), &size, payload.data(), static_cast<uLong>(payload.size()), 9);
        out.insert(out.end(), packed.begin(), packed.begin() + static_cast<long>(size));
        return out;
    };
    // A root scope holding one map of one string pair under tag 1 (2 for
    // the shared file, whose tag 1 is the read record).
    auto variables = [](uint32_t tag, const std::string& name, const std::string& value) {
        // The items are a count of 1 followed by one name and one value.
        Bytes items;
        items.u32(1).text(name).text(value);
        // indexAt is the offset at which the index words start; the last word appended records it,
        // so the index can be found from the end of the payload.
        const uint32_t indexAt = static_cast<uint32_t>(items.size());
        return Bytes(items).u32(1).u32(0).u32(1).u32(tag).u32(0).u32(indexAt).bytes;
    };
    WriteFile(m_dir / "system.dat", file('X', variables(1, "s.handmade", "12")));
    WriteFile(m_dir / "saveg.dat", file('G', variables(2, "g.handmade", "34")));

    // A slot: read tracking (tag 71, first, as the root's items begin), the
    // position (an object of tag 3 with file and index) and the variables (an
    // object of tag 30 whose tag 2 is the name-to-text map).
    Bytes slot;
    // Offset 0 holds one byte, so caretStart is 1.
    slot.u8(1);
    const uint32_t caretStart = static_cast<uint32_t>(slot.size());
    // The 2 after the file name is the saved index, which the load must put into the caret.
    slot.text("main.iet").u32(2);
    const uint32_t variablesStart = static_cast<uint32_t>(slot.size());
    slot.u32(1).text("f.handmade").text("56");
    const uint32_t indexAt = static_cast<uint32_t>(slot.size());
    // Each offset in the index words points back into the items written above; caretStart + 12 is
    // the offset this layout gives for the index word that follows the file name.
    slot.u32(3)
        .u32(caretStart).u32(2).u32(3).u32(caretStart).u32(4).u32(caretStart + 12)  // file, index
        .u32(variablesStart).u32(1).u32(2).u32(variablesStart)
        .u32(0).u32(3).u32(71).u32(0).u32(3).u32(caretStart).u32(30).u32(variablesStart)
        .u32(indexAt);
    WriteFile(m_dir / "slot.dat", file('S', slot.bytes));

    // Game starts the engine, and the shared files written above are read during that start.
    CEngineHarness& game = Game("[var name=f.a data=1]\n[var name=f.b data=2]\n[var name=f.c data=3]\n[stop]\n");
    // The first start has read the shared files.
    EXPECT_EQ(game.Int("s.handmade"), 12);
    EXPECT_EQ(game.Int("g.handmade"), 34);
    ASSERT_FALSE(game.engine().SaveData().Load("slot.dat", false));
    EXPECT_EQ(game.Int("f.handmade"), 56);
    // Index 2 is the third line, so the line that sets f.a is never run, and the frame after the
    // load runs the line that sets f.c.
    EXPECT_EQ(game.engine().Runner().Caret().m_index, 2);
    game.Frame();
    EXPECT_EQ(game.Int("f.a"), 0);
    EXPECT_EQ(game.Int("f.c"), 3);
}

TEST_F(SaveData, ALineInsertedAboveTheSavedPlaceIsFoundAgain)
{
    // Running this first game writes slot.dat at the save tag, the second line of the script.
    CEngineHarness& first = Game("[var name=f.a data=1]\n[save file=slot.dat]\n[var name=f.b data=2]\n[stop]\n");
    first.Frame();
    ASSERT_TRUE(FileExists(m_dir / "slot.dat"));
    // The inserted line shifts every later line down by one, so the saved index 2 now falls on the
    // line before the save tag.
    WriteFile(m_dir / "main.iet",
              "[var name=f.new data=9]\n[var name=f.a data=1]\n[save file=slot.dat]\n[var name=f.b data=2]\n[stop]\n");
    CEngineHarness& game = Fresh();
    ASSERT_FALSE(game.engine().SaveData().Load("slot.dat", false));
    // The load logs the repair with the old and new index, 2 and 3 here.
    EXPECT_TRUE(Logged("ロードデータを自己修復しました file:main.iet index:2->3")) << "the position moved by one";
    game.Frame();
    EXPECT_EQ(game.Int("f.b"), 2);
    // f.new stays 0 because the resumed run starts after the inserted line.
    EXPECT_EQ(game.Int("f.new"), 0) << "the game goes on at the same text";

    // A block that is gone is reported and the index kept.
    WriteFile(m_dir / "main.iet", "[var name=f.other data=1]\n[stop]\n[stop]\n[stop]\n");
    CEngineHarness& edited = Fresh();
    ASSERT_FALSE(edited.engine().SaveData().Load("slot.dat", false));
    EXPECT_TRUE(Logged("ロードデータの自己修復に失敗しました file:main.iet index:2"));
    // When the repair fails, the load still succeeds and keeps the index from the file.
    EXPECT_EQ(edited.engine().Runner().Caret().m_index, 2);
}

TEST_F(SaveData, AutosaveFollowsItsModeAndSkippingSavesNothing)
{
    struct Case {
        const char* allow;
        bool controlSkip;
        bool atWait;
        bool atClose;
    };
    // Each row gives the allow value, whether Ctrl is held, and whether autosave.dat should exist
    // at the click wait and after Quit.
    const Case cases[] = {
        {"2", false, true, true},
        {"1", false, false, true},
        {"0", false, false, false},
        {"2", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("allow=") + c.allow + (c.controlSkip ? " skipping" : ""));
        // A leftover file from the previous case would make the existence checks meaningless.
        std::remove((m_dir / "autosave.dat").c_str());
        CEngineHarness& game = Game(std::string("[autosave allow=") + c.allow + "]\n[var name=f.x data=1]\n@\n[stop]\n");
        // Control skip runs while its key (Ctrl) is held.
        game.Hold(14, c.controlSkip);
        game.Frame();
        // Under skip the run has moved past the click wait, so its status is checked only without
        // skip.
        if (!c.controlSkip) {
            ASSERT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
        }
        // Only allow=2 without skipping writes at the click wait; skipping past the wait writes
        // nothing.
        EXPECT_EQ(FileExists(m_dir / "autosave.dat"), c.atWait);
        // Quit writes the autosave for allow 1 and 2, with or without skipping; allow 0 never
        // writes.
        game.engine().Quit();
        EXPECT_EQ(FileExists(m_dir / "autosave.dat"), c.atClose);
    }
}

TEST_F(SaveData, ADamagedOrMissingFileChangesNothing)
{
    CEngineHarness& first = Game("[var name=f.a data=1]\n[save file=slot.dat]\n[stop]\n");
    first.Frame();
    const std::string good = ReadFile(m_dir / "slot.dat");
    // The header fields changed below lie in bytes 3 to 11, so the file must be longer than they
    // are.
    ASSERT_GT(good.size(), 16u);
    std::string flipped = good;
    // XOR with 0x5A changes a byte in the middle of the file, which falls in the compressed
    // payload.
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x5A);
    std::string longer = good;
    // Bytes 8 to 11 hold the payload size; all 0xFF gives 4294967295 whatever the byte order, the
    // 4 GiB of the case name.
    longer[8] = '\xFF';
    longer[9] = '\xFF';
    longer[10] = '\xFF';
    longer[11] = '\xFF';
    std::string version = good;
    // Byte 5 lies in the version field at bytes 4 to 7.
    version[5] = 0x05;  // 1002 + 0x100 * 4
    std::string kind = good;
    // Byte 3 is the kind byte, S for a slot in the layout built by the hand-made test.
    kind[3] = 'Q';
    // A sound container around a payload whose index points outside it.
    const std::vector<uint8_t> hostileIndex =
        BuildSaveFile(SaveKind::Slot, Bytes().u32(1).u32(0xFFFFFFF0u).u32(5).u32(0));
    const std::pair<const char*, std::string> files[] = {
        {"zero length", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"bit flipped", flipped},
        {"a payload length of 4 GiB", longer},
        {"an unknown version", version},
        {"the wrong kind", kind},
        {"a hostile index", std::string(hostileIndex.begin(), hostileIndex.end())},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        // Each case starts a fresh game that has a variable, a layer and a click wait, so any
        // change made by a partial load would show.
        CEngineHarness& game = Game("[var name=f.mine data=5]\n[lyc id=box width=2 height=2 color=FF]\n@\n[stop]\n");
        game.Frame();
        WriteFile(m_dir / "bad.dat", bytes);
        // Load returns true on failure, and every bad file must fail without touching the running
        // game.
        EXPECT_TRUE(game.engine().SaveData().Load("bad.dat", false));
        EXPECT_EQ(game.Int("f.mine"), 5);
        EXPECT_EQ(game.Int("f.a"), 0);
        EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
        EXPECT_EQ(game.engine().Runner().Caret().m_index, 3);
        EXPECT_NE(game.engine().Stage().Root()->findQuorvelLayer("box"), nullptr);
    }

    // A missing file: nothing changes, but the shared files were written first.
    CEngineHarness& game = Game("[var name=f.mine data=5]\n[var name=g.mark data=3]\n[load file=none.dat]\n@\n");
    // Removing saveg.dat before the frame shows that the load tag writes the shared file before it
    // finds slot.dat missing.
    std::remove((m_dir / "saveg.dat").c_str());
    game.Frame();
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
    EXPECT_EQ(game.Int("f.mine"), 5);
    EXPECT_TRUE(FileExists(m_dir / "saveg.dat"));
}

// A slot file is data: a record naming a tag the engine never records is
// dropped, and a status no save writes does not leave the game stuck.
TEST_F(SaveData, ASlotRunsOnlyTheTagsTheEngineRecordsAndNeverHangs)
{
    WriteFile(m_dir / "victim.txt", "keep");
    CEngineHarness& first = Game("[lyc id=a width=2 height=2 color=FF]\n[save file=slot.dat]\n[var name=f.after data=1]\n[stop]\n");
    first.Frame();
    // What a hostile file could hold: tags of another kind in a layer's
    // record, and a wait with nothing to wait for, before the var tag.
    first.engine().Variables().setInt("f.after", 0);
    first.engine().Runner().Caret().m_index = 2;
    std::vector<CScriptBlock>& record = first.engine().Stage().LayerRecords()["a"];
    // The file tag carries a delete command aimed at victim.txt; the test checks that loading
    // never runs it.
    record.push_back(CScriptBlock("file", {{"command", "delete"}, {"target", m_dir / "victim.txt"}}));
    record.push_back(CScriptBlock("load", {{"file", "slot.dat"}}));
    // STATUS_WAIT with no timer running is the wait with nothing to wait for; the loaded game must
    // still run on.
    first.engine().Runner().Caret().m_status = CCaret::STATUS_WAIT;
    // Saves the doctored engine state over slot.dat.
    first.engine().SaveData().Save("slot.dat", false, false);

    CEngineHarness& game = Fresh();
    ASSERT_FALSE(game.engine().SaveData().Load("slot.dat", false));
    EXPECT_EQ(ReadFile(m_dir / "victim.txt"), "keep");
    EXPECT_TRUE(Logged("セーブデータの記録にないタグは実行しません: [file]"));
    EXPECT_TRUE(Logged("セーブデータの記録にないタグは実行しません: [load]"));
    // The lyc record survives the dropped tags, so layer a is rebuilt.
    EXPECT_NE(game.engine().Stage().Root()->findQuorvelLayer("a"), nullptr);
    game.Frame();
    EXPECT_EQ(game.Int("f.after"), 1) << "the loaded game runs on";

    // A slot put where the shared data belongs is not read as shared data.
    std::rename((m_dir / "slot.dat").c_str(), (m_dir / "saveg.dat").c_str());
    CEngineHarness& next = Fresh();
    EXPECT_TRUE(next.engine().SaveData().Load("saveg.dat", false, SaveKind::Shared));
    EXPECT_EQ(next.engine().Runner().Caret().m_index, 0);
}

// A sink that fails at one step: 0 opening, 1 writing, 2 putting in place.
class CFailingSink : public ISaveFileSink {
public:
    explicit CFailingSink(int failAt) : m_failAt(failAt) {}
    // Each method returns true, the engine's failure value, only at its own step; no method writes
    // anything to disk.
    bool Open(std::string_view, std::string_view) override { return m_failAt == 0; }
    bool Write(const void*, size_t) override { return m_failAt == 1; }
    bool Commit() override { return m_failAt == 2; }
    // Does nothing, so a failed save leaves no stray file behind.
    void Abandon() override {}

private:
    int m_failAt;
};

TEST_F(SaveData, AWriteThatFailsAtAnyStepKeepsTheOldSaveAndIsLoggedOnce)
{
    // This first game saves f.v=1 and then sets f.v to 2 before the click wait, so any save that
    // overwrote slot.dat would record 2.
    CEngineHarness& first = Game("[var name=f.v data=1]\n[save file=slot.dat]\n[var name=f.v data=2]\n@\n[stop]\n");
    first.Frame();
    const std::string old = ReadFile(m_dir / "slot.dat");
    // Step 0 fails Open, 1 fails Write, 2 fails Commit.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        CFailingSink sink(step);
        first.engine().SaveData().SetSink(&sink);
        first.ClearLog();
        // Saving twice tests that a repeated failure on the same file does not log again.
        first.engine().SaveData().Save("slot.dat", false, false);
        first.engine().SaveData().Save("slot.dat", false, false);
        int reports = 0;
        for (const std::string& line : first.Log())
            if (line.find("セーブデータを書き込めませんでした file:slot.dat") != std::string::npos) ++reports;
        // Only the open failure logs; a failing write or commit logs nothing.
        EXPECT_EQ(reports, step == 0 ? 1 : 0) << "a failing file is reported once";
        EXPECT_EQ(ReadFile(m_dir / "slot.dat"), old);
        // Puts the engine back on its default sink before the next step and the final load.
        first.engine().SaveData().SetSink(nullptr);
    }
    CEngineHarness& game = Fresh();
    ASSERT_FALSE(game.engine().SaveData().Load("slot.dat", false));
    // 1 shows that the slot written by the first save is still on disk and loads.
    EXPECT_EQ(game.Int("f.v"), 1);
}

// A reset runs the boot script again from its start; the variable store
// lives on through it, like the read record and the key configuration.
TEST_F(SaveData, ResetWritesTheSharedFilesAndRunsTheBootScriptAgain)
{
    // On the first pass f.count is 1, so reset runs; on the second it is 2, the if is false and
    // f.end records 2.
    CEngineHarness& game = Game(
        "[var name=f.count data=$f.count+1]\n[var name=g.runs data=$g.runs+1]\n"
        "[if estimate=$f.count<2][reset][/if]\n[var name=f.end data=$f.count]\n[stop]\n");
    // Removing saveg.dat first means its existence afterwards shows the reset wrote it.
    std::remove((m_dir / "saveg.dat").c_str());
    // The script is run over two frames, one pass before the reset and one after.
    game.Frame();
    game.Frame();
    EXPECT_EQ(game.Int("f.end"), 2) << "the script ran twice";
    EXPECT_EQ(game.Int("g.runs"), 2);
    EXPECT_TRUE(FileExists(m_dir / "saveg.dat"));
}

// The loaded screen waits in the back page: with type a transition brings
// it in, without one it shows at once.
TEST_F(SaveData, ALoadWithATypeRevealsTheScreenThroughATransition)
{
    // s.mode chooses the path: 0 skips both loads and saves, 1 loads without a transition, 2 loads
    // with type 1 over 500 ms.
    const std::string script =
        "[if estimate=$s.mode==1][load file=slot.dat][/if]\n"
        "[if estimate=$s.mode==2][load file=slot.dat type=1 time=500][/if]\n"
        "[lyc id=box width=2 height=2 color=FF]\n[flip]\n[save file=slot.dat]\n[stop]\n";
    CEngineHarness& first = Game(script);
    // Mode 0 lets the first run reach the save.
    first.engine().Variables().setInt("s.mode", 0);
    first.Frame();
    ASSERT_TRUE(FileExists(m_dir / "slot.dat"));
    for (bool withType : {false, true}) {
        SCOPED_TRACE(withType ? "with type" : "without type");
        CEngineHarness& game = Game(script);
        game.engine().Variables().setInt("s.mode", withType ? 2 : 1);
        game.Frame();
        // The box counts as shown only when it is among the front children.
        const bool front = game.engine().Stage().Root()->getFrontChildren().find("box") != nullptr;
        EXPECT_EQ(front, !withType);
        // With a transition the runner waits in a cuttable wait until it ends; without one the
        // loaded game is already stopped.
        EXPECT_EQ(game.engine().Runner().Status(), withType ? CCaret::STATUS_CUTTABLE_WAIT : CCaret::STATUS_STOPPED);
        // Forty frames are run so the 500 ms transition can finish.
        for (int i = 0; i < 40; ++i) game.Frame();
        EXPECT_NE(game.engine().Stage().Root()->getFrontChildren().find("box"), nullptr);
        EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_STOPPED);
    }
}

// The frame the stage composes now, pixel by pixel.
std::vector<int64_t> Frame(CQuorvel& engine)
{
    // Composing first makes the renderer hold the current stage before it is read.
    engine.Stage().Compose();
    // The reference cast throws std::bad_cast if the stage uses any renderer other than the
    // software one.
    auto& frame = dynamic_cast<CSoftwareRenderer&>(engine.Stage().Renderer());
    std::vector<int64_t> pixels;
    // Pixels are collected row by row, so two frames compare equal only when every position
    // matches.
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x) pixels.push_back(frame.getPixel(CPoint(x, y)));
    return pixels;
}

// A layer moved by thousands of lyprops keeps a short record that rebuilds
// the same screen.
TEST_F(SaveData, LypropsInARowMergeIntoOneRecordThatRebuildsTheSameScreen)
{
    CEngineHarness& first = Game(
        "[lyc id=bg width=64 height=48 color=204060]\n"
        "[lyc id=box width=8 height=6 color=FF8000]\n"
        "[var name=f.i data=0]\n"
        "[loop estimate=$f.i<3000]\n"
        "[lyprop id=box left=$f.i%50 top=$f.i%30 alpha=$f.i%256]\n"
        "[lyprop id=box rotate=$f.i%90 anchorx=4]\n"
        "[var name=f.i data=$f.i+1]\n"
        "[/loop]\n"
        "[lyprop id=box layermode=add]\n"
        "[lyprop id=box xscale=150 visible=1]\n"
        "[flip]\n"
        "[save file=slot.dat]\n"
        "[stop]\n");
    first.Frame();
    ASSERT_EQ(first.Int("f.i"), 3000);
    const std::vector<CScriptBlock>& record = first.engine().Stage().LayerRecords().at("box");
    // Six thousand lyprops inside the loop collapse into one record; the layermode lyprop keeps
    // its own record and the final lyprop follows it.
    ASSERT_EQ(record.size(), 4u) << "lyc, the merged lyprops, the layer mode, the last lyprop";
    // The merged record keeps the last values: i is 2999 on the last pass, 2999 % 50 = 49 and 2999
    // % 90 = 29.
    EXPECT_EQ(record[1].Get("left"), "49");
    EXPECT_EQ(record[1].Get("rotate"), "29");
    const std::vector<int64_t> saved = Frame(first.engine());

    CEngineHarness& game = Fresh();
    ASSERT_FALSE(game.engine().SaveData().Load("slot.dat", false));
    // Commit is called after the load and before composing, so the compared frame shows the loaded
    // screen.
    game.engine().Stage().Commit();
    EXPECT_TRUE(Frame(game.engine()) == saved) << "the rebuilt screen differs";
}

TEST_F(SaveData, AvoidCoversTheScreenAndMutesOnlyWithACoverImage)
{
    CEngineHarness& game = Game("@\n");
    game.Frame();
    // Trigger 15 is the role that turns avoid on; here no avoid file is set.
    game.Trigger(15);
    game.Frame();
    EXPECT_FALSE(game.engine().Modes().Avoid()) << "no cover image: the role does nothing";

    CEngineHarness& covered = Game("[avoid file=dot.png]\n@\n");
    covered.Frame();
    covered.Trigger(15);
    covered.Frame();
    EXPECT_TRUE(covered.engine().Modes().Avoid());
    // The role is also visible to scripts through s.status.avoid.
    EXPECT_EQ(covered.Int("s.status.avoid"), 1);
    ASSERT_NE(covered.engine().Stage().Overlay(), nullptr) << "the cover is over the screen";
    EXPECT_TRUE(covered.engine().Sound().Muted());
    // Trigger 16 turns avoid off again, which removes the cover and restores the sound.
    covered.Trigger(16);
    covered.Frame();
    EXPECT_FALSE(covered.engine().Modes().Avoid());
    EXPECT_EQ(covered.Int("s.status.avoid"), 0);
    EXPECT_EQ(covered.engine().Stage().Overlay(), nullptr);
    EXPECT_FALSE(covered.engine().Sound().Muted());
}

}  // namespace
}  // namespace quorvel::test
