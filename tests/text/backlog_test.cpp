// CBackLog: the page limit, pages without text, the font stack a page keeps
// across pages, recording without fonts, exclude_backlog, annotations, the
// page view stepped back and forth, voice replay links, the scroll view's
// offsets with margins, and saved backlogs read back whole, damaged or huge.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "layer/tween_registry.h"
#include "render/software_renderer.h"
#include "save/serializer.h"
#include "text/backlog.h"
#include "text/font_cache.h"
#include "text/glyph_fixtures.h"
#include "text/linkable_text_layer.h"

namespace quorvel {
namespace {

CScriptBlock Print(const std::string& text) { return CScriptBlock("print", {{"data", text}}); }
CScriptBlock Font(const std::string& color, const std::string& exclude = "")
{
    CScriptBlock block("font", {{"color", color}});
    if (!exclude.empty()) block.params["exclude_backlog"] = exclude;
    return block;
}
CFontProperty Colour(uint32_t colour)
{
    CFontProperty p;
    p.color = colour;
    return p;
}

class BackLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(renderer.initSize(64, 48));
        fonts = std::make_shared<CFontRenderer>(cache,
                                                std::vector<std::shared_ptr<CFont>>{std::make_shared<test::CBoxFont>()});
        layer = MakeLayer();
        backlog.setScene(&scene);
        backlog.setLayerMaker([this] { return MakeLayer(); });
        backlog.setViewArea([] { return CBackLog::CRect{0, 0, 63, 47}; });
    }

    std::shared_ptr<CLinkableTextLayer> MakeLayer()
    {
        auto made = std::make_shared<CLinkableTextLayer>(fonts, &renderer);
        made->setCharset(CFontRenderer::kUtf8);
        made->setScene(&scene);
        CFontProperty& p = made->property();
        p.face = p.rubyface = "backlog test face";
        p.size = 10;
        p.rubysize = 4;
        p.width = 40;
        p.height = 200;
        return made;
    }

    // A page of text as rp hands it over: the text is in the layer too.
    void AddText(const std::vector<std::string>& lines, const CFontStack& stack = {},
                 const std::string& annotation = "")
    {
        auto shown = MakeLayer();
        std::vector<CScriptBlock> tags;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                shown->newLine(false);
                tags.push_back(CScriptBlock("rt"));
            }
            shown->addText(lines[i]);
            tags.push_back(Print(lines[i]));
        }
        backlog.addPage(stack, tags, true, annotation, shown.get());
    }

    // The text a page replays, line by line, as character counts.
    std::vector<int32_t> LineCounts(CTextLayer& text)
    {
        std::vector<int32_t> counts;
        for (const auto& line : text.lines()) counts.push_back(line->charCount);
        return counts;
    }

    CSoftwareRenderer renderer;
    CScene scene{&renderer};
    CFontCache cache;
    std::shared_ptr<CFontRenderer> fonts;
    std::shared_ptr<CLinkableTextLayer> layer;
    CBackLog backlog;
};

TEST_F(BackLogTest, KeepsAtMostOneHundredAndOnePagesDroppingTheOldest)
{
    for (int i = 0; i < 150; ++i) backlog.addPage({}, {Print("p" + std::to_string(i))}, true, "", nullptr);
    ASSERT_EQ(backlog.pageCount(), 101u);
    EXPECT_EQ(backlog.pageTags(0).at(0).Get("data"), "p49");
    EXPECT_EQ(backlog.pageTags(100).at(0).Get("data"), "p149");
}

TEST_F(BackLogTest, APageWithoutTextIsNotStored)
{
    backlog.addPage({Colour(0xFF0000)}, {Font("00FF00"), CScriptBlock("rt"), CScriptBlock("/font")}, true, "", nullptr);
    EXPECT_EQ(backlog.pageCount(), 0u);
}

// A page keeps the font it starts in, plus one entry for every /font that
// closes a font opened on an earlier page.
TEST_F(BackLogTest, APageKeepsTheFontsItClosesFromEarlierPages)
{
    const CFontStack stack{Colour(0x111111), Colour(0x222222), Colour(0x333333)};
    struct Case {
        std::vector<CScriptBlock> tags;
        std::vector<uint32_t> kept;
    };
    const std::vector<Case> cases = {
        {{Print("a")}, {0x333333}},
        {{Print("a"), CScriptBlock("/font"), Print("b")}, {0x222222, 0x333333}},
        {{Font("444444"), Print("a"), CScriptBlock("/font"), CScriptBlock("/font")}, {0x222222, 0x333333}},
        {{CScriptBlock("/font"), CScriptBlock("/font"), CScriptBlock("/font"), Print("a")},
         {0x111111, 0x222222, 0x333333}},
    };
    for (const Case& c : cases) {
        backlog.clearPages();
        backlog.addPage(stack, c.tags, true, "", nullptr);
        ASSERT_EQ(backlog.pageCount(), 1u);
        std::vector<uint32_t> kept;
        for (const CFontProperty& font : backlog.pageFontStack(0)) kept.push_back(font.color);
        EXPECT_EQ(kept, c.kept) << c.tags.size() << " tags";
        EXPECT_EQ(backlog.pageTags(0).size(), c.tags.size());
    }
}

// Replayed, the text before the /font shows in the font open when the page
// began, the text after it in the font beneath.
TEST_F(BackLogTest, ReplayShowsTheTextInTheFontsOfItsPage)
{
    const CFontStack stack{Colour(0x00FF00), Colour(0xFF0000)};
    backlog.addPage(stack, {Print("a"), CScriptBlock("/font"), Print("b")}, true, "", nullptr);
    backlog.replayPage(backlog.pageFontStack(0), backlog.pageTags(0), false, *layer);
    ASSERT_EQ(layer->lines().size(), 1u);
    const auto& blocks = layer->lines()[0]->blocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(layer->property().color, 0x00FF00u);
}

TEST_F(BackLogTest, WithoutIncludeFontAPageShowsInTheBacklogLayersFont)
{
    backlog.addPage({Colour(0xFF0000)}, {CScriptBlock("fontinit"), Font("FF0000"), Print("a"), CScriptBlock("/font")},
                    false, "", nullptr);
    ASSERT_EQ(backlog.pageCount(), 1u);
    EXPECT_TRUE(backlog.pageFontStack(0).empty());
    ASSERT_EQ(backlog.pageTags(0).size(), 1u);
    layer->property().color = 0x0000FF;
    backlog.replayPage(backlog.pageFontStack(0), backlog.pageTags(0), false, *layer);
    EXPECT_EQ(layer->property().color, 0x0000FFu);
    EXPECT_EQ(layer->charCount(), 1);
}

TEST_F(BackLogTest, ExcludeBacklogKeepsAFontChangeOffTheReplay)
{
    struct Case {
        std::string exclude;
        uint32_t colour;
    };
    for (const Case& c : std::vector<Case>{{"1", 0xFFFFFF}, {"0", 0xFF0000}, {"", 0xFF0000}}) {
        auto target = MakeLayer();
        target->property().color = 0xFFFFFF;
        backlog.replayPage({}, {Font("FF0000", c.exclude), Print("a")}, false, *target);
        EXPECT_EQ(target->property().color, c.colour) << "exclude_backlog=" << c.exclude;
    }
    // The excluded font is still on the stack, so its /font pops it and
    // not the font beneath.
    auto target = MakeLayer();
    backlog.replayPage({Colour(0x123456)}, {Font("FF0000", "1"), Print("a"), CScriptBlock("/font"), Print("b")}, false,
                       *target);
    EXPECT_EQ(target->property().color, 0x123456u);
}

TEST_F(BackLogTest, AnAnnotationMarksThePageAndEveryPrintOfIt)
{
    backlog.addPage({}, {Print("a"), CScriptBlock("rt"), Print("b")}, true, "chapter 2", nullptr);
    EXPECT_EQ(backlog.page(0).annotation, "chapter 2");
    for (const CScriptBlock& tag : backlog.pageTags(0))
        EXPECT_EQ(tag.Get("annotation"), tag.name == "print" ? "chapter 2" : "") << tag.name;
}

TEST_F(BackLogTest, ThePageViewStepsBetweenTheOldestAndTheNewestPage)
{
    EXPECT_TRUE(backlog.openPageView(layer)) << "no pages: nothing opens";
    AddText({"A"});
    AddText({"BB"});
    AddText({"CCC"});
    EXPECT_TRUE(backlog.openPageView(nullptr)) << "no layer: nothing opens";
    ASSERT_FALSE(backlog.openPageView(layer));
    EXPECT_EQ(backlog.firstShown(), 2);
    EXPECT_EQ(LineCounts(*layer), std::vector<int32_t>{3});

    struct Step {
        bool back, forward;
        bool closes;
        int32_t shown;
        int32_t chars;
    };
    const std::vector<Step> steps = {
        {true, true, false, 1, 2},    // back wins over forward
        {true, false, false, 0, 1},
        {true, false, false, 0, 1},   // the oldest page stays
        {false, false, false, 0, 1},  // no key, no change
        {false, true, false, 1, 2},
        {false, true, false, 2, 3},
        {false, true, true, 2, 3},    // forward on the newest closes
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(backlog.stepPageView(s.back, s.forward), s.closes) << "step " << i;
        EXPECT_EQ(backlog.firstShown(), s.shown) << "step " << i;
        EXPECT_EQ(layer->charCount(), s.chars) << "step " << i;
    }
    backlog.closeView();
    EXPECT_FALSE(backlog.pageViewOpen());
    EXPECT_EQ(backlog.firstShown(), -1);
    EXPECT_TRUE(backlog.stepPageView(true, false)) << "closed: asks to close";
}

TEST_F(BackLogTest, AReplayedVoiceIsALinkThatPlaysItAgain)
{
    std::vector<std::string> played;
    backlog.setVoicePlayer([&](const CScriptBlock& voice) { played.push_back(voice.Get("file")); });
    CScriptBlock voice("voice", {{"id", "v"}, {"file", "line1.ogg"}});
    backlog.addPage({}, {voice, Print("AB"), CScriptBlock("/voice"), Print("C")}, true, "", nullptr);
    backlog.replayPage(backlog.pageFontStack(0), backlog.pageTags(0), false, *layer);
    ASSERT_EQ(layer->links().size(), 1u);
    EXPECT_EQ(layer->links()[0]->chars.size(), 2u) << "the voice's text, not what follows";
    EXPECT_FALSE(layer->linkOpen());
    layer->links()[0]->action();
    EXPECT_EQ(played, std::vector<std::string>{"line1.ogg"});
}

// Offsets start at the top margin and step by each page's height plus the
// middle margin; the view starts scrolled to its bottom.
TEST_F(BackLogTest, TheScrollViewPlacesPagesBetweenItsMargins)
{
    AddText({"A"});
    AddText({"B", "C"});
    const float h0 = backlog.page(0).extent.bottom + 1, h1 = backlog.page(1).extent.bottom + 1;
    ASSERT_GT(h0, 0);
    EXPECT_EQ(h1, 2 * h0) << "two lines are twice one line";
    backlog.setMargins(10, 5, 20);
    ASSERT_FALSE(backlog.unbind());
    backlog.update(CMatrix2D(), 1);
    EXPECT_EQ(backlog.page(0).offset, 10);
    EXPECT_EQ(backlog.page(1).offset, 10 + h0 + 5);
    const float content = 10 + h0 + 5 + h1 + 5 + 20;
    EXPECT_EQ(backlog.scrollMax(), 48 - content);
    EXPECT_EQ(backlog.getY(), backlog.scrollMax());
    EXPECT_EQ(backlog.firstShown(), 1);
    EXPECT_EQ(backlog.lastShown(), 1);
}

TEST_F(BackLogTest, TheScrollViewGivesLayersOnlyToPagesInSight)
{
    for (int i = 0; i < 20; ++i) AddText({"L" + std::to_string(i)});
    ASSERT_FALSE(backlog.unbind());
    backlog.update(CMatrix2D(), 1);  // laid out, scrolled to the bottom
    backlog.update(CMatrix2D(), 1);
    const int32_t first = backlog.firstShown(), last = backlog.lastShown();
    EXPECT_EQ(last, 19);
    EXPECT_GT(first, 0) << "the oldest pages are out of sight";
    for (size_t i = 0; i < backlog.pageCount(); ++i)
        EXPECT_EQ(backlog.page(i).layer != nullptr, int32_t(i) >= first && int32_t(i) <= last) << "page " << i;
    // Scrolled to the top, the range follows.
    backlog.setY(0);
    backlog.update(CMatrix2D(), 1);
    EXPECT_EQ(backlog.firstShown(), 0);
    EXPECT_LT(backlog.lastShown(), 19);
    EXPECT_EQ(backlog.page(19).layer, nullptr);
}

std::vector<uint8_t> Saved(CBackLog& backlog)
{
    CSerializer writer;
    writer.object(31, backlog);
    return writer.finish();
}

TEST_F(BackLogTest, ASavedBacklogReadsBackWhole)
{
    AddText({"A"}, {Colour(0x112233)}, "note");
    AddText({"BB", "CC"});
    CTextLayer::CTweenInfo info;
    info.target = CTextLayer::CTweenInfo::kAlpha;
    backlog.tweens(CBackLog::kUpIn).push_back(info);
    const std::vector<uint8_t> bytes = Saved(backlog);

    CSerializer reader;
    ASSERT_FALSE(reader.attach(CMemory::FromBytes(bytes)));
    CBackLog read;
    ASSERT_TRUE(reader.object(31, read));
    ASSERT_EQ(read.pageCount(), 2u);
    EXPECT_EQ(read.page(0).annotation, "note");
    EXPECT_EQ(read.page(1).extent.bottom, backlog.page(1).extent.bottom);
    EXPECT_EQ(read.page(1).extent.right, backlog.page(1).extent.right);
    ASSERT_EQ(read.pageFontStack(0).size(), 1u);
    EXPECT_EQ(read.pageFontStack(0)[0].color, 0x112233u);
    EXPECT_EQ(read.pageTags(1).size(), 3u);
}

// Every cut of a saved backlog reads without a crash, and leaves queues of
// one length that a page view can show.
TEST_F(BackLogTest, ADamagedSavedBacklogLeavesPagesThatCanBeShown)
{
    for (int i = 0; i < 3; ++i) AddText({"P" + std::to_string(i)});
    const std::vector<uint8_t> bytes = Saved(backlog);
    for (size_t cut = 0; cut < bytes.size(); cut += 3) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        CSerializer reader;
        if (reader.attach(CMemory::FromBytes(part))) continue;
        CBackLog read;
        reader.object(31, read);
        auto view = MakeLayer();
        if (read.openPageView(view)) continue;
        while (!read.stepPageView(true, false) && read.firstShown() > 0) {}
        while (!read.stepPageView(false, true)) {}
        read.closeView();
    }
}

// A file made elsewhere may hold more pages than an engine keeps.
struct CHugeBacklog : ISerializable {
    std::deque<CBackLog::CPage> pages = std::deque<CBackLog::CPage>(400);
    std::deque<CFontStack> stacks = std::deque<CFontStack>(400);
    std::deque<std::vector<CScriptBlock>> tags = std::deque<std::vector<CScriptBlock>>(400, {Print("x")});
    void serialize(CSerializer& s) override
    {
        s.item(7, pages);
        s.item(1, stacks);
        s.item(2, tags);
    }
    void deserialize(CSerializer&) override {}
};

TEST_F(BackLogTest, AHugeSavedBacklogIsCutToThePageLimit)
{
    CHugeBacklog huge;
    huge.pages.back().annotation = "newest";
    CSerializer writer;
    writer.object(31, huge);
    CSerializer reader;
    ASSERT_FALSE(reader.attach(CMemory::FromBytes(writer.finish())));
    CBackLog read;
    ASSERT_TRUE(reader.object(31, read));
    EXPECT_EQ(read.pageCount(), CBackLog::kPageLimit + 1);
    EXPECT_EQ(read.page(read.pageCount() - 1).annotation, "newest") << "the newest pages stay";
}

}  // namespace
}  // namespace quorvel
