// Games with links in their text, run headless by the quorvel program with
// the pointer of an input script: a link that lights up on both of its lines
// and jumps into the file it was made in, linkdisable, linkenable and
// linkreset, and a slot saved with links on the page and loaded in a new run.
// The face "box" (text_game.h) makes every pixel of a screenshot known; a lit
// link adds white to its characters' cells at the opacity of its pulse.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/text_game.h"

namespace quorvel::test {
namespace {

// Four 16-pixel cells to a line from (8, 4), lines 16 high.
const char* const kFont = "[font face=box size=16 rubysize=0 left=8 top=4 width=64 height=56 color=FFFFFF]\n";

class LinkGame : public TextGame {
protected:
    struct Cell {
        int line, column, boxWidth;
    };

    // A channel-wise additive lift of white at opacity byte a, as the
    // renderer adds a box: d + (255 * (a * 255 >> 8) >> 8), at most 255.
    static uint32_t Lifted(uint32_t d, int a)
    {
        const int lift = 255 * (a * 255 >> 8) >> 8;
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) out |= static_cast<uint32_t>(std::min(255, Channel(d, c) + lift)) << (8 * c);
        return out;
    }

    // The text, with the cells of lit lifted at opacity byte a (0: unlit).
    static std::vector<Area> Text(const std::vector<Cell>& cells, const std::vector<Cell>& lit, int a)
    {
        std::vector<Area> areas;
        auto cellX = [](const Cell& c) { return 8 + 16 * c.column; };
        auto cellY = [](const Cell& c) { return 4 + 16 * c.line; };
        for (const Cell& c : cells) {
            const bool isLit = a > 0 && std::any_of(lit.begin(), lit.end(), [&](const Cell& l) {
                                   return l.line == c.line && l.column == c.column;
                               });
            if (isLit) areas.push_back({cellX(c), cellY(c), cellX(c) + 16, cellY(c) + 16, Lifted(kBack, a)});
            areas.push_back(BoxAt(cellX(c), cellY(c), 16, c.boxWidth, isLit ? Lifted(kWhiteText, a) : kWhiteText));
        }
        return areas;
    }

    // The opacity byte of the lit cells that explains the whole picture, or
    // 0 when the text shows unlit, or -1 when no opacity does.
    static int LitOpacity(CSurface& shot, const std::vector<Cell>& cells, const std::vector<Cell>& lit)
    {
        for (int a = 0; a <= 128; ++a)
            if (Picture(shot, Text(cells, lit, a))) return a;
        return -1;
    }
};

TEST_F(LinkGame, ALinkLightsUpOnBothLinesAndLeadsIntoTheFileItWasMadeIn)
{
    // The link うえおか wraps: two cells on each line. The script has gone
    // into another file by the time the link is clicked.
    WriteFile(m_dir / "game/sub.iet",
              "[stop]\n"
              "*picked\n"
              "[var name=f.wrong data=1]\n"
              "[stop]\n");
    Run(std::string(kFont) +
            "あい[link label=picked]うえおか[/link]き\n"
            "[call file=sub.iet]\n"
            "*picked\n"
            "[var name=f.picked data=1]\n"
            "[stop]\n",
        "3 move 1 1\n"
        // Onto お on the second line, then over to え on the first.
        "10 move 12 24\n"
        "20 screenshot lit.png\n"
        "22 move 60 8\n"
        "30 screenshot still.png\n"
        "32 click 60 8\n"
        "36 screenshot clicked.png\n"
        "36 dumpvars end.txt\n",
        "38");
    const std::vector<Cell> cells = {{0, 0, 4}, {0, 1, 6}, {0, 2, 8}, {0, 3, 10}, {1, 0, 12}, {1, 1, 12}, {1, 2, 12}};
    const std::vector<Cell> link = {{0, 2, 8}, {0, 3, 10}, {1, 0, 12}, {1, 1, 12}};

    CSurface lit = Shot("lit.png");
    const int first = LitOpacity(lit, cells, link);
    EXPECT_GT(first, 0) << "both lines of the link light up together, nothing else";
    // The pulse rises from 0 to 0.5 in 500 ms. Moving within the link does
    // not start it again: ten frames on, it has gone on rising from where
    // it was (a restart would show it lower than at the first shot).
    CSurface still = Shot("still.png");
    const int second = LitOpacity(still, cells, link);
    EXPECT_GT(second, first) << first;
    EXPECT_LE(second, 128);

    CSurface clicked = Shot("clicked.png");
    EXPECT_EQ(LitOpacity(clicked, cells, link), 0) << "the click made the links inert and dark";
    EXPECT_TRUE(Has("end.txt", "f.picked=1\n")) << ReadFile(m_dir / "end.txt");
    EXPECT_FALSE(Has("end.txt", "f.wrong=")) << "the label of the file the link was made in";
}

TEST_F(LinkGame, LinkdisableSilencesLinksUntilLinkenableOrLinkreset)
{
    // D disables, E enables, R resets; あい is a link, う is not.
    Run(std::string(kFont) +
            "[var name=f.picked data=0]\n"
            "[link label=picked]あい[/link]う\n"
            "[setonpush key=68 label=off]\n"
            "[setonpush key=69 label=on]\n"
            "[setonpush key=82 label=reset]\n"
            "*idle\n"
            "[stop]\n"
            "*off\n"
            "[linkdisable]\n"
            "[jump label=idle]\n"
            "*on\n"
            "[linkenable]\n"
            "[jump label=idle]\n"
            "*reset\n"
            "[linkreset]\n"
            "[jump label=idle]\n"
            "*picked\n"
            "[var name=f.picked data=$f.picked+1]\n"
            "[jump label=idle]\n",
        "3 move 1 1\n"
        "5 key 68\n"
        "8 move 12 8\n"
        "12 screenshot off.png\n"
        "14 click 12 8\n"
        "17 dumpvars off.txt\n"
        "18 key 69\n"
        "20 move 1 1\n"
        "22 move 28 8\n"
        "30 screenshot on.png\n"
        "32 click 28 8\n"
        "35 dumpvars on.txt\n"
        // After a click every link is inert again until linkreset.
        "36 move 1 1\n"
        "38 move 12 8\n"
        "44 screenshot inert.png\n"
        "46 click 12 8\n"
        "50 key 82\n"
        "52 move 1 1\n"
        "54 move 12 8\n"
        "60 screenshot reset.png\n"
        "62 click 12 8\n"
        "66 dumpvars end.txt\n",
        "68");
    const std::vector<Cell> cells = {{0, 0, 4}, {0, 1, 6}, {0, 2, 8}};
    const std::vector<Cell> link = {{0, 0, 4}, {0, 1, 6}};

    CSurface off = Shot("off.png");
    EXPECT_EQ(LitOpacity(off, cells, link), 0) << "disabled: no light under the pointer";
    EXPECT_TRUE(Has("off.txt", "f.picked=0\n")) << "and no click";
    CSurface on = Shot("on.png");
    EXPECT_GT(LitOpacity(on, cells, link), 0) << "enabled again";
    EXPECT_TRUE(Has("on.txt", "f.picked=1\n"));
    CSurface inert = Shot("inert.png");
    EXPECT_EQ(LitOpacity(inert, cells, link), 0);
    CSurface reset = Shot("reset.png");
    EXPECT_GT(LitOpacity(reset, cells, link), 0);
    EXPECT_TRUE(Has("end.txt", "f.picked=2\n")) << "the click on the inert link did nothing, the last one did";
}

TEST_F(LinkGame, ASlotSavedWithLinksOnThePageLoadsWithThemWorking)
{
    WriteFile(m_dir / "game/main.iet",
              "[lyc id=bg width=128 height=64 color=204060]\n[flip]\n" + std::string(kFont) +
                  "[var name=t.saved system=file_exist file=slot1.dat save=1]\n"
                  "[if estimate=$t.saved]\n"
                  "[load file=slot1.dat]\n"
                  "[/if]\n"
                  "[link label=first]あ[/link]い[link label=second]う[/link]\n"
                  "[save file=slot1.dat]\n"
                  "[stop]\n"
                  "*first\n"
                  "[var name=f.first data=1]\n"
                  "[stop]\n"
                  "*second\n"
                  "[var name=f.second data=1]\n"
                  "[stop]\n");
    auto play = [&](const std::string& input) {
        WriteFile(m_dir / "input.txt", input);
        m_result = RunCommand({BinaryPath("quorvel"), "-headless", "-frames", "40", "-input", m_dir / "input.txt",
                               "-dumpvars", m_dir / "vars.txt", m_dir / "game"},
                              m_dir.path());
        ASSERT_EQ(m_result.exitCode, 0) << m_result.err;
    };
    play("");
    ASSERT_TRUE(FileExists(m_dir / "game/slot1.dat"));
    play("3 move 1 1\n10 move 44 8\n20 screenshot loaded.png\n22 click 44 8\n30 dumpvars end.txt\n");
    const std::vector<Cell> cells = {{0, 0, 4}, {0, 1, 6}, {0, 2, 8}};
    CSurface loaded = Shot("loaded.png");
    EXPECT_GT(LitOpacity(loaded, cells, {{0, 2, 8}}), 0) << "the second link lights up alone";
    EXPECT_TRUE(Has("end.txt", "f.second=1\n")) << ReadFile(m_dir / "end.txt");
    EXPECT_FALSE(Has("end.txt", "f.first=1\n"));
}

}  // namespace
}  // namespace quorvel::test
