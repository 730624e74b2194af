// A whole game saved in one headless run and loaded in the next: the loaded
// game shows the same picture, holds the same variables and plays the same
// sound as the run that saved it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/headless_game.h"
#include "support/wave_file.h"

namespace quorvel::test {
namespace {

class SaveGame : public HeadlessGame {
protected:
    struct CRunFiles {
        std::string shot, vars, audio;
    };

    // One run of the game; its screenshot, variables and sound are kept
    // under names ending in suffix.
    CRunFiles RunOnce(const std::string& suffix)
    {
        const std::string shot = "shot" + suffix + ".png";
        WriteFile(m_dir / "input.txt", "20 screenshot " + shot + "\n");
        const CommandResult result = RunCommand(
            {BinaryPath("quorvel"), "-headless", "-frames", "30", "-input", m_dir / "input.txt", "-dumpvars",
             m_dir / ("vars" + suffix + ".txt"), "-audio", m_dir / ("mix" + suffix + ".wav"), m_dir / "game"},
            m_dir.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return {ReadFile(m_dir / shot), ReadFile(m_dir / ("vars" + suffix + ".txt")),
                ReadFile(m_dir / ("mix" + suffix + ".wav"))};
    }

    // The variable dump without the temporary variables, which each run
    // has for itself.
    static std::string Lasting(const std::string& dump)
    {
        std::istringstream in(dump);
        std::string line, out;
        while (std::getline(in, line))
            if (line.rfind("t.", 0) != 0) out += line + "\n";
        return out;
    }
};

TEST_F(SaveGame, ALoadInANewRunShowsHoldsAndPlaysWhatWasSaved)
{
    WriteSystemIni("[WINDOWS]\nWIDTH=128\nHEIGHT=64\nCHARSET=utf-8\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n");
    WriteFile(m_dir / "game/music.wav", ConstantWave(2, 1000, 44100));
    WriteFile(m_dir / "game/se.wav", ConstantWave(1, 300, 4410));
    WriteFile(m_dir / "game/main.iet",
              "[var name=t.saved system=file_exist file=slot1.dat save=1]\n"
              "[if estimate=$t.saved]\n"
              "[var name=s.loaded data=1]\n"
              "[load file=slot1.dat]\n"
              "[/if]\n"
              "[chgmsg id=msg stack=0]\n"
              "[lyc id=bg width=128 height=64 color=204060]\n"
              "[lyc id=box width=8 height=8 color=FF0000]\n"
              // An endless tween comes back running; one that ends comes back
              // at its end, and the picture would differ while it runs.
              "[lytween id=box param=left from=0 to=100 time=2000 loop=-1]\n"
              "[flip]\n"
              "[splay file=music.wav gain=800]\n"
              "[seplay id=se file=se.wav loop=1 pan=-300]\n"
              "[var name=f.score data=42]\n"
              "[var name=f.name data=あいう]\n"
              "[ruby text=かな]漢字[/ruby]です\n"
              "[save file=slot1.dat]\n"
              "@\n"
              "[var name=f.after data=1]\n");

    const CRunFiles saved = RunOnce("1");
    ASSERT_TRUE(FileExists(m_dir / "game/slot1.dat"));
    const CRunFiles loaded = RunOnce("2");
    EXPECT_TRUE(Has("vars2.txt", "s.loaded=1\n")) << "the second run loaded";
    EXPECT_TRUE(Has("vars2.txt", "f.score=42\n"));
    EXPECT_FALSE(Has("vars2.txt", "f.after=1\n")) << "it waits at the same click wait";

    ASSERT_FALSE(saved.shot.empty());
    EXPECT_TRUE(saved.shot == loaded.shot) << "the screenshots differ";
    EXPECT_EQ(Lasting(saved.vars), Lasting(loaded.vars).replace(Lasting(loaded.vars).find("s.loaded=1\n"), 11, ""));
    ASSERT_GT(saved.audio.size(), 44u);
    EXPECT_TRUE(saved.audio == loaded.audio) << "the sound differs";
}

}  // namespace
}  // namespace quorvel::test
