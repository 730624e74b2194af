// Whole games of tests/games run headless by the quorvel program: command and
// control skip, a key held past the repeat delay, dialogs answered by the
// input script.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/test_support.h"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

// The game variables (not "s.") and the status flags of a dump.
std::map<std::string, std::string> ReadDump(const std::string& path)
{
    std::map<std::string, std::string> values;
    const std::string text = ReadFile(path);
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = text.find('\n', begin);
        const std::string line = text.substr(begin, end - begin);
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return values;
}

class WindowGames : public ::testing::Test {
protected:
    // Copies tests/games/<game>, plays it with the input script (dump names
    // in it are relative to the temporary folder) and answers the exit code.
    int Play(const std::string& game, const std::string& input, const std::vector<std::string>& options = {})
    {
        fs::copy(SourcePath("tests/games/" + game), m_dir / "game", fs::copy_options::recursive);
        WriteFile(m_dir / "input.txt", input);
        std::vector<std::string> argv = {BinaryPath("quorvel"), "-headless", "-input", m_dir / "input.txt",
                                         "-dumpvars", m_dir / "end.txt"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(m_dir / "game");
        m_result = RunCommand(argv, m_dir.path());
        return m_result.exitCode;
    }
    std::map<std::string, std::string> Dump(const std::string& name) { return ReadDump(m_dir / name); }

    TempDir m_dir;
    CommandResult m_result;
};

// While a skip runs the frames are not paced and the virtual clock moves 16 ms
// a frame, so each tenth-of-a-second pause ends in the seventh frame after it
// began (112 ms > 100 ms). The skip starts at frame 5 with page 1, and page
// k + 1 comes at frame 5 + 7k: by the dump before frame 60, frames 5..59 have
// turned pages 1 to 8.
constexpr const char* kPagesByFrame60 = "8";

TEST_F(WindowGames, CommandSkipTurnsUnreadPagesUntilAnyKeyStopsIt)
{
    ASSERT_EQ(Play("skip", "5 key 16\n60 dumpvars during.txt\n61 key 32\n120 dumpvars after.txt\n",
                   {"-frames", "200"}),
              0)
        << m_result.err;
    auto during = Dump("during.txt"), after = Dump("after.txt"), end = Dump("end.txt");
    EXPECT_EQ(during["s.status.commandskip"], "1");
    EXPECT_EQ(during["f.page"], kPagesByFrame60);
    // The space bar stopped it; without clicks the page stays.
    EXPECT_EQ(after["s.status.commandskip"], "0");
    EXPECT_EQ(end["f.page"], after["f.page"]);
    EXPECT_EQ(end.count("f.done"), 0u);
}

TEST_F(WindowGames, ControlSkipRunsWhileCtrlIsHeld)
{
    ASSERT_EQ(Play("skip", "5 down 162\n60 dumpvars during.txt\n60 up 162\n120 dumpvars after.txt\n",
                   {"-frames", "200"}),
              0)
        << m_result.err;
    auto during = Dump("during.txt"), after = Dump("after.txt"), end = Dump("end.txt");
    EXPECT_EQ(during["s.status.controlskip"], "1");
    EXPECT_EQ(during["f.page"], kPagesByFrame60);
    EXPECT_EQ(after["s.status.controlskip"], "0");
    EXPECT_EQ(end["f.page"], after["f.page"]);
}

TEST_F(WindowGames, WithoutAKeyNoPageTurns)
{
    ASSERT_EQ(Play("skip", "", {"-frames", "200"}), 0) << m_result.err;
    EXPECT_EQ(Dump("end.txt")["f.page"], "0");
}

TEST_F(WindowGames, AKeyHeldPastTheRepeatDelayRepeatsOnlyForARepeatHandler)
{
    // Each key is held for 60 frames, about a second.
    ASSERT_EQ(Play("key_repeat", "10 down 90\n70 up 90\n100 down 88\n160 up 88\n", {"-frames", "200"}), 0)
        << m_result.err;
    auto end = Dump("end.txt");
    EXPECT_EQ(end["f.once"], "1");
    // X counts its press at frame 100, then every frame from the one that
    // reads more than 500 ms after it up to frame 159, its last held frame.
    // At 60 frames a second that is frame 131 for certain (516 ms) and frame
    // 130 when the clock's 16 and 17 ms steps have added up past 500 ms
    // exactly: 1 + 29 or 1 + 30.
    const std::string repeat = end["f.repeat"];
    EXPECT_TRUE(repeat == "30" || repeat == "31") << repeat;
}

TEST_F(WindowGames, DialogAnswersWaitForTheirDialogAndItsHalfSecond)
{
    // Both answers are given at frame 0: the first waits for the half-second
    // guard of the first dialog, the second for the second dialog to open.
    ASSERT_EQ(Play("dialog", "0 dialog 1 Bob\n0 dialog 0\n20 dumpvars early.txt\n100 click 10 10\n"), 0)
        << m_result.err;
    auto early = Dump("early.txt"), end = Dump("end.txt");
    EXPECT_EQ(early["f.asked"], "0");
    EXPECT_EQ(early["s.status.windowbutton"], "0");
    const std::pair<const char*, const char*> expected[] = {
        {"f.asked", "1"}, {"f.named", "1"}, {"f.name", "Bob"}, {"f.keep", "0"}, {"f.done", "1"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(end[name], value) << name;
}

TEST_F(WindowGames, ADialogAnswerWithoutTextKeepsTheField)
{
    ASSERT_EQ(Play("dialog", "0 dialog 1\n0 dialog 1\n100 click 10 10\n"), 0) << m_result.err;
    auto end = Dump("end.txt");
    EXPECT_EQ(end["f.name"], "Alice");
    EXPECT_EQ(end["f.keep"], "1");
}

}  // namespace
}  // namespace quorvel::test
