// Whole games run headless by the quorvel program: input scripts, the frame
// limit, the variable dump, the exit codes.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace quorvel::test {
namespace {

class HeadlessRun : public ::testing::Test {
protected:
    // Runs the game in m_dir with the input script and answers the exit code;
    // the dump is read into m_vars (the lines not starting with "s.").
    int Run(const std::string& input, std::vector<std::string> options = {})
    {
        WriteFile(m_dir / "input.txt", input);
        std::vector<std::string> argv = {BinaryPath("quorvel"), "-headless", "-input", m_dir / "input.txt",
                                         "-dumpvars", m_dir / "vars.txt"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(m_dir / "game");
        m_result = RunCommand(argv);
        m_vars.clear();
        const std::string dump = ReadFile(m_dir / "vars.txt");
        size_t begin = 0;
        while (begin < dump.size()) {
            size_t end = dump.find('\n', begin);
            const std::string line = dump.substr(begin, end - begin);
            if (line.rfind("s.", 0) != 0) m_vars += line + "\n";
            begin = end + 1;
        }
        return m_result.exitCode;
    }
    void Game(const std::string& script) { WriteFile(m_dir / "game/main.iet", script); }

    TempDir m_dir;
    CommandResult m_result;
    std::string m_vars;
};

TEST_F(HeadlessRun, ClicksAndReturnAdvanceClickWaitsAndTheGameEndsByItself)
{
    Game("@\n[var name=a data=1]\n@\n[var name=b data=\"x\\\\y\"]\n");
    EXPECT_EQ(Run("3 click 10 10\n10 key 13\n"), 0) << m_result.err;
    EXPECT_EQ(m_vars, "a=1\nb=x\\\\y\n");
}

TEST_F(HeadlessRun, TheFrameLimitEndsAGameThatWaits)
{
    Game("[var name=a data=1]\n@\n[var name=b data=2]\n");
    EXPECT_EQ(Run("", {"-frames", "5"}), 0) << m_result.err;
    EXPECT_EQ(m_vars, "a=1\n");
}

TEST_F(HeadlessRun, ALoopWithoutAWaitEndsEachFrameAndTheFrameLimitStillEndsTheRun)
{
    WriteFile(m_dir / "game/system.ini", "[WINDOWS]\nCHARSET=utf-8\nDEBUG_MODE=1\nDEBUG_LEVEL=1\n");
    Game("[var name=n data=0]\n*top\n[var name=n data=$n+1]\n[jump label=top]\n");
    EXPECT_EQ(Run("", {"-frames", "3"}), 0) << m_result.err;
    // A million blocks a frame, two blocks a turn, three frames.
    EXPECT_EQ(m_vars, "n=1500000\n");
    const std::string message = "main.iet(4): 待ちのないまま 1000000 個のブロックを実行しました。"
                                "ループに待ちがないかもしれません。続きは次のフレームで実行します。";
    EXPECT_NE(m_result.err.find(message), std::string::npos) << m_result.err;
    EXPECT_EQ(m_result.err.find(message), m_result.err.rfind(message)) << "reported once";
}

TEST_F(HeadlessRun, ScriptErrorsReachTheTerminalInEnglishUnlessThePlayerReadsJapanese)
{
    // No system.ini: the debug mode is off, yet a headless run shows errors.
    Game("[nosuchtag]\n[var name=a data=1]\n");
    const std::string japanese = "main.iet(1): [nosuchtag] 未知のタグ、または未定義のマクロです。";
    struct Case {
        const char* lang;
        const char* quiet;
        std::string err;
    };
    const Case cases[] = {
        {"LANG=C", "", japanese + " (unknown tag, or a macro that is not defined)\n"},
        {"LANG=ja_JP.UTF-8", "", japanese + "\n"},
        {"LANG=C", "-quiet", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.quiet);
        WriteFile(m_dir / "input.txt", "");
        // -quiet takes no value: it comes after the game folder.
        std::vector<std::string> argv = {"/usr/bin/env", "LC_ALL=", "LC_MESSAGES=", c.lang, BinaryPath("quorvel"),
                                         "-headless", m_dir / "game"};
        if (*c.quiet) argv.push_back(c.quiet);
        m_result = RunCommand(argv);
        EXPECT_EQ(m_result.exitCode, 0);
        EXPECT_EQ(m_result.err, c.err);
    }
}

TEST_F(HeadlessRun, AltReturnDoesNotAdvanceAClickWait)
{
    Game("@\n[var name=a data=1]\n");
    EXPECT_EQ(Run("2 down 164\n3 key 13\n6 up 164\n", {"-frames", "20"}), 0) << m_result.err;
    EXPECT_EQ(m_vars, "");
}

TEST_F(HeadlessRun, HoldingCtrlSkipsClickWaitsUntilReleased)
{
    Game("@\n[var name=a data=1]\n@\n[var name=b data=1]\n@\n[var name=c data=1]\n[wait time=100000]\n@\n"
         "[var name=d data=1]\n");
    EXPECT_EQ(Run("2 down 162\n40 up 162\n", {"-frames", "60"}), 0) << m_result.err;
    EXPECT_EQ(m_vars, "a=1\nb=1\nc=1\n");
}

TEST_F(HeadlessRun, QuitClosesTheWindowAndTheDumpsAreWritten)
{
    Game("[var name=a data=\"two\nlines\r\"]\n@\n[var name=b data=2]\n");
    EXPECT_EQ(Run("4 dumpvars " + m_dir / "early.txt" + "\n5 quit\n"), 0) << m_result.err;
    EXPECT_EQ(m_vars, "a=two\\nlines\\r\n");
    EXPECT_EQ(ReadFile(m_dir / "early.txt").rfind("a=two\\nlines\\r\n", 0), 0u);
}

TEST_F(HeadlessRun, AutoModeEndsAClickWaitAfterTheAutoModeWaitOnTheVirtualClock)
{
    // 1000 ms at 60 frames a second: the wait ends after about 60 frames.
    Game("[exec command=automode]@\n[var name=a data=1]\n@\n[var name=b data=1]\n");
    EXPECT_EQ(Run("", {"-frames", "50"}), 0);
    EXPECT_EQ(m_vars, "");
    EXPECT_EQ(Run("", {"-frames", "70"}), 0);
    EXPECT_EQ(m_vars, "a=1\n");
}

TEST_F(HeadlessRun, TheSeedMakesRandomNumbersRepeat)
{
    Game("[var name=a system=random min=1 max=1000000]\n[var name=b system=random min=1 max=1000000]\n");
    ASSERT_EQ(Run("", {"-seed", "42"}), 0) << m_result.err;
    const std::string first = m_vars;
    ASSERT_EQ(Run("", {"-seed", "42"}), 0);
    EXPECT_EQ(m_vars, first);
    ASSERT_EQ(Run("", {"-seed", "43"}), 0);
    EXPECT_NE(m_vars, first);
}

TEST_F(HeadlessRun, AGameThatCannotStartFailsWithTheBootReport)
{
    WriteFile(m_dir / "game/other.iet", "@\n");
    EXPECT_NE(Run(""), 0);
    EXPECT_NE(m_result.err.find("起動スクリプトの読み込みに失敗しました。"), std::string::npos) << m_result.err;
}

TEST_F(HeadlessRun, ABadInputScriptOrOptionStopsBeforeTheGame)
{
    Game("[var name=a data=1]\n");
    EXPECT_NE(Run("1 jump\n"), 0);
    EXPECT_NE(m_result.err.find("line 1: unknown command \"jump\""), std::string::npos) << m_result.err;
    EXPECT_NE(Run("", {"-frames", "ten"}), 0);
    EXPECT_NE(Run("", {"-seed", "-1"}), 0);
}

TEST(WindowStart, WithoutADisplayTheWindowCannotBeMadeAndTheProgramSaysSo)
{
    TempDir game;
    WriteFile(game / "main.iet", "@\n");
    const CommandResult result =
        RunCommand({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", BinaryPath("quorvel"), game.path()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("起動エラー: ウィンドウの生成に失敗しました。\n"
                              "デスクトップ解像度が低すぎることが原因の可能性があります。\n"),
              std::string::npos)
        << result.err;
}

}  // namespace
}  // namespace quorvel::test
