// The message and font tags in running games: fonts and their stack, lines,
// ruby, page overflow, character tweens, switching message layers, hiding,
// the click-wait glyph, the recorded tags of a page, and the layer tags on
// message layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/rft_text_game.h"
#include "gfx/surface.h"
#include "layer/stage.h"
#include "support/png_file.h"
#include "support/test_support.h"
#include "text/glyph_fixtures.h"
#include "text/message_tables.h"
#include "text/rendered_font.h"
#include "text/linkable_text_layer.h"
#include "vars/quorvel_variables.h"

namespace quorvel::test {
namespace {

// Every message layer of these games uses the face "fx" (app/rft_text_game.h).
const char* const kFace = "[fontdefault face=fx rubyface=fx size=10 rubysize=8 width=45 height=40]";

class MessageTags : public RftTextGame {
protected:
    void SetUp() override
    {
        RftTextGame::SetUp();

        // A 2 x 2 opaque image for the click-wait glyph.
        CSurface image;
        ASSERT_FALSE(image.create(2, 2, ISurface::PIXEL_32_ALPHA, 0xFFFFFFFF));
        WritePng(m_dir / "dot.png", image);
    }

    // Writes main.iet and starts the game. Warnings are logged; level 3
    // adds the notes, and a line for every tag run.
    CEngineHarness& Game(const std::string& script, const char* level = "2")
    {
        WriteFile(m_dir / "main.iet", script);
        m_game.reset();
        m_game = std::make_unique<CEngineHarness>(m_dir.path(), std::map<std::string, std::string>{
                                                                     {"ini.Charset", "UTF-8"}, {"ini.DebugLevel", level}});
        EXPECT_FALSE(m_game->Start());
        return *m_game;
    }

    void Click()
    {
        m_game->Trigger(0);
        m_game->Frame();
    }

    // Log lines holding text.
    std::vector<std::string> Logged(const std::string& text) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_game->Log())
            if (line.find(text) != std::string::npos) lines.push_back(line);
        return lines;
    }

    CTextLayer& Text() { return m_game->engine().MessageLayers().Current(); }
    CMessageTables::CLayer& Tables(const std::string& name) { return m_game->engine().MessageLayers().Tables().layers[name]; }
    CStage& Stage() { return m_game->engine().Stage(); }
    // The click-wait glyph the root of the tree holds (null when none), after
    // checking that the front and the back page hold the same.
    std::shared_ptr<IDisplayObject> TreeGlyph()
    {
        const std::string name = "\xff" "clickwaitglyph";
        const std::shared_ptr<CLayerSet> front = Stage().Root()->getFrontChildren().find(name);
        const std::shared_ptr<CLayerSet> back = Stage().Root()->getBackChildren().find(name);
        EXPECT_EQ(front, back) << "the glyph is in one page only";
        return front ? front->getFrontObject() : nullptr;
    }
    IDisplayObject* MessageObject(const std::string& name)
    {
        CStage::CMessageLayer* layer = Stage().FindMessageLayer(name);
        return layer ? layer->object.get() : nullptr;
    }

};

// ---- fonts --------------------------------------------------------------------------------

TEST_F(MessageTags, FontParametersAreStoredInTheirConvertedForm)
{
    struct Case {
        const char* script;
        std::function<void(const CFontProperty&)> check;
    };
    const Case cases[] = {
        {"[font size=300]", [](const CFontProperty& p) { EXPECT_EQ(p.size, 300 % 256); }},
        {"[font style=shadow][font style=bold,italic]",
         [](const CFontProperty& p) { EXPECT_EQ(p.style, CFontProperty::kBold | CFontProperty::kItalic); }},
        {"[font color=ff0000]", [](const CFontProperty& p) { EXPECT_EQ(p.color, 0xFF0000u); }},
        {"[font color=0xFF0000]", [](const CFontProperty& p) { EXPECT_EQ(p.color, 0xFF0000u); }},
        {"[font alpha=128]", [](const CFontProperty& p) { EXPECT_FLOAT_EQ(p.alpha, 128.0f / 255.0f); }},
        // Only the parameters given change.
        {"[font kerning=3]", [](const CFontProperty& p) {
             EXPECT_EQ(p.kerning, 3.0f);
             EXPECT_EQ(p.size, 10);
             EXPECT_EQ(p.face, "fx");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        CEngineHarness& game = Game(std::string(kPreamble) + c.script + "\n");
        game.Frame();
        c.check(Text().property());
        EXPECT_TRUE(Logged("fontタグ").empty());
    }
}

TEST_F(MessageTags, FontEndPopsToTheEntryBelowAndWarnsWhenNoPairIsLeft)
{
    CEngineHarness& game = Game(std::string(kPreamble) +
                                "[font size=11]\n"
                                "[font size=12]\n"
                                "[/font]\n"
                                "@\n"
                                "[/font]\n"
                                "@\n"
                                "[/font]\n");
    game.Frame();
    EXPECT_EQ(Text().property().size, 11);
    Click();
    EXPECT_EQ(Text().property().size, 10);
    EXPECT_TRUE(game.Log().empty()) << game.Log().front();
    Click();
    ASSERT_TRUE(game.Ended());
    // The third /font has no pair: the set stays the default one.
    EXPECT_EQ(Text().property().size, 10);
    ASSERT_EQ(game.Log().size(), 1u);
    EXPECT_EQ(game.Log()[0], "main.iet(8): [/font] 対になるfontタグが見つかりません。");
    ASSERT_TRUE(Tables("").fontStack);
    EXPECT_EQ(Tables("").fontStack->size(), 1u);
}

// The layer a game starts with has no font stack until fontinit or chgmsg
// gives it one: its first font tag becomes the bottom of the stack, so the
// /font after it has no pair, warns and keeps the font. Once the stack holds
// that set, later pairs nest on it as anywhere else.
TEST_F(MessageTags, OnTheFirstLayerTheFirstFontHasNoPairWithoutFontinit)
{
    CEngineHarness& game = Game("[font size=30]\n[/font]\n[font size=12]\n[/font]\n[/font]\n");
    game.Frame();
    EXPECT_EQ(Text().property().size, 30);
    const std::vector<std::string> expected = {
        "main.iet(2): [/font] 対になるfontタグが見つかりません。",
        "main.iet(5): [/font] 対になるfontタグが見つかりません。",
    };
    EXPECT_EQ(game.Log(), expected);
    ASSERT_TRUE(Tables("").fontStack);
    ASSERT_EQ(Tables("").fontStack->size(), 1u);
    EXPECT_EQ(Tables("").fontStack->front().size, 30);
}

TEST_F(MessageTags, OnTheFirstLayerFontPairsAfterFontinitOrChgmsg)
{
    for (const char* start : {"[fontinit]\n", "[chgmsg id=\"\"]\n"}) {
        SCOPED_TRACE(start);
        CEngineHarness& game = Game(std::string(start) + "[font size=30]\n[/font]\n");
        game.Frame();
        EXPECT_EQ(Text().property().size, 24);
        EXPECT_TRUE(Logged("対になるfontタグ").empty());
    }
}

TEST_F(MessageTags, FontWithStackZeroReplacesTheDefaultEntry)
{
    CEngineHarness& game = Game(std::string(kPreamble) + "[font size=12 stack=0]\n[/font]\n");
    game.Frame();
    EXPECT_EQ(Logged("対になるfontタグが見つかりません。").size(), 1u);
    EXPECT_EQ(Text().property().size, 12);
    ASSERT_TRUE(Tables("").fontStack);
    ASSERT_EQ(Tables("").fontStack->size(), 1u);
    EXPECT_EQ(Tables("").fontStack->front().size, 12);
}

TEST_F(MessageTags, FontdefaultChangesOnlyTheDefaultsWhichFontinitThenCopies)
{
    CEngineHarness& game = Game(std::string(kPreamble) + "[font color=00FF00]\n[fontdefault size=20]\n@\n[fontinit]\n");
    game.Frame();
    EXPECT_EQ(game.engine().MessageLayers().Tables().defaults.size, 20);
    EXPECT_EQ(Text().property().size, 10);
    EXPECT_EQ(Text().property().color, 0x00FF00u);
    Click();
    EXPECT_EQ(Text().property().size, 20);
    // fontinit takes the whole default set, not just what fontdefault named.
    EXPECT_EQ(Text().property().color, 0xFFFFFFu);
    EXPECT_EQ(Text().property().face, "fx");
    ASSERT_TRUE(Tables("").fontStack);
    ASSERT_EQ(Tables("").fontStack->size(), 1u);
    EXPECT_EQ(Tables("").fontStack->front().size, 20);
}

// ---- lines and ruby -----------------------------------------------------------------------

TEST_F(MessageTags, TwoLineBreaksMakeOneEmptyLineUnlessBlankLinesAreOmitted)
{
    struct Case {
        const char* script;
        size_t lines;
    };
    const Case cases[] = {
        {"1[rt][rt]2\n", 3},
        {"1[rt][rt omitblankline=1]2\n", 2},
        // On a line with text omitblankline still breaks.
        {"1[rt omitblankline=1]2\n", 2},
        {"1[rt omitblankline=0][rt omitblankline=0]2\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        CEngineHarness& game = Game(std::string(kPreamble) + "[font height=100]" + c.script);
        game.Frame();
        const auto& lines = Text().lines();
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines.front()->blocks.size(), 1u);
        EXPECT_EQ(lines.back()->blocks.size(), 1u);
        if (c.lines == 3) {
            EXPECT_TRUE(lines[1]->blocks.empty());
        }
    }
}

TEST_F(MessageTags, RubyMakesOneBlockAndNestedOrLoneTagsAreErrors)
{
    struct Case {
        const char* script;
        size_t blocks;
        size_t rubyChars;  // of the first block
        const char* error;
    };
    const Case cases[] = {
        {"[ruby text=かんじ]漢字[/ruby]\n", 1, 3, nullptr},
        // The second ruby is refused and the first ruby text stays.
        {"[ruby text=かんじ][ruby text=ふ]漢字[/ruby]\n", 1, 3, "main.iet(2): [ruby text=\"ふ\"] rubyタグは二重にできません。"},
        {"12[/ruby]\n", 2, 0, "main.iet(2): [/ruby] 対になるrubyタグが見つかりません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        CEngineHarness& game = Game(std::string(kPreamble) + c.script);
        game.Frame();
        const auto& lines = Text().lines();
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0]->blocks.size(), c.blocks);
        EXPECT_EQ(lines[0]->blocks[0]->rubyChars.size(), c.rubyChars);
        if (c.rubyChars) {
            EXPECT_EQ(lines[0]->blocks[0]->chars.size(), 2u);
        }
        EXPECT_FALSE(game.engine().MessageLayers().Tables().rubyMode);
        if (c.error) {
            ASSERT_EQ(game.Log().size(), 1u);
            EXPECT_EQ(game.Log()[0], c.error);
        } else {
            EXPECT_TRUE(game.Log().empty()) << game.Log().front();
        }
    }
}

TEST_F(MessageTags, APrintLongerThanThePageWaitsAndGoesOnOnANewPage)
{
    CEngineHarness& game = Game(std::string(kPreamble) + "0123456789\n[var name=f.after data=1]\n");
    game.Frame();
    // Four characters a line, two lines a page.
    EXPECT_EQ(Text().charCount(), 8);
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
    EXPECT_EQ(game.Int("s.overflowed"), 1);
    EXPECT_EQ(Logged("メッセージレイヤーがあふれました。(89)").size(), 1u);
    // The page's record holds only what was shown.
    ASSERT_FALSE(Tables("").recordedTags.empty());
    EXPECT_EQ(Tables("").recordedTags.back().name, "print");
    EXPECT_EQ(Tables("").recordedTags.back().Get("data"), "01234567");
    EXPECT_EQ(game.Var("f.after"), "");

    Click();
    EXPECT_TRUE(game.Ended());
    EXPECT_EQ(game.Int("f.after"), 1);
    EXPECT_EQ(Text().charCount(), 2);
    ASSERT_EQ(Text().lines().size(), 1u);
    EXPECT_EQ(Text().lines()[0]->blocks.size(), 2u);
    ASSERT_FALSE(Tables("").recordedTags.empty());
    EXPECT_EQ(Tables("").recordedTags.back().Get("data"), "89");
}

TEST_F(MessageTags, AUnitWiderThanALineIsDroppedWithTheRestOfItsText)
{
    struct Case {
        const char* script;
        int32_t charCount;
        const char* warning;
    };
    // A word of letters is one unit: eight letters are 80 pixels on a line of 45.
    const Case cases[] = {
        {"[print data=12ABCDEFGH34]", 2, "[print data=\"12ABCDEFGH34\"] このシナリオブロックは単体で一行に収まらないため無視されます。(ABCDEFGH34)"},
        {"[ruby text=x][print data=ABCDEFGH][/ruby]", 0, "[/ruby] このシナリオブロックは単体で一行に収まらないため無視されます。(ABCDEFGH)"},
        {"[print data=ABCD]", 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        CEngineHarness& game = Game(std::string(kPreamble) + c.script + "[print data=5]\n");
        game.Frame();
        EXPECT_TRUE(game.Ended());
        EXPECT_FALSE(game.engine().MessageLayers().Tables().rubyMode);
        // The text after the dropped unit's block goes on.
        EXPECT_EQ(Text().charCount(), c.charCount + 1);
        if (c.warning) {
            ASSERT_EQ(game.Log().size(), 1u);
            EXPECT_EQ(game.Log()[0], std::string("main.iet(2): ") + c.warning);
        } else {
            EXPECT_TRUE(game.Log().empty()) << game.Log().front();
        }
        EXPECT_EQ(game.Var("s.overflowed"), "");
    }
}

TEST_F(MessageTags, ARubyThatOverflowsGoesWholeOntoTheNextPage)
{
    CEngineHarness& game = Game(std::string(kPreamble) + "012345[ruby text=かんじ]6789[/ruby]\n");
    game.Frame();
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
    EXPECT_EQ(Text().charCount(), 6);
    EXPECT_EQ(game.Int("s.overflowed"), 1);
    EXPECT_EQ(Logged("メッセージレイヤーがあふれました。(6789)").size(), 1u);
    EXPECT_TRUE(game.engine().MessageLayers().Tables().rubyMode);

    Click();
    EXPECT_TRUE(game.Ended());
    EXPECT_FALSE(game.engine().MessageLayers().Tables().rubyMode);
    ASSERT_EQ(Text().lines().size(), 1u);
    const auto& blocks = Text().lines()[0]->blocks;
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0]->chars.size(), 4u);
    EXPECT_EQ(blocks[0]->rubyChars.size(), 3u);
}

TEST_F(MessageTags, TheRecordsOfPagesSplitByAnOverflowingRubyRebuildThem)
{
    CEngineHarness& game = Game(std::string(kFace) + "\n[chgmsg id=m stack=0]012345[ruby text=かんじ]6789[/ruby]\n");
    auto names = [&] {
        std::vector<std::string> list;
        for (const CScriptBlock& tag : Tables("m").recordedTags) list.push_back(tag.name);
        return list;
    };
    game.Frame();
    ASSERT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
    // The first page shows no ruby, so run again its record must not open one.
    std::vector<std::string> first = names();
    EXPECT_EQ(std::find(first.begin(), first.end(), "ruby"), first.end()) << ::testing::PrintToString(first);

    Click();
    ASSERT_TRUE(game.Ended());
    // The new page's record must hold the ruby and its base before the /ruby.
    const std::vector<std::string> expected = {"ruby", "print", "/ruby"};
    EXPECT_EQ(names(), expected);
}

// ---- character tweens ---------------------------------------------------------------------

TEST_F(MessageTags, InTweensFadeCharactersInOneAfterAnotherOnTheClock)
{
    CEngineHarness& game = Game(std::string(kPreamble) +
                                "[scetween mode=add type=in param=alpha diff=-255 time=300 delay=30 ease=none]\n"
                                "12@[var name=f.after data=1]\n");
    game.Frame();
    ASSERT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
    // A tween's clock starts at its first update, the frame after the wait.
    game.Frame();
    const uint32_t start = game.Time();
    const auto& blocks = Text().lines().at(0)->blocks;
    ASSERT_EQ(blocks.size(), 2u);
    IDisplayObject& first = *blocks[0]->chars.at(0);
    IDisplayObject& second = *blocks[1]->chars.at(0);
    EXPECT_NEAR(first.getAlpha(), 0.0f, 0.01f);
    EXPECT_NEAR(second.getAlpha(), 0.0f, 0.01f);

    game.Frame(start + 150);
    // Linear: half way for the first, 120 of 300 ms for the second.
    EXPECT_NEAR(first.getAlpha(), 0.5f, 0.01f);
    EXPECT_NEAR(second.getAlpha(), 0.4f, 0.01f);
    game.Frame(start + 310);
    EXPECT_NEAR(first.getAlpha(), 1.0f, 0.001f);
    EXPECT_NEAR(second.getAlpha(), 0.9333f, 0.01f);
    game.Frame(start + 340);
    EXPECT_NEAR(second.getAlpha(), 1.0f, 0.001f);
    EXPECT_EQ(game.Var("f.after"), "");
}

TEST_F(MessageTags, WhileSkippingTextShowsAtOnce)
{
    CEngineHarness& game = Game(std::string(kPreamble) +
                                "[scetween mode=add type=in param=alpha diff=-255 time=300]\n"
                                "[skip unread=1][exec command=skip]\n"
                                "12@[var name=f.after data=1]\n");
    game.Frame();
    EXPECT_EQ(game.Int("f.after"), 1);
    for (const auto& block : Text().lines().at(0)->blocks)
        EXPECT_FLOAT_EQ(block->chars.at(0)->getAlpha(), 1.0f);
}

TEST_F(MessageTags, AClickDuringTheFadeCompletesTheTextAndTheNextOneMovesOn)
{
    CEngineHarness& game = Game(std::string(kPreamble) +
                                "[scetween mode=add type=in param=alpha diff=-255 time=300 delay=30]\n"
                                "12@[var name=f.after data=1]@\n");
    game.Frame();
    game.Frame();
    Click();
    EXPECT_EQ(game.Int("s.clickskip"), 1);
    EXPECT_EQ(game.Var("f.after"), "");
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
    for (const auto& block : Text().lines().at(0)->blocks)
        EXPECT_FLOAT_EQ(block->chars.at(0)->getAlpha(), 1.0f);
    Click();
    EXPECT_EQ(game.Int("f.after"), 1);
}

TEST_F(MessageTags, ScetweenOutsideItsListsAddsNothingOrADefinitionThatAnimatesNothing)
{
    CEngineHarness& game = Game(std::string(kPreamble) +
                                "[scetween mode=add type=sideways param=alpha diff=-255 time=300]\n"
                                "[scetween mode=add type=in param=colour diff=-255 time=300]\n"
                                "[scetween mode=add type=out param=entireleft diff=5 time=300 msec=100]\n"
                                "[scetween mode=add type=show param=xscale diff=50 msec=100]\n"
                                "[scetween mode=bogus type=hide param=alpha]\n"
                                "12@[var name=f.after data=1]\n");
    game.Frame();
    const auto& tweens = Tables("").tweens;
    ASSERT_EQ(tweens[CMessageTables::kIn].size(), 1u);
    EXPECT_EQ(tweens[CMessageTables::kIn][0].target, CTextLayer::CTweenInfo::kNothing);
    EXPECT_FALSE(tweens[CMessageTables::kIn][0].out);
    ASSERT_EQ(tweens[CMessageTables::kOut].size(), 1u);
    EXPECT_EQ(tweens[CMessageTables::kOut][0].target, CTextLayer::CTweenInfo::kX);
    EXPECT_TRUE(tweens[CMessageTables::kOut][0].entire);
    EXPECT_TRUE(tweens[CMessageTables::kOut][0].out);
    // time wins over msec; msec stands in when time is absent.
    EXPECT_EQ(tweens[CMessageTables::kOut][0].time, 300);
    ASSERT_EQ(tweens[CMessageTables::kShow].size(), 1u);
    EXPECT_FLOAT_EQ(tweens[CMessageTables::kShow][0].diff, 0.5f);
    EXPECT_EQ(tweens[CMessageTables::kShow][0].time, 100);
    EXPECT_TRUE(tweens[CMessageTables::kHide].empty());
    // Nothing fades, but the effect takes its 300 ms: a click during it
    // completes the text first, and the next one moves on.
    EXPECT_FLOAT_EQ(Text().lines().at(0)->blocks.at(0)->chars.at(0)->getAlpha(), 1.0f);
    Click();
    EXPECT_EQ(game.Var("f.after"), "");
    EXPECT_EQ(game.Int("s.clickskip"), 1);
    EXPECT_FLOAT_EQ(Text().lines().at(0)->blocks.at(0)->chars.at(0)->getAlpha(), 1.0f);
    Click();
    EXPECT_EQ(game.Int("f.after"), 1);
}

TEST_F(MessageTags, WaitingForTextEffectsWaitsForAnEffectOfNoProperty)
{
    CEngineHarness& game = Game(std::string(kPreamble) +
                                "[scetween mode=add type=in param=colour time=300 delay=30]\n"
                                "12[wait scenario=2][var name=f.after data=1]\n");
    game.Frame();
    const uint32_t start = game.Time();
    // Two characters: the effects end 330 ms after the first update.
    game.Frame(start + 200);
    EXPECT_EQ(game.Var("f.after"), "");
    for (uint32_t t = start + 220; t <= start + 600 && game.Var("f.after").empty(); t += 20) game.Frame(t);
    EXPECT_EQ(game.Int("f.after"), 1);
    EXPECT_GE(game.Time(), start + 330);
}

TEST_F(MessageTags, ScetweenInitEmptiesOnlyTheNamedList)
{
    CEngineHarness& game = Game(std::string(kPreamble) +
                                "[scetween mode=add type=in param=alpha diff=-255 time=300]\n"
                                "[scetween mode=add type=out param=alpha diff=-255 time=300]\n"
                                "[scetween mode=init type=in]\n");
    game.Frame();
    EXPECT_TRUE(Tables("").tweens[CMessageTables::kIn].empty());
    EXPECT_EQ(Tables("").tweens[CMessageTables::kOut].size(), 1u);
}

TEST_F(MessageTags, SceinRunsTheShowListOnAllTheText)
{
    CEngineHarness& game = Game(std::string(kPreamble) +
                                "[scetween mode=add type=show param=alpha diff=-255 time=100 ease=none]\n"
                                "12@[scein]@\n");
    game.Frame();
    IDisplayObject& first = *Text().lines().at(0)->blocks.at(0)->chars.at(0);
    // No in list: the text is there at once.
    EXPECT_FLOAT_EQ(first.getAlpha(), 1.0f);
    Click();
    EXPECT_NEAR(first.getAlpha(), 0.0f, 0.001f);
    game.Frame();
    game.Frame(game.Time() + 50);
    EXPECT_NEAR(first.getAlpha(), 0.5f, 0.01f);
    ASSERT_FALSE(Tables("").recordedTags.empty());
    EXPECT_EQ(Tables("").recordedTags.back().name, "scein");
}

// ---- message layers -----------------------------------------------------------------------

TEST_F(MessageTags, ChgmsgStacksLayerNamesAndAnUnpairedEndNotesTheCurrentOne)
{
    CEngineHarness& game = Game(std::string(kFace) +
                                "\n[chgmsg id=a stack=0]\n"
                                "[chgmsg id=b]\n"
                                "[chgmsg id=c]\n"
                                "[/chgmsg][var name=f.one data=$s.current_message_layer]\n"
                                "[/chgmsg][var name=f.two data=$s.current_message_layer]\n"
                                "[/chgmsg]\n",
                                "3");
    game.Frame();
    EXPECT_EQ(game.Var("f.one"), "b");
    EXPECT_EQ(game.Var("f.two"), "a");
    EXPECT_EQ(game.Var("s.current_message_layer"), "a");
    EXPECT_EQ(game.engine().MessageLayers().CurrentName(), "a");
    EXPECT_TRUE(game.engine().MessageLayers().SelectionStack().empty());
    const std::vector<std::string> expected = {
        "main.iet(2): [chgmsg id=\"a\" stack=\"0\"] メッセージレイヤーが a に変更されました。",
        "main.iet(3): [chgmsg id=\"b\"] メッセージレイヤーが b に変更されました。",
        "main.iet(4): [chgmsg id=\"c\"] メッセージレイヤーが c に変更されました。",
        "main.iet(5): [/chgmsg] メッセージレイヤーが b に変更されました。",
        "main.iet(6): [/chgmsg] メッセージレイヤーが a に変更されました。",
        "main.iet(7): [/chgmsg] 対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは a です。",
    };
    EXPECT_EQ(Logged("メッセージレイヤー"), expected);
    // A new layer starts with the default set and a stack holding it.
    for (const char* name : {"a", "b", "c"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Tables(name).fontStack);
        EXPECT_EQ(Tables(name).fontStack->size(), 1u);
        ASSERT_NE(game.engine().MessageLayers().Find(name), nullptr);
        EXPECT_EQ(game.engine().MessageLayers().Find(name)->property().face, "fx");
    }
}

TEST_F(MessageTags, ChgmsgWithoutAnIdPicksADecimalName)
{
    CEngineHarness& game = Game("[chgmsg]\n");
    game.Frame();
    const std::string name = game.Var("s.current_message_layer");
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) << name;
    EXPECT_NE(MessageObject(name), nullptr);
    ASSERT_EQ(game.engine().MessageLayers().SelectionStack().size(), 1u);
    EXPECT_EQ(game.engine().MessageLayers().SelectionStack()[0], "");
}

TEST_F(MessageTags, ALayeredMessageLayerIsReachedByItsPlainName)
{
    CEngineHarness& game = Game("[chgmsg id=msg layered=1]\n"
                                "[lyprop id=msg left=5]\n"
                                "@\n"
                                "[chgmsg id=msg layered=0]\n"
                                "[lyprop id=msg left=6]\n");
    game.Frame();
    EXPECT_TRUE(Stage().FindMessageLayer("msg")->layered);
    EXPECT_NE(Stage().Root()->findQuorvelLayer("msg"), nullptr);
    EXPECT_TRUE(Logged("指定されたレイヤーが見つかりません。").empty());
    Click();
    EXPECT_FALSE(Stage().FindMessageLayer("msg")->layered);
    EXPECT_EQ(Stage().Root()->findQuorvelLayer("msg"), nullptr);
    EXPECT_EQ(Logged("指定されたレイヤーが見つかりません。").size(), 1u);
}

TEST_F(MessageTags, HideReplacesTheWindowSetAndRolesHideAndShowTheMessageLayers)
{
    CEngineHarness& game = Game("[lyc id=bg width=4 height=4 color=FF0000]\n"
                                "[lyc id=face width=4 height=4 color=00FF00]\n"
                                "[lyc id=other width=4 height=4 color=0000FF]\n"
                                "[hide window=other]\n"
                                "[hide window=bg,face]\n"
                                "[hide]\n"
                                "@\n");
    game.Frame();
    EXPECT_EQ(game.engine().MessageLayers().Tables().hideSet, (std::set<std::string>{"bg", "face"}));
    auto layer = [&](const char* path) { return Stage().Root()->findQuorvelLayer(path); };
    ASSERT_TRUE(layer("bg") && layer("face") && layer("other"));

    game.Trigger(3);
    game.Frame();
    ASSERT_EQ(game.engine().Runner().Status(), CCaret::STATUS_HIDDEN);
    EXPECT_TRUE(Stage().MessageLayersHidden());
    EXPECT_FALSE(layer("bg")->isVisible());
    EXPECT_FALSE(layer("face")->isVisible());
    EXPECT_TRUE(layer("other")->isVisible());

    game.Trigger(4);
    game.Frame();
    EXPECT_FALSE(Stage().MessageLayersHidden());
    EXPECT_TRUE(layer("bg")->isVisible());
    EXPECT_TRUE(layer("face")->isVisible());
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
}

TEST_F(MessageTags, HideWithAllowZeroKeepsTheWindowUp)
{
    CEngineHarness& game = Game("[hide allow=0]\n@\n");
    game.Frame();
    game.Trigger(3);
    game.Frame();
    EXPECT_FALSE(Stage().MessageLayersHidden());
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
}

// ---- the click-wait glyph -----------------------------------------------------------------

TEST_F(MessageTags, TheClickGlyphShowsAtAWaitAndGoesWhenTheScriptMovesOn)
{
    CEngineHarness& game = Game(std::string(kPreamble) +
                                "1@\n"
                                "[glyph layer=dot left=3 top=4]\n"
                                "2@\n"
                                "[var name=f.after data=1]\n");
    game.Frame();
    // No glyph before the first glyph tag.
    EXPECT_EQ(TreeGlyph(), nullptr);
    EXPECT_EQ(game.engine().MessageLayers().Tables().glyph.object, nullptr);
    Click();
    const std::shared_ptr<IDisplayObject> glyph = TreeGlyph();
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph, game.engine().MessageLayers().Tables().glyph.object);
    EXPECT_EQ(glyph->getX(), 3.0f);
    EXPECT_EQ(glyph->getY(), 4.0f);
    EXPECT_TRUE(glyph->isVisible());
    // It hides with the message window.
    game.engine().Modes().SetHideAllowed(true);
    game.Trigger(3);
    game.Frame();
    EXPECT_FALSE(glyph->isVisible());
    game.Trigger(4);
    game.Frame();
    EXPECT_TRUE(glyph->isVisible());
    Click();
    EXPECT_EQ(game.Int("f.after"), 1);
    EXPECT_EQ(TreeGlyph(), nullptr);
    EXPECT_EQ(game.engine().MessageLayers().Tables().glyph.object, nullptr);
}

// A key handler called from a stop runs its own blocks, which take the
// glyph away; back at the stop the glyph shows again.
TEST_F(MessageTags, TheGlyphComesBackWhenAHandlerCalledFromAStopReturns)
{
    CEngineHarness& game = Game(std::string(kPreamble) +
                                "[glyph layer=dot left=3 top=4]\n"
                                "[setonpush key=90 call=1 label=key]\n"
                                "1[stop]\n"
                                "*key\n"
                                "[var name=f.pressed data=1]\n"
                                "[return]\n");
    game.Frame();
    ASSERT_EQ(game.engine().Runner().Status(), CCaret::STATUS_STOPPED);
    ASSERT_NE(game.engine().MessageLayers().Tables().glyph.object, nullptr);
    game.engine().SimulatedInput()->PressKey(90);
    game.Frame();
    EXPECT_EQ(game.Int("f.pressed"), 1);
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_STOPPED);
    EXPECT_NE(game.engine().MessageLayers().Tables().glyph.object, nullptr);
    EXPECT_NE(TreeGlyph(), nullptr);
}

TEST_F(MessageTags, BeforeANewPageThePageGlyphShows)
{
    struct Case {
        const char* glyph;
        bool shown;
        float left;
    };
    const Case cases[] = {
        {"[glyph layer=dot left=3 top=4 rplayer=dot rpleft=7 rptop=8]", true, 7},
        // Without rplayer the page glyph copies the click glyph.
        {"[glyph layer=dot left=3 top=4]", true, 3},
        {"[glyph rplayer=dot rpleft=7]", true, 7},
        {"[glyph layer=dot rplayer=]", false, 0},
        // An image that does not load shows nothing.
        {"[glyph layer=missing]", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glyph);
        CEngineHarness& game = Game(std::string(kPreamble) + c.glyph + "\n1@\n[rp]\n");
        game.Frame();
        ASSERT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CLICK_WAIT);
        const std::shared_ptr<IDisplayObject> glyph = TreeGlyph();
        ASSERT_EQ(glyph != nullptr, c.shown);
        if (c.shown) {
            EXPECT_EQ(glyph->getX(), c.left);
        }
    }
}

TEST_F(MessageTags, AHomingGlyphIsAttachedToTheText)
{
    CEngineHarness& game = Game(std::string(kPreamble) + "[glyph layer=dot homing=1]\n12@\n3\n");
    game.Frame();
    EXPECT_EQ(TreeGlyph(), nullptr);
    const CMessageTables::CShownGlyph& shown = game.engine().MessageLayers().Tables().glyph;
    ASSERT_NE(shown.object, nullptr);
    EXPECT_TRUE(shown.attached);
    const auto& line = *Text().lines().at(0);
    const bool attached = line.attached == shown.object ||
                          std::any_of(line.blocks.begin(), line.blocks.end(),
                                      [&](const auto& block) { return block->attached == shown.object; });
    EXPECT_TRUE(attached);
    Click();
    EXPECT_EQ(game.engine().MessageLayers().Tables().glyph.object, nullptr);
    for (const auto& block : Text().lines().at(0)->blocks) EXPECT_EQ(block->attached, nullptr);
}

// ---- the page's record --------------------------------------------------------------------

TEST_F(MessageTags, MessageTagsListThePageAndANewPageStartsWithTheLineRules)
{
    CEngineHarness& game = Game(std::string(kFace) +
                                "\n[chgmsg id=m stack=0]\n"
                                "[prohibit head=、。]\n"
                                "[indent pair=「」]\n"
                                "12\n"
                                "[var name=f.w system=get_message_layer_width]\n"
                                "[var name=f.h system=get_message_layer_height]\n"
                                "[rt]\n"
                                "[font size=10 color=0xFF]\n"
                                "[var name=f.t system=get_message_tags id=m]\n"
                                "[rp]\n"
                                "[var name=f.u system=get_message_tags id=m]\n"
                                "[var name=f.a system=get_message_tags id=m allfont=1]\n"
                                "[var name=f.none system=get_message_tags id=absent]\n"
                                "[var name=f.noid system=get_message_tags]\n");
    game.Frame();
    EXPECT_EQ(game.Var("f.w"), "20");
    EXPECT_EQ(game.Var("f.h"), "18");

    ASSERT_EQ(game.Int("f.t.size"), 5);
    EXPECT_EQ(game.Var("f.t.0"), "prohibit,head,、。");
    EXPECT_EQ(game.Var("f.t.1"), "indent,pair,「」");
    EXPECT_EQ(game.Var("f.t.2"), "print,data,12");
    EXPECT_EQ(game.Var("f.t.3"), "rt");
    EXPECT_EQ(game.Var("f.t.4"), "font,color,0xFF,size,10");

    ASSERT_EQ(game.Int("f.u.size"), 2);
    EXPECT_EQ(game.Var("f.u.0"), "prohibit,head,、。");
    EXPECT_EQ(game.Var("f.u.1"), "indent,pair,「」");

    // allfont: the font stack the page began with comes first.
    ASSERT_EQ(game.Int("f.a.size"), 4);
    EXPECT_EQ(game.Var("f.a.0").rfind("font,left,0,top,0,width,45,height,40,entirealpha,255,", 0), 0u)
        << game.Var("f.a.0");
    EXPECT_NE(game.Var("f.a.0").find(",size,10,"), std::string::npos) << game.Var("f.a.0");
    EXPECT_NE(game.Var("f.a.0").find(",color,0xFFFFFF,"), std::string::npos) << game.Var("f.a.0");
    EXPECT_NE(game.Var("f.a.1").find(",color,0xFF,"), std::string::npos) << game.Var("f.a.1");
    EXPECT_EQ(game.Var("f.a.2"), "prohibit,head,、。");
    EXPECT_EQ(game.Var("f.a.3"), "indent,pair,「」");

    for (const char* name : {"f.none.size", "f.noid.size"})
        EXPECT_FALSE(game.engine().Variables().find(name)) << name;
}

TEST_F(MessageTags, RecordedTagTextEscapesCommasAndBackslashes)
{
    CEngineHarness& game = Game(std::string(kFace) +
                                "\n[chgmsg id=m stack=0]\n"
                                "[print data=\"A,B\\\\C\"]\n"
                                "[var name=f.t system=get_message_tags id=m]\n");
    game.Frame();
    ASSERT_EQ(game.Int("f.t.size"), 1);
    EXPECT_EQ(game.Var("f.t.0"), "print,data,A\\,B\\\\C");
}

TEST_F(MessageTags, LineRulesGivenOnAPageAreRecordedAgainAfterTheNextOne)
{
    CEngineHarness& game = Game(std::string(kFace) +
                                "\n[chgmsg id=m stack=0]\n"
                                "[prohibit head=、]\n"
                                "[rp]\n"
                                "[prohibit head=。]\n"
                                "1\n"
                                "[rp]\n"
                                "[var name=f.t system=get_message_tags id=m]\n");
    game.Frame();
    // The latest prohibit is the one in force.
    ASSERT_EQ(game.Int("f.t.size"), 1);
    EXPECT_EQ(game.Var("f.t.0"), "prohibit,head,。");
    EXPECT_EQ(Text().headProhibited(), (std::set<std::string>{"。"}));
}

// ---- layer tags on message layers ----------------------------------------------------------

TEST_F(MessageTags, LayerTagsReachAMessageLayerThroughItsTildeName)
{
    CEngineHarness& game = Game("[chgmsg id=msg]\n"
                                "[lyprop id=~msg left=100 alpha=128]\n"
                                "[lytween id=~msg param=top from=0 to=50 time=100]\n"
                                "[lyprop id=~nothere left=1]\n"
                                "@\n");
    game.Frame();
    IDisplayObject* object = MessageObject("msg");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getX(), 100.0f);
    EXPECT_NEAR(object->getAlpha(), 128.0f / 255.0f, 0.001f);
    EXPECT_FALSE(Stage().FindMessageLayer("msg")->tweens.empty());
    game.Frame();
    const uint32_t start = game.Time();
    game.Frame(start + 50);
    EXPECT_NEAR(object->getY(), 25.0f, 1.0f);
    game.Frame(start + 100);
    EXPECT_EQ(object->getY(), 50.0f);
    // The default layer is not touched.
    EXPECT_EQ(MessageObject("")->getX(), 0.0f);
    const std::vector<std::string> errors = Logged("指定されたレイヤーが見つかりません。");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("main.iet(4): [lyprop id=\"~nothere\" left=\"1\"]", 0), 0u) << errors[0];
}

}  // namespace
}  // namespace quorvel::test
