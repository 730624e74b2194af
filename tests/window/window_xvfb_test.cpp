// The real window under Xvfb, driven by X input through xdotool: its client
// size, a click and Return advancing click waits, Alt+Return switching to full
// screen and back. Skipped when Xvfb or xdotool is not installed.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "window/xvfb_script.h"

namespace quorvel::test {
namespace {

// Starts the game under a fresh X server, waits for its window ($W) and for
// the script's first "ready" line (so the script waits at its click wait),
// puts the cursor over the window and gives it the keyboard, then runs body.
CommandResult RunUnderXvfb(const std::string& game, const std::string& body, const std::string& environment = "")
{
    return RunGameUnderXvfb(game,
                            "wait_for 'the game window to be mapped' game_window\n"
                            "wait_for 'the script to say it is ready' logged ready\n"
                            "xdotool mousemove --window $W 10 10\n"
                            "wait_for 'the game window to have the keyboard' has_keyboard $W\n" +
                                body,
                            environment);
}

class WindowUnderXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Installed("xvfb-run") || !Installed("xdotool"))
            GTEST_SKIP() << "xvfb-run or xdotool is not installed (scripts/install-deps installs them)";
        WriteFile(m_game / "system.ini", "[WINDOWS]\nWIDTH=640\nHEIGHT=480\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n");
    }
    TempDir m_game;
};

TEST_F(WindowUnderXvfb, TheWindowHasTheClientSizeAndClicksAndReturnAdvanceClickWaits)
{
    WriteFile(m_game / "main.iet",
              "[debugprint data=ready]\n@\n[debugprint data=clicked]\n@\n[debugprint data=returned]\n");
    const CommandResult result = RunUnderXvfb(m_game.path(),
                                              "xdotool getwindowgeometry $W | grep Geometry\n"
                                              "xdotool click 1\n"
                                              // A slow frame (a sanitizer build) could take the click and
                                              // the key in one frame, where one role edge acts once; the
                                              // key goes only after the click was seen.
                                              "wait_for 'the click to end the first wait' logged clicked\n"
                                              "xdotool key Return\n");
    EXPECT_NE(result.out.find("Geometry: 640x480"), std::string::npos) << result.out << result.err;
    EXPECT_NE(result.out.find("main.iet(3): clicked\nmain.iet(5): returned\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("running"), std::string::npos) << "the game did not end by itself";
    EXPECT_NE(result.out.find("exit=0"), std::string::npos) << result.out;
}

TEST_F(WindowUnderXvfb, AltReturnSwitchesToFullScreenAndBackWithoutAdvancing)
{
    // Space only shows that the game has gone on past the second switch.
    WriteFile(m_game / "main.iet",
              "[setonpush key=32 label=space call=1]\n[jump label=main]\n"
              "*space\n[debugprint data=space]\n[return]\n"
              "*main\n[debugprint data=ready]\n@\n[debugprint data=advanced]\n");
    const CommandResult result = RunUnderXvfb(m_game.path(),
                                              "xdotool keydown alt key Return keyup alt\n"
                                              "wait_for 'the window to cover the screen' geometry_is 1280x1024\n"
                                              "xdotool getwindowgeometry $W | grep Geometry\n"
                                              "xdotool keydown alt key Return keyup alt\n"
                                              "wait_for 'the window to have its own size again' geometry_is 640x480\n"
                                              "xdotool getwindowgeometry $W | grep Geometry\n"
                                              "wait_for 'the game window to have the keyboard' has_keyboard $W\n"
                                              "xdotool key space\n"
                                              "wait_for 'Space to run its handler' logged space\n"
                                              "kill $P\n");
    EXPECT_NE(result.out.find("Geometry: 1280x1024\n  Geometry: 640x480\n"), std::string::npos)
        << result.out << result.err;
    EXPECT_NE(result.out.find("main.iet(4): space\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("advanced"), std::string::npos) << result.out;
}

TEST_F(WindowUnderXvfb, TheCaptionNamesTheWindowAndTheCloseButtonEndsTheGame)
{
    if (!Installed("python3")) GTEST_SKIP() << "python3 is not installed (scripts/install-deps installs it)";
    WriteFile(m_game / "main.iet",
              "[caption data=\"Quorvel window test\"]\n[debugprint data=ready]\n@\n[debugprint data=advanced]\n");
    const CommandResult result = RunUnderXvfb(
        m_game.path(),
        // The caption is set by the first frame: wait for it, then close.
        "named() { N=$(xdotool getwindowname $W 2>/dev/null); [ \"$N\" = \"Quorvel window test\" ]; }\n"
        "wait_for 'the caption' named\n"
        "echo \"name=$N\"\n"
        "python3 '" + SourcePath("tests/window/tools/close_window.py") + "' $W\n");
    EXPECT_NE(result.out.find("name=Quorvel window test\n"), std::string::npos) << result.out << result.err;
    EXPECT_EQ(result.out.find("running"), std::string::npos) << "the close button did not end the game\n" << result.out;
    EXPECT_NE(result.out.find("exit=0"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("advanced"), std::string::npos) << result.out;
}

// A key held while another window takes the keyboard and gives it back: the
// game must not take the key's next auto-repeated press for a new one. A key
// let go while away reads released, so pressing it again is a press.
TEST_F(WindowUnderXvfb, AKeyHeldWhileAnotherWindowHasTheKeyboardIsNoNewPressWhenTheWindowComesBack)
{
    if (!Installed("xlogo") || !Installed("python3"))
        GTEST_SKIP() << "xlogo or python3 is not installed (scripts/install-deps installs them)";
    // Role 0 only clicks, so that Return is counted by its own push handler alone.
    WriteFile(m_game / "main.iet",
              "[keyconfig role=0 keys=1]\n[setonpush key=13 label=ret call=1]\n[setonpush key=32 label=space call=1]\n"
              "[jump label=main]\n*ret\n[debugprint data=return]\n[return]\n"
              "*space\n[debugprint data=space]\n[return]\n"
              "*main\n[debugprint data=ready]\n@\n[debugprint data=done]\n");
    const std::string awayAndBack =
        "xlogo & X=$!\n"
        "other_window() { O=$(xdotool search --onlyvisible --class xlogo 2>/dev/null | head -1); [ -n \"$O\" ]; }\n"
        "wait_for 'another window to be mapped' other_window\n"
        "wait_for 'the other window to have the keyboard' has_keyboard $O\n";
    const std::string back = "wait_for 'the game window to have the keyboard again' has_keyboard $W\n";
    const CommandResult held = RunUnderXvfb(
        m_game.path(),
        "xdotool keydown Return\n"
        "wait_for 'the first Return to run its handler' logged return\n" + awayAndBack + back +
            // The server repeats the held key: once a repeat has reached the game
            // window, Space shows that the game has taken it.
            "python3 '" + SourcePath("tests/window/tools/wait_for_key_press.py") + "' $W Return\n"
            "xdotool key space\n"
            "wait_for 'Space to run its handler' logged space\n"
            "xdotool keyup Return\nxdotool click 1\n"
            "kill $X\n");
    // Handlers' lines are indented in the log.
    EXPECT_EQ(held.out.find("gave up"), std::string::npos) << held.out << held.err;
    EXPECT_NE(held.out.find("main.iet(12): ready\n  main.iet(6): return\n  main.iet(9): space\nmain.iet(14): done\n"), std::string::npos)
        << "Return came back as a new press\n" << held.out;

    const CommandResult letGo = RunUnderXvfb(
        m_game.path(),
        "xdotool keydown Return\n"
        "wait_for 'the first Return to run its handler' logged return\n" + awayAndBack +
            "xdotool keyup Return\n" + back +
            "xdotool key Return\n"
            "wait_for 'the second Return to run its handler' logged_times return 2\n"
            "xdotool click 1\n"
            "kill $X\n");
    EXPECT_EQ(letGo.out.find("gave up"), std::string::npos) << letGo.out << letGo.err;
    EXPECT_NE(letGo.out.find("main.iet(12): ready\n  main.iet(6): return\n  main.iet(6): return\nmain.iet(14): done\n"), std::string::npos)
        << letGo.out << letGo.err;
}

// The cursor leaves the window that has the keyboard: the game still knows
// where it is, so a layer reaching past the window's edge stays under it.
TEST_F(WindowUnderXvfb, TheCursorOutsideTheWindowInFrontKeepsItsPlace)
{
    WriteFile(m_game / "main.iet",
              "[lyc id=0 width=640 height=480 color=404040]\n"
              "[lyc id=a width=200 height=100 color=FF0000]\n[lyprop id=a left=600 top=0]\n"
              "[setonrollover id=a label=over call=1]\n[setonrollout id=a label=out call=1]\n[flip]\n"
              "[jump label=main]\n*over\n[debugprint data=over]\n[return]\n*out\n[debugprint data=out]\n[return]\n"
              "*main\n[debugprint data=ready]\n@\n[debugprint data=done]\n");
    const CommandResult result = RunUnderXvfb(m_game.path(),
                                              "xdotool mousemove --window $W 620 50\n"
                                              "wait_for 'the cursor to come over the layer' logged over\n"
                                              // Past the window's right edge, still over the layer; the
                                              // key reaches the game after the cursor has left.
                                              "xdotool mousemove --window $W 700 50\n"
                                              "xdotool key Return\n");
    EXPECT_NE(result.out.find("main.iet(15): ready\n  main.iet(9): over\nmain.iet(17): done\n"), std::string::npos)
        << "the cursor read as gone when it left the window\n" << result.out << result.err;
}

// Reads a window dump of the X server (xwd's format: a big-endian header, a
// colour map, then rows of 32-bit pixels) and answers the pixel at x, y as
// 0xRRGGBB, or -1 when the dump is not of that form.
int64_t XwdPixel(const std::string& dump, int x, int y)
{
    auto field = [&dump](size_t index) -> uint32_t {
        if (dump.size() < (index + 1) * 4) return 0;
        const auto* p = reinterpret_cast<const unsigned char*>(dump.data()) + index * 4;
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    };
    const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const uint32_t bitsPerPixel = field(11), bytesPerLine = field(12), colors = field(19);
    if (bitsPerPixel != 32 || x < 0 || y < 0 || static_cast<uint32_t>(x) >= width ||
        static_cast<uint32_t>(y) >= height)
        return -1;
    const size_t at = headerSize + size_t{colors} * 12 + size_t{bytesPerLine} * y + size_t{4} * x;
    if (at + 4 > dump.size()) return -1;
    const auto* p = reinterpret_cast<const unsigned char*>(dump.data()) + at;
    const uint32_t value = byteOrder == 0 ? (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]
                                          : (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    return value & 0xFFFFFF;
}

TEST_F(WindowUnderXvfb, TheWindowShowsTheComposedFrame)
{
    if (!Installed("xwd")) GTEST_SKIP() << "xwd is not installed (scripts/install-deps installs x11-apps)";
    // A grey background with a half-transparent red square at 100,100.
    WriteFile(m_game / "main.iet",
              "[lyc id=0 width=640 height=480 color=404040]\n"
              "[lyc id=a width=50 height=50 color=80FF0000]\n"
              "[lyprop id=a left=100 top=100]\n"
              // A line of a later frame than the flip's: the flip's frame is on the screen by then.
              "[flip][wait time=1][debugprint data=ready]\n@\n");
    const CommandResult result = RunUnderXvfb(m_game.path(),
                                              "dumped() { xwd -silent -id $W > \"$G/window.xwd\" 2>/dev/null; }\n"
                                              "wait_for 'a dump of the window' dumped\n"
                                              "xdotool click 1\n");
    const std::string dump = ReadFile(m_game / "window.xwd");
    ASSERT_FALSE(dump.empty()) << result.out << result.err;
    // 64 + ((255 - 64) * 128 >> 8) = 159 for red; 64 + ((0 - 64) * 128 >> 8) = 32 for the others.
    EXPECT_EQ(XwdPixel(dump, 10, 10), 0x404040);
    EXPECT_EQ(XwdPixel(dump, 100, 100), 0x9F2020);
    EXPECT_EQ(XwdPixel(dump, 149, 149), 0x9F2020);
    EXPECT_EQ(XwdPixel(dump, 150, 150), 0x404040);
}

TEST_F(WindowUnderXvfb, WithoutAnAudioDeviceTheGameRunsOnSilentlyAndSaysSoOnce)
{
    // A WAV of about 50 ms: 16-bit mono silence at 44.1 kHz.
    std::string wave = std::string("RIFF") + std::string("\x2c\x11\x00\x00", 4) + "WAVEfmt " +
                       std::string("\x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00", 20) +
                       "data" + std::string("\x08\x11\x00\x00", 4) + std::string(4360, '\0');
    WriteFile(m_game / "a.wav", wave);
    WriteFile(m_game / "main.iet", "[seplay id=a file=a.wav][wait se=a][debugprint data=played]\n");
    // The game ends by itself, perhaps before its window could be seen.
    const CommandResult result = RunGameUnderXvfb(m_game.path(), "", "SDL_AUDIODRIVER=no-such-driver");
    EXPECT_NE(result.out.find("quorvel: audio: no output device ("), std::string::npos) << result.out << result.err;
    EXPECT_NE(result.out.find("main.iet(1): played\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("exit=0"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace quorvel::test
