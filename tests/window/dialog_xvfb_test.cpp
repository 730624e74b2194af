// The dialog's own window under Xvfb, driven by X input through xdotool:
// typing into its field and Return, and a click on Cancel. Skipped when Xvfb
// or xdotool is not installed.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "window/xvfb_script.h"

namespace quorvel::test {
namespace {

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
    // Starts the game under a fresh X server, waits for the dialog window ($D)
    // to be mapped and to have the keyboard, then runs body; prints the
    // game's log.
    CommandResult Run(const std::string& body)
    {
        return RunGameUnderXvfb(m_game.path(),
                                "wait_for 'the dialog window to be mapped' named_window Ask\n"
                                "xdotool getwindowgeometry $D | grep Geometry\n"
                                // The window first seen may be replaced while SDL sets the
                                // window up: the dialog is looked for again on every try.
                                "dialog_has_keyboard() { named_window Ask && has_keyboard $D; }\n"
                                "wait_for 'the dialog window to have the keyboard' dialog_has_keyboard\n"
                                // The dialog ignores answers in its first half second: the
                                // answer is given again until the game has it.
                                "answered() { logged 'main.iet(2)'; }\n" +
                                    body);
    }
    TempDir m_game;
};

TEST_F(DialogUnderXvfb, TypedTextAndReturnAnswerTheDialog)
{
    const CommandResult result =
        Run("xdotool key BackSpace BackSpace BackSpace BackSpace BackSpace\nxdotool type Bob\n"
            "answer() { answered || { xdotool key Return; false; }; }\n"
            "wait_for 'Return to answer the dialog' answer\n");
    // Five bytes of message: the 22-byte minimum width, one line.
    EXPECT_NE(result.out.find("Geometry: 240x80"), std::string::npos) << result.out << result.err;
    EXPECT_NE(result.out.find("main.iet(2): 1\nmain.iet(3): Bob\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("exit=0"), std::string::npos) << result.out;
}

TEST_F(DialogUnderXvfb, AClickOnCancelAnswersZeroWithTheText)
{
    // Cancel is centred in the right half: 100 × 30 at (130, 40).
    const CommandResult result = Run("answer() { answered || { xdotool mousemove --window $D 180 55 click 1; false; }; }\n"
                                     "wait_for 'a click on Cancel to answer the dialog' answer\n");
    EXPECT_NE(result.out.find("main.iet(2): 0\nmain.iet(3): Alice\n"), std::string::npos)
        << result.out << result.err;
    EXPECT_EQ(result.out.find("running"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace quorvel::test
