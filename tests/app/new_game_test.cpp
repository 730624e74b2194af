// quorvel -new writes a starting game that plays: two scenes, a choice by
// links, a variable and a transition, driven by an input script of w lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/headless_game.h"

namespace quorvel::test {
namespace {

class NewGame : public HeadlessGame {};

TEST_F(NewGame, TheStartingGamePlaysBothChoicesToItsEnd)
{
    CommandResult made = RunCommand({BinaryPath("quorvel"), "-new", m_dir / "game"}, m_dir.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // A folder that is not empty is refused.
    CommandResult again = RunCommand({BinaryPath("quorvel"), "-new", m_dir / "game"}, m_dir.path());
    EXPECT_EQ(again.exitCode, 1);

    // The links of the choice lie on the second line of the window.
    const std::pair<const char*, const char*> choices[] = {{"175 446", "f.choice=1\n"}, {"390 446", "f.choice=2\n"}};
    for (const auto& [link, variable] : choices) {
        SCOPED_TRACE(link);
        WriteFile(m_dir / "input.txt", std::string("w click 480 300\nw move ") + link + "\nw click " + link +
                                           "\nw screenshot evening.png\nw dumpvars vars.txt\nw click 480 300\n"
                                           "w click 480 300\n");
        m_result = RunCommand({BinaryPath("quorvel"), "-headless", "-frames", "2000", "-input", m_dir / "input.txt",
                               m_dir / "game"},
                              m_dir.path());
        ASSERT_EQ(m_result.exitCode, 0) << m_result.err;
        EXPECT_EQ(m_result.err, "");
        EXPECT_TRUE(Has("vars.txt", variable));
        // The evening sky's top colour (red 70, green 60, blue 120), drawn over
        // black by the normal blend at full opacity: c + ((s - c) * 255 >> 8).
        CSurface evening = Shot("evening.png");
        auto normal = [](uint32_t s) { return (s * 255) >> 8; };
        EXPECT_EQ(Pixel(evening, 480, 0), normal(70) << 16 | normal(60) << 8 | normal(120)) << std::hex
                                                                                             << Pixel(evening, 480, 0);
    }
}

}  // namespace
}  // namespace quorvel::test
