// The backlog in running games: pages recorded by rp (and not while
// writebacklog keeps them out), the var queries, annotations, the page view
// opened with role 5 and stepped and closed with roles 6, 7 and 8 and its
// event blocks, backloglayer's settings and queries, the pages surviving a
// reset, and a slot saved with its backlog and loaded.
#include <gtest/gtest.h>

#include "app/rft_text_game.h"
#include "app/save_data.h"
#include "layer/quorvel_layer.h"
#include "layer/stage.h"
#include "sound/sound_system.h"
#include "support/wave_file.h"
#include "vars/quorvel_variables.h"
#include "input/quorvel_key_config.h"
#include "support/test_support.h"
#include "text/backlog.h"
#include "text/glyph_fixtures.h"
#include "text/linkable_text_layer.h"
#include "text/rendered_font.h"

namespace quorvel::test {
namespace {

class BacklogTags : public RftTextGame {
protected:
    // The role's frame, then one more: an event block the role set off
    // runs as a subroutine from the next frame.
    void Press(int role)
    {
        // The role acts in the first frame, and an event block it set off runs in the second.
        m_game->Trigger(role);
        m_game->Frame();
        m_game->Frame();
    }
    CBackLog& Backlog() { return m_game->engine().Backlog(); }
    int32_t Status() { return m_game->engine().Runner().Status(); }
    int32_t BacklogChars()
    {
        auto layer = m_game->engine().MessageLayers().Find("backlog");
        // -1 when there is no message layer named "backlog", which tells it apart from an empty
        // page.
        return layer ? layer->charCount() : -1;
    }

};

TEST_F(BacklogTags, RpRecordsPagesThatTheVarFunctionsShow)
{
    CEngineHarness& game = Game("1[rp]\n"
                                "[font color=FF0000]22[rt]3[/font][rp]\n"
                                "[font color=00FF00][rt][/font][rp]\n"
                                "[var name=s.backlog.annotation data=NOTE]4[rp]\n"
                                "[var name=t.size system=get_backlog_size]\n"
                                "[var name=t.tags system=get_backlog_tags page=1]\n"
                                "[var name=t.fonts system=get_backlog_tags page=1 allfont=1]\n"
                                "[var name=t.none system=get_backlog_tags page=3]\n"
                                "[backloglayer page=2 get_page_annotation=t.note]\n"
                                "[backloglayer page=9 get_page_annotation=t.far]\n"
                                "[stop]\n");
    // Pages "1", "22 3" and "4" are kept; the page with a font and rt only is dropped.
    EXPECT_EQ(game.Int("t.size"), 3) << "the page of fonts and lines only is not kept";
    // Page 1 is five tags: font, print 22, rt, print 3 and /font.
    EXPECT_EQ(game.Int("t.tags.size"), 5);
    // A tag is given as its name, then each attribute name and value, joined by commas.
    EXPECT_EQ(game.Var("t.tags.0"), "font,color,FF0000");
    EXPECT_EQ(game.Var("t.tags.1"), "print,data,22");
    EXPECT_EQ(game.Var("t.tags.4"), "/font");
    // allfont adds the font the page began in, making six.
    EXPECT_EQ(game.Int("t.fonts.size"), 6) << "the font the page began in comes first";
    EXPECT_EQ(game.Var("t.fonts.0").rfind("font,", 0), 0u);
    // Page 3 does not exist, so no size variable is made and it reads as the empty string.
    EXPECT_EQ(game.Var("t.none.size"), "");
    // The annotation set before "4" belongs to page 2, the page it was set on.
    EXPECT_EQ(game.Var("t.note"), "NOTE");
    // A page beyond the backlog gives the empty string.
    EXPECT_EQ(game.Var("t.far"), "");
    // The annotation is kept as an attribute of the page's first tag.
    EXPECT_EQ(Backlog().pageTags(2).at(0).Get("annotation"), "NOTE");
}

TEST_F(BacklogTags, WritebacklogStopsRecordingAndRpBacklogStillRecords)
{
    CEngineHarness& game = Game("1[rp]\n"
                                "[writebacklog]2[rp]\n"
                                "3[rp backlog=1]\n"
                                "[writebacklog mode=1]4[rp backlog=0]\n"
                                "5[rp]\n"
                                "[backloglayer write=0]6[rp]\n"
                                "[backloglayer get_page_size=t.size]\n"
                                "[stop]\n");
    // 1, 3 and 5 are recorded: writebacklog switches recording off for 2, rp backlog=1 still
    // records 3, rp backlog=0 keeps 4 out and write=0 keeps 6 out.
    EXPECT_EQ(game.Int("t.size"), 3);
    ASSERT_EQ(Backlog().pageCount(), 3u);
    EXPECT_EQ(Backlog().pageTags(1).back().Get("data"), "3");
    EXPECT_EQ(Backlog().pageTags(2).back().Get("data"), "5");
}

TEST_F(BacklogTags, RolesOpenStepAndCloseThePageView)
{
    // The handlers run as subroutines that come back to the backlog state.
    CEngineHarness& game = Game("[setonbacklogin handler=var name=f.in data=1]\n"
                                "[setonbacklogout handler=var name=f.out data=1]\n"
                                "1[rp]22[rp]333[rp]\n"
                                "*wait\n"
                                "[@]\n"
                                "[jump label=wait]\n");
    // The script waits at [@] inside the wait loop.
    ASSERT_EQ(Status(), CCaret::STATUS_CLICK_WAIT);
    Press(roles::kOpenBacklog);
    // The open role does nothing while the backlog is not allowed.
    EXPECT_EQ(Status(), CCaret::STATUS_CLICK_WAIT) << "not allowed yet";

    game.engine().Modes().SetBacklogAllowed(true);
    Press(roles::kOpenBacklog);
    ASSERT_EQ(Status(), CCaret::STATUS_BACKLOG);
    EXPECT_EQ(game.Int("f.in"), 1);
    // Three characters are those of "333", the newest page.
    EXPECT_EQ(BacklogChars(), 3) << "the newest page";
    // One step back shows "22".
    Press(roles::kBacklogBack);
    EXPECT_EQ(BacklogChars(), 2);
    Press(roles::kBacklogBack);
    Press(roles::kBacklogBack);
    // Three steps back from page 2 would pass page 0; the view stays on the oldest.
    EXPECT_EQ(Backlog().firstShown(), 0) << "the oldest page stays";
    // Closing returns to the click wait and runs the out handler.
    Press(roles::kCloseBacklog);
    EXPECT_EQ(Status(), CCaret::STATUS_CLICK_WAIT);
    EXPECT_EQ(game.Int("f.out"), 1);
    EXPECT_FALSE(Backlog().pageViewOpen());

    // Forward past the newest page closes the view too.
    Press(roles::kOpenBacklog);
    ASSERT_EQ(Status(), CCaret::STATUS_BACKLOG);
    // f.out is reset so that the next check proves the forward close ran the handler again.
    game.engine().Variables().setInt("f.out", 0);
    Press(roles::kBacklogForward);
    EXPECT_EQ(Status(), CCaret::STATUS_CLICK_WAIT);
    EXPECT_EQ(game.Int("f.out"), 1);
}

TEST_F(BacklogTags, AnEmptyBacklogDoesNotOpen)
{
    CEngineHarness& game = Game("[backlog allow=1][setonbacklogin handler=var name=f.in data=1]\n"
                                "*wait\n[@]\n[jump label=wait]\n");
    Press(roles::kOpenBacklog);
    EXPECT_EQ(Status(), CCaret::STATUS_CLICK_WAIT);
    // No page means the view never opened and the in handler never ran, so f.in is unset.
    EXPECT_EQ(game.Var("f.in"), "");
}

TEST_F(BacklogTags, BacklogTagSettingsAndClear)
{
    CEngineHarness& game = Game("1[rp]2[rp]\n"
                                "[backlog allow=1 messagelayer=log includefont=0 hide=bg,face layer=card]\n"
                                "[stop]\n");
    CQuorvel& engine = game.engine();
    EXPECT_TRUE(engine.Modes().BacklogAllowed());
    const CBackLogSettings& settings = engine.BacklogSettings();
    EXPECT_EQ(settings.layerName, "log");
    EXPECT_FALSE(settings.includeFont);
    EXPECT_EQ(settings.hideSet, (std::set<std::string>{"bg", "face"}));
    // messagelayer=log makes the named message layer.
    EXPECT_NE(engine.MessageLayers().Find("log"), nullptr) << "made as chgmsg makes it";
    // The current message layer stays the unnamed one.
    EXPECT_EQ(engine.MessageLayers().CurrentName(), "") << "the current layer stays current";
    EXPECT_EQ(Backlog().pageCount(), 2u);
}

TEST_F(BacklogTags, PagesSurviveAResetAndTheSettingsDoNot)
{
    // The s. variable survives the reset, so the second run skips the if and reaches [stop].
    CEngineHarness& game = Game("[var name=s.started data=$s.started+1]\n"
                                "[if estimate=$s.started==1]\n"
                                "[backlog allow=1][writebacklog]\n"
                                "[backloglayer includefont=1 write=1]1[rp]\n"
                                "[writebacklog]\n"
                                "[reset]\n"
                                "[/if]\n"
                                "[stop]\n");
    // The frame runs the script again after the reset.
    game.Frame();
    EXPECT_EQ(game.Int("s.started"), 2);
    // The page recorded before the reset is still there.
    EXPECT_EQ(Backlog().pageCount(), 1u);
    EXPECT_FALSE(game.engine().Modes().BacklogAllowed());
    EXPECT_TRUE(game.engine().BacklogSettings().write);
}

TEST_F(BacklogTags, ASlotSavedWithItsBacklogLoadsIt)
{
    // First pass: two pages and a tween are saved, then cleared, a third page added and the slot
    // loaded; after the load s.loaded is 1, so the if is skipped.
    CEngineHarness& game = Game("[backlog allow=1 hide=bg]\n"
                                "[scetween mode=add type=backlog_up_in param=alpha diff=-255 time=300]\n"
                                "1[rp]22[rp]\n"
                                "[save file=slot1.dat]\n"
                                "[var name=f.saved data=1]\n"
                                "[if estimate=$s.loaded!=1]\n"
                                "[backlog allow=0 clear=1]333[rp]\n"
                                "[var name=s.loaded data=1]\n"
                                "[load file=slot1.dat]\n"
                                "[/if]\n"
                                "[stop]\n");
    game.Frame();
    EXPECT_EQ(game.Int("s.loaded"), 1);
    // Two pages show that the clear and page "333" were undone by the load.
    ASSERT_EQ(Backlog().pageCount(), 2u);
    EXPECT_EQ(Backlog().pageTags(1).back().Get("data"), "22");
    // The tween added by scetween comes back with the slot.
    EXPECT_EQ(Backlog().tweens(CBackLog::kUpIn).size(), 1u);
    EXPECT_TRUE(game.engine().Modes().BacklogAllowed());
    EXPECT_EQ(game.engine().BacklogSettings().hideSet, std::set<std::string>{"bg"});
}


// The hide set fades out over a second while the page view is open and
// the companion layer of the current message layer fades in; closing turns
// both round.
TEST_F(BacklogTags, ThePageViewFadesItsHideSetOutAndItsCompanionIn)
{
    CEngineHarness& game = Game("[lyc id=bg width=4 height=4 color=FF0000]\n"
                                "[lyc id=card width=4 height=4 color=00FF00]\n"
                                "[lyprop id=card visible=0]\n"
                                "[flip]\n"
                                "[backlog allow=1 hide=bg layer=card]\n"
                                "1[rp]\n"
                                "*wait\n[@]\n[jump label=wait]\n");
    auto bg = game.engine().Stage().Root()->findQuorvelLayer("bg");
    auto card = game.engine().Stage().Root()->findQuorvelLayer("card");
    ASSERT_TRUE(bg && card);
    Press(roles::kOpenBacklog);
    ASSERT_EQ(Status(), CCaret::STATUS_BACKLOG);
    // Right after opening, bg is still mostly opaque, so it fades rather than cuts.
    EXPECT_GT(bg->getAlpha(), 0.5f) << "a fade, not a cut";
    // Enough frames pass for the fade to finish.
    for (int i = 0; i < 70; ++i) game.Frame();
    EXPECT_EQ(bg->getAlpha(), 0.0f);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->getAlpha(), 1.0f);

    Press(roles::kCloseBacklog);
    ASSERT_EQ(Status(), CCaret::STATUS_CLICK_WAIT);
    for (int i = 0; i < 70; ++i) game.Frame();
    EXPECT_EQ(bg->getAlpha(), 1.0f);
    EXPECT_EQ(card->getAlpha(), 0.0f);
}

// The end of a debug skip writes the scenario into memory and reads it back
// as a load does, with the backlog.
TEST_F(BacklogTags, TheDebugSkipRoundTripKeepsTheBacklog)
{
    CEngineHarness& game = Game("1[rp]22[rp]\n[stop]\n");
    ASSERT_EQ(Backlog().pageCount(), 2u);
    // The backlog goes through the in-memory write and read of the debug skip.
    game.engine().SaveData().RoundTrip();
    ASSERT_EQ(Backlog().pageCount(), 2u);
    EXPECT_EQ(Backlog().pageTags(1).back().Get("data"), "22");
}


// A voice on a page comes back in the page view as a link over its text; a
// click plays it again on its channel.
TEST_F(BacklogTags, AClickOnAVoiceInThePageViewPlaysItAgain)
{
    WriteFile(m_dir / "hello.wav", ConstantWave(1, 2000, 1000));
    CEngineHarness& game = Game("[backlog allow=1]\n"
                                "[voice id=v file=hello.wav]12[/voice]3[sestop id=v][rp]\n"
                                "*wait\n[@]\n[jump label=wait]\n");
    CSoundSystem& sound = game.engine().Sound();
    // sestop ends the voice before rp turns the page.
    EXPECT_FALSE(sound.Effects().isPlaying(sound.ChannelSound("v"))) << "stopped before the page turned";
    Press(roles::kOpenBacklog);
    ASSERT_EQ(Status(), CCaret::STATUS_BACKLOG);
    auto layer = game.engine().MessageLayers().Find("backlog");
    ASSERT_TRUE(layer);
    // The voiced text "12" becomes a single link.
    ASSERT_EQ(layer->links().size(), 1u);
    // The link holds its characters weakly; the first one must still exist.
    auto first = layer->links()[0]->chars.at(0).lock();
    ASSERT_TRUE(first && first->answering());
    // The click is sent to the character directly, not through the pointer.
    first->onClick();
    game.Frame();
    EXPECT_TRUE(sound.Effects().isPlaying(sound.ChannelSound("v")));
    // Replaying the voice does not close the page view.
    EXPECT_EQ(Status(), CCaret::STATUS_BACKLOG) << "the view stays open";
    EXPECT_TRUE(first->answering()) << "the links are back to their normal look";
}


// Ten thousand pages in one frame: the backlog keeps the newest 101 and the
// game goes on.
TEST_F(BacklogTags, TenThousandPagesLeaveTheNewest101)
{
    CEngineHarness& game = Game("[var name=f.i data=0]\n"
                                "[loop estimate=$f.i<10000]\n"
                                "[var name=f.i data=$f.i+1][print data=$f.i][rp]\n"
                                "[/loop]\n"
                                "[var name=f.done data=1]\n"
                                "[stop]\n");
    EXPECT_EQ(game.Int("f.done"), 1);
    // Only the newest 101 of the 10000 pages remain.
    ASSERT_EQ(Backlog().pageCount(), 101u);
    // Page 0 is 10000 - 100 = 9900 and page 100 is the last, 10000.
    EXPECT_EQ(Backlog().pageTags(0).back().Get("data"), "9900");
    EXPECT_EQ(Backlog().pageTags(100).back().Get("data"), "10000");
}

}  // namespace
}  // namespace quorvel::test
