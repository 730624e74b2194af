// The link tags in running games: what a page records, where a click leads
// (into the file the link was made in, after a call into another), a link
// that leads nowhere, links left open, stray tags, a page turn, a click during
// a transition, and a slot loaded with links on its page. A click reaches a
// link's character here as its box's click handler would deliver it; the
// games of link_game_test.cpp click with the pointer.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/rft_text_game.h"
#include "support/test_support.h"
#include "text/glyph_fixtures.h"
#include "text/linkable_text_layer.h"
#include "text/rendered_font.h"

namespace quorvel::test {
namespace {

// Fixture over RftTextGame that reaches the current message layer of the running game and the tags
// that layer recorded, and clicks links the way a box's click handler would. Text() and Recorded()
// both look up the current layer through the engine on every call, so they must follow Game(), and
// they see the new engine after a second Game(). ClickLink first asserts through Answering that
// link n still has a live first character that answers. It then calls that character's onClick and
// runs one frame. Logged counts log lines containing a substring, so tests can count repeated
// reports of the same failure.
class LinkTags : public RftTextGame {
protected:
    CLinkableTextLayer& Text() { return m_game->engine().MessageLayers().Current(); }
    const std::vector<CScriptBlock>& Recorded()
    {
        CMessageLayers& layers = m_game->engine().MessageLayers();
        // The record is kept in the layer tables under the current layer's name rather than on the
        // layer object that Text() returns.
        return layers.Tables().layers[layers.CurrentName()].recordedTags;
    }
    // A click on the first character of link n of the current message
    // layer, carried out in the next frame; only a character that answers
    // the pointer gets it.
    void ClickLink(size_t n)
    {
        ASSERT_TRUE(Answering(n));
        // chars holds weak pointers, and lock() is null once a character is gone; the Answering
        // assertion above has already ruled that out.
        Text().links()[n]->chars.at(0).lock()->onClick();
        m_game->Frame();
    }
    bool Answering(size_t n)
    {
        auto& links = Text().links();
        // An index past the end, or a link with no characters, counts as not answering instead of
        // failing, so a test can ask about links that a page turn removed.
        if (n >= links.size() || links[n]->chars.empty()) return false;
        auto c = links[n]->chars[0].lock();
        return c && c->answering();
    }
    size_t Logged(const std::string& text) const
    {
        const std::vector<std::string>& log = m_game->Log();
        // count_if yields a signed difference; the cast lets callers compare it with unsigned
        // literals such as 1u.
        return static_cast<size_t>(std::count_if(
            log.begin(), log.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

};

TEST_F(LinkTags, APageRecordsItsLinksWithTheFileTheyLeadInto)
{
    Game("[link label=a]AB[/link][linkdisable][linkenable][linkreset]C\n"
         "[link file=other.iet label=b call=1]D[/link]\n"
         "[stop]\n");
    // fontinit tags are dropped, so only the link sequence is compared; the expected list shows
    // that linkdisable, linkenable and linkreset are not recorded, and that each run of text (AB,
    // C, D) becomes one print.
    std::vector<std::string> names;
    for (const CScriptBlock& tag : Recorded())
        if (tag.name != "fontinit") names.push_back(tag.name);
    EXPECT_EQ(names, (std::vector<std::string>{"link", "print", "/link", "print", "link", "print", "/link"}));
    const CScriptBlock* first = nullptr;
    const CScriptBlock* second = nullptr;
    for (const CScriptBlock& tag : Recorded())
        if (tag.name == "link") (first ? second : first) = &tag;
    ASSERT_TRUE(first && second);
    // The first link named no file, so its record gains file=main.iet, the file it was made in,
    // next to its label.
    EXPECT_EQ(first->params, (std::map<std::string, std::string>{{"file", "main.iet"}, {"label", "a"}}));
    EXPECT_EQ(second->Get("file"), "other.iet") << "a file given stays";
    EXPECT_EQ(Text().links().size(), 2u);
    // linkreset and linkenable resolve to the same entry in the tag table.
    EXPECT_EQ(m_game->engine().Tags().Find("linkreset"), m_game->engine().Tags().Find("linkenable"));
}

TEST_F(LinkTags, AClickLeadsIntoTheFileTheLinkWasMadeIn)
{
    WriteFile(m_dir / "sub.iet",
              "[var name=f.insub data=1]\n"
              "[stop]\n"
              "*picked\n"
              "[var name=f.wrong data=1]\n"
              "[stop]\n");
    CEngineHarness& game = Game("[link label=picked]AB[/link]\n"
                                "[call file=sub.iet]\n"
                                "*picked\n"
                                "[var name=f.picked data=$f.picked+1]\n"
                                "[stop]\n");
    // The call has already run sub.iet up to its stop before the click happens.
    EXPECT_EQ(game.Int("f.insub"), 1);
    ClickLink(0);
    // The jump lands on *picked in main.iet, where the link was made, not on the like-named label
    // in sub.iet where the caret stood, so f.wrong stays unset.
    EXPECT_EQ(game.Int("f.picked"), 1);
    EXPECT_EQ(game.Var("f.wrong"), "");
    EXPECT_EQ(game.engine().Runner().Caret().m_file, "main.iet");
    EXPECT_FALSE(Answering(0)) << "the click made the link inert";
}

TEST_F(LinkTags, ALinkThatLeadsNowhereIsReportedAndTheLinksStillAnswer)
{
    CEngineHarness& game = Game("[link label=nowhere]AB[/link][link file=none.iet]C[/link]\n"
                                "[stop]\n");
    ClickLink(0);
    // The log line repeats the link tag with its filled-in file, followed by the not-found
    // message.
    EXPECT_EQ(Logged("[link file=\"main.iet\" label=\"nowhere\"] 指定された場所は見つかりません。"), 1u);
    // A failed jump leaves both links answering, unlike the successful click in the test above.
    EXPECT_TRUE(Answering(0));
    EXPECT_TRUE(Answering(1));
    ClickLink(1);
    EXPECT_EQ(Logged("指定された場所は見つかりません。"), 2u) << "the other link still answered";
    ClickLink(0);
    EXPECT_EQ(Logged("指定された場所は見つかりません。"), 3u);
    // Three failed clicks leave the runner stopped as before.
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_STOPPED);
}

TEST_F(LinkTags, ALinkLeftOpenEndsAtTheWait)
{
    CEngineHarness& game = Game("[link label=x]AB\n"
                                "@\n"
                                "1[link label=y]D\n"
                                "[stop]\n");
    // At the @ wait the open link x is closed: one link and none open.
    ASSERT_EQ(Text().links().size(), 1u);
    EXPECT_FALSE(Text().linkOpen());
    // Trigger(0) and two frames carry the script past the wait to its stop.
    game.Trigger(0);
    game.Frame();
    game.Frame();
    ASSERT_EQ(Text().links().size(), 2u);
    EXPECT_EQ(Text().links()[0]->chars.size(), 2u) << "1 came after the wait";
    // Link y, left open at the stop, holds only D.
    EXPECT_EQ(Text().links()[1]->chars.size(), 1u);
}

TEST_F(LinkTags, StrayLinkTagsDoNothing)
{
    CEngineHarness& game = Game("[/link][linkdisable][linkenable][linkreset]AB\n"
                                "[stop]\n");
    EXPECT_TRUE(Text().links().empty());
    EXPECT_FALSE(Text().linkOpen());
    // Stray closing and control tags write nothing to the log.
    EXPECT_TRUE(game.Log().empty()) << game.Log().front();
    EXPECT_EQ(game.engine().Runner().Status(), CCaret::STATUS_STOPPED);
}

TEST_F(LinkTags, ATurnedPageTakesItsLinksAlong)
{
    CEngineHarness& game = Game("[link label=x]AB\n"
                                "@\n"
                                "[rp]\n"
                                "12\n"
                                "[stop]\n"
                                "*x\n"
                                "[var name=f.x data=1]\n"
                                "[stop]\n");
    // A strong pointer keeps the old character alive after the page turn, so its click can still
    // be tried.
    auto old = Text().links().at(0)->chars.at(0).lock();
    game.Trigger(0);
    game.Frame();
    game.Frame();
    EXPECT_TRUE(Text().links().empty());
    EXPECT_EQ(Text().charCount(), 2) << "the new page holds 12";
    EXPECT_FALSE(old->answering());
    // Clicking the dropped character anyway and running a frame must not reach *x.
    old->onClick();
    game.Frame();
    EXPECT_EQ(game.Var("f.x"), "");
}

TEST_F(LinkTags, ALinkOpenWhenThePageTurnsEndsWithIt)
{
    Game("[link label=x]AB[rp]12\n"
         "[stop]\n");
    EXPECT_TRUE(Text().links().empty());
    EXPECT_FALSE(Text().linkOpen());
    EXPECT_EQ(Text().charCount(), 2);
    // Each character on the first line is checked to carry no link box.
    for (const auto& block : Text().lines().at(0)->blocks)
        for (const auto& c : block->chars)
            EXPECT_EQ(std::dynamic_pointer_cast<CLinkableTextLayer::CLinkableOneChar>(c)->box, nullptr)
                << "12 is plain text";
}

TEST_F(LinkTags, AClickDuringATransitionWaitsForItsEnd)
{
    CEngineHarness& game = Game("[link label=x]AB[/link]\n"
                                "[lyc id=a width=4 height=4 color=FFFFFF]\n"
                                "[trans type=1 time=1000]\n"
                                "[var name=f.after data=1]\n"
                                "[stop]\n"
                                "*x\n"
                                "[var name=f.x data=1]\n"
                                "[stop]\n");
    // The trans tag is running, which leaves the runner in the cuttable wait.
    ASSERT_EQ(game.engine().Runner().Status(), CCaret::STATUS_CUTTABLE_WAIT);
    ClickLink(0);
    EXPECT_EQ(game.Var("f.x"), "") << "not while the transition runs";
    // Runs up to 100 frames and stops as soon as the label has run.
    for (int i = 0; i < 100 && game.Var("f.x").empty(); ++i) game.Frame();
    EXPECT_EQ(game.Var("f.x"), "1") << "the transition never ended";
    EXPECT_EQ(game.Var("f.after"), "") << "the link's label came first";
}

TEST_F(LinkTags, ASlotSavedWithLinksLoadsWithThemWorking)
{
    // On the first run slot.dat does not exist, so the load is skipped and the page is saved; the
    // second run with the same script finds the slot and loads it.
    const std::string script = "[var name=t.loaded system=file_exist file=slot.dat save=1]\n"
                               "[if estimate=$t.loaded]\n"
                               "[load file=slot.dat]\n"
                               "[/if]\n"
                               "[link label=one]AB[/link]C[link label=two]D[/link]\n"
                               "[save file=slot.dat]\n"
                               "[stop]\n"
                               "*one\n"
                               "[var name=f.one data=1]\n"
                               "[stop]\n"
                               "*two\n"
                               "[var name=f.two data=1]\n"
                               "[stop]\n";
    Game(script);
    ASSERT_TRUE(FileExists(m_dir / "slot.dat"));
    // A new engine loads the slot: the page is rebuilt from its record.
    CEngineHarness& game = Game(script);
    ASSERT_EQ(Text().links().size(), 2u);
    EXPECT_EQ(Text().links()[0]->chars.size(), 2u);
    EXPECT_EQ(Text().links()[1]->chars.size(), 1u);
    EXPECT_FALSE(Text().linkOpen());
    // Clicking the second link checks that each link keeps its own label and not just that the
    // count is right.
    ClickLink(1);
    EXPECT_EQ(game.Var("f.two"), "1");
    EXPECT_EQ(game.Var("f.one"), "");
}

}  // namespace
}  // namespace quorvel::test
