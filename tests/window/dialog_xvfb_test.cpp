// The dialog's own window under Xvfb, driven by X input through xdotool:
// typing into its field and Return, and a click on Cancel. Skipped when Xvfb
// or xdotool is not installed.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace quorvel::test {
namespace {

bool Installed(const char* program)
{
    return RunCommand({"/bin/sh", "-c", std::string("command -v ") + program}).exitCode == 0;
}

class DialogUnderXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Installed("xvfb-run") || !Installed("xdotool"))
            GTEST_SKIP() << "xvfb-run or xdotool is not installed (scripts/install-deps installs them)";
        WriteFile(m_game / "system.ini", "[WINDOWS]\nWIDTH=640\nHEIGHT=480\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n");
        WriteFile(m_game / "main.iet",
                  "[dialog title=Ask message=Alice varname=f.ok textfield=f.name]\n"
                  "[debugprint data=$f.ok]\n[debugprint data=$f.name]\n");
    }
    // Starts the game under a fresh X server, waits for the dialog window
    // ($D) and past its half second, then runs body; prints the game's log.
    CommandResult Run(const std::string& body)
    {
        const std::string script =
            "G='" + m_game.path() + "'\n'" + BinaryPath("quorvel") + "' \"$G\" 2>\"$G/err\" &\n" +
            "P=$!\n"
            "for i in $(seq 300); do D=$(xdotool search --onlyvisible --name '^Ask$' 2>/dev/null | head -1); "
            "[ -n \"$D\" ] && break; sleep 0.1; done\n"
            "xdotool getwindowgeometry $D | grep Geometry\n"
            // The window first seen may be replaced while SDL sets the
            // window up; the one standing after the half second is the dialog.
            "sleep 1; D=$(xdotool search --onlyvisible --name '^Ask$' | tail -1)\n"
            "xdotool windowfocus $D; sleep 0.2\n" +
            body +
            "\nfor i in $(seq 300); do kill -0 $P 2>/dev/null || break; sleep 0.1; done\n"
            "if kill -0 $P 2>/dev/null; then echo running; kill $P; fi\n"
            "wait $P; echo exit=$?\n"
            "cat \"$G/err\"\n";
        return RunCommand({"/usr/bin/timeout", "90", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "/bin/bash",
                           "-c", script});
    }
    TempDir m_game;
};

TEST_F(DialogUnderXvfb, TypedTextAndReturnAnswerTheDialog)
{
    const CommandResult result =
        Run("xdotool key BackSpace BackSpace BackSpace BackSpace BackSpace\nxdotool type Bob\nxdotool key Return\n");
    // Five bytes of message: the 22-byte minimum width, one line.
    EXPECT_NE(result.out.find("Geometry: 240x80"), std::string::npos) << result.out << result.err;
    EXPECT_NE(result.out.find("main.iet(2): 1\nmain.iet(3): Bob\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("exit=0"), std::string::npos) << result.out;
}

TEST_F(DialogUnderXvfb, AClickOnCancelAnswersZeroWithTheText)
{
    // Cancel is centred in the right half: 100 × 30 at (130, 40).
    const CommandResult result = Run("xdotool mousemove --window $D 180 55 click 1\n");
    EXPECT_NE(result.out.find("main.iet(2): 0\nmain.iet(3): Alice\n"), std::string::npos)
        << result.out << result.err;
    EXPECT_EQ(result.out.find("running"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace quorvel::test
