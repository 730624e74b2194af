// A whole game whose menu is Lua (tests/games/lua_menu), run headless by the
// quorvel program: the arrow keys move the mark through onEnterFrame, Return
// chooses, and the screen and the variables say what was chosen.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/headless_game.h"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

class LuaMenuGame : public HeadlessGame {
protected:
    void Play(const std::string& input, const std::string& frames)
    {
        fs::copy(SourcePath("tests/games/lua_menu"), m_dir / "game", fs::copy_options::recursive);
        WriteFile(m_dir / "input.txt", input);
        m_result = RunCommand({BinaryPath("quorvel"), "-headless", "-frames", frames, "-input", m_dir / "input.txt",
                               "-dumpvars", m_dir / "vars.txt", m_dir / "game"},
                              m_dir.path());
        ASSERT_EQ(m_result.exitCode, 0) << m_result.err;
    }
};

TEST_F(LuaMenuGame, TheArrowKeysMoveTheMarkAndReturnChooses)
{
    Play("2 screenshot start.png\n"
         "5 key 40\n10 key 40\n15 key 38\n"
         "20 screenshot moved.png\n"
         "25 key 13\n"
         "30 screenshot chosen.png\n",
         "35");
    EXPECT_EQ(m_result.err, "");

    const uint32_t white = 0xFFFFFF, black = 0, red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    struct Probe {
        const char* shot;
        int x, y;
        uint32_t colour;
    };
    const Probe probes[] = {
        // The mark starts at the first item.
        {"start.png", 2, 3, white}, {"start.png", 2, 10, black},
        {"start.png", 10, 3, red}, {"start.png", 10, 10, green}, {"start.png", 10, 17, blue},
        // Down, down, up: the second item.
        {"moved.png", 2, 3, black}, {"moved.png", 2, 10, white}, {"moved.png", 2, 17, black},
        // Chosen: only the second item is left, without the mark.
        {"chosen.png", 2, 10, black}, {"chosen.png", 10, 3, black}, {"chosen.png", 10, 10, green},
        {"chosen.png", 10, 17, black},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::string(p.shot) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
        CSurface shot = Shot(p.shot);
        EXPECT_EQ(Pixel(shot, p.x, p.y), p.colour);
    }
    EXPECT_TRUE(Has("vars.txt", "f.choice=1\n"));
    EXPECT_TRUE(Has("vars.txt", "f.after=10\n"));
    EXPECT_TRUE(Has("vars.txt", "g.history=1\n"));
}

}  // namespace
}  // namespace quorvel::test
