// quorvel-pack run as a program; what it writes is read back through the
// engine's own archive reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fs/pack_file.h"
#include "fs/pack_writer.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace quorvel {
namespace {

using test::BinaryPath;
using test::CommandResult;
using test::FileExists;
using test::ReadFile;
using test::RunCommand;
using test::TempDir;
using test::WriteFile;

// 3 * 256 = 768 bytes, the size the list test expects for bg\sky.png.
std::string AllByteValues()
{
    std::string bytes;
    // Several rounds, so that scrambling wraps its 20-byte key many times.
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

// Member name in the archive -> content, and the same files on disk below in/.
const std::map<std::string, std::string>& SampleMembers()
{
    // Built once; std::map keeps the names sorted, and the list output is expected in that order.
    // The set covers nested folders, binary bytes and an empty member.
    static const std::map<std::string, std::string> members = {
        {"a.txt", "alpha"},
        {"bg\\deep\\note.txt", "nested twice"},
        {"bg\\sky.png", AllByteValues()},
        {"empty.dat", ""},
    };
    return members;
}

// Turns the archive's backslash separators into the slashes used for the paths on disk.
std::string NativeName(std::string name)
{
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

// The member as a loader of the engine reads it; nothing when it will not open.
std::optional<std::string> EngineRead(const std::string& name)
{
    // Open returns nonzero on failure; the loop stops when Read returns 0, so the 768-byte member
    // takes eight reads.
    CQuorvelPackFile file;
    if (file.Open(name)) return std::nullopt;
    std::string bytes;
    char buffer[100];
    while (size_t n = file.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
    return bytes;
}

class PackToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The archive names in the tests are relative, so the temporary folder becomes the current
        // directory and the previous one is kept for TearDown.
        m_previous = fs::current_path();
        fs::current_path(m_dir.path());
        // Caches left by an earlier test could serve an archive of the same name.
        ClearArchiveCaches();
        for (const auto& [name, bytes] : SampleMembers()) WriteFile(m_dir / ("in/" + NativeName(name)), bytes);
    }

    void TearDown() override
    {
        // Puts back the directory, the pack path and the caches, so later tests do not see this
        // test's archives.
        fs::current_path(m_previous);
        SetPackPath("root.pfs");
        ClearArchiveCaches();
    }

    CommandResult Pack(std::vector<std::string> args)
    {
        // The tool's path becomes argv[0]; the command runs inside the temporary folder.
        args.insert(args.begin(), BinaryPath("quorvel-pack"));
        return RunCommand(args, m_dir.path());
    }

    // Every sample member read through the engine with the pack path set.
    void ExpectSampleMembers(const std::string& packPath)
    {
        // Clearing the caches first makes the engine load the archive afresh from packPath.
        ClearArchiveCaches();
        SetPackPath(packPath);
        for (const auto& [name, bytes] : SampleMembers()) {
            auto read = EngineRead(name);
            ASSERT_TRUE(read.has_value()) << name;
            EXPECT_EQ(*read, bytes) << name;
        }
    }

    TempDir m_dir;
    fs::path m_previous;
};

class PackToolVersionTest : public PackToolTest, public ::testing::WithParamInterface<int> {};

TEST_P(PackToolVersionTest, CreateListAndExtractRoundTrip)
{
    const int version = GetParam();
    CommandResult created = Pack({"create", "-v", std::to_string(version), "game.pfs", "in"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    auto archive = CPackFile::LoadArchive("game.pfs", true);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->version, version);
    ExpectSampleMembers("game.pfs");

    std::string expected;
    // One line per member: name, size and the file holding it, separated by tabs, in the map's
    // order.
    for (const auto& [name, bytes] : SampleMembers())
        expected += name + "\t" + std::to_string(bytes.size()) + "\tgame.pfs\n";
    CommandResult listed = Pack({"list", "game.pfs"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, expected);

    CommandResult extracted = Pack({"extract", "game.pfs", "out"});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    for (const auto& [name, bytes] : SampleMembers()) {
        ASSERT_TRUE(FileExists(m_dir / ("out/" + NativeName(name)))) << name;
        EXPECT_EQ(ReadFile(m_dir / ("out/" + NativeName(name))), bytes) << name;
    }
}

// Runs the round trip for versions 0 through 9.
INSTANTIATE_TEST_SUITE_P(EveryVersion, PackToolVersionTest, ::testing::Range(0, 10));

TEST_F(PackToolTest, CreateDefaultsToTheNewestVersion)
{
    ASSERT_EQ(Pack({"create", "game.pfs", "in"}).exitCode, 0);
    auto archive = CPackFile::LoadArchive("game.pfs", true);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->version, CPackWriter::kNewestVersion);
}

TEST_F(PackToolTest, Version0RefusesNamesLongerThanItsField)
{
    // 100 + 1 + 200 bytes: too long for the 260-byte field, fine elsewhere.
    std::string longName = std::string(100, 'd') + "/" + std::string(200, 'f');
    // The 301-byte name includes a subfolder, so it is stored as 100 'd', a backslash and 200 'f'.
    WriteFile(m_dir / ("long/" + longName), "x");
    CommandResult refused = Pack({"create", "-v", "0", "old.pfs", "long"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("version 0"), std::string::npos) << refused.err;
    // A refused create must leave no archive behind.
    EXPECT_FALSE(FileExists(m_dir / "old.pfs"));

    ASSERT_EQ(Pack({"create", "-v", "1", "new.pfs", "long"}).exitCode, 0);
    SetPackPath("new.pfs");
    EXPECT_EQ(EngineRead(std::string(100, 'd') + "\\" + std::string(200, 'f')), "x");
}

TEST_F(PackToolTest, PatchTakesTheNumberAboveTheHighestAndWins)
{
    ASSERT_EQ(Pack({"create", "game.pfs", "in"}).exitCode, 0);
    WriteFile(m_dir / "fix1/a.txt", "first fix");
    WriteFile(m_dir / "fix2/a.txt", "second fix");
    WriteFile(m_dir / "fix2/new.txt", "added");

    CommandResult first = Pack({"patch", "game.pfs", "fix1"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The first patch takes the suffix 000.
    EXPECT_EQ(first.out, "game.pfs.000\n");
    // A gap below the highest patch is not reused: a lower number would lose.
    fs::rename(m_dir / "game.pfs.000", m_dir / "game.pfs.004");
    CommandResult second = Pack({"patch", "-v", "2", "game.pfs", "fix2"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // The highest existing suffix is 004, so the next patch takes 005.
    EXPECT_EQ(second.out, "game.pfs.005\n");

    CommandResult listed = Pack({"list", "game.pfs"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // "second fix" is 10 bytes; members the patches did not touch still list the base archive.
    EXPECT_NE(listed.out.find("a.txt\t10\tgame.pfs.005\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("new.txt\t5\tgame.pfs.005\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("bg\\sky.png\t768\tgame.pfs\n"), std::string::npos) << listed.out;
    SetPackPath("game.pfs");
    EXPECT_EQ(EngineRead("a.txt"), "second fix");

    CommandResult extracted = Pack({"extract", "game.pfs", "out"});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(ReadFile(m_dir / "out/a.txt"), "second fix");
    EXPECT_EQ(ReadFile(m_dir / "out/new.txt"), "added");

    // With 999 taken there is no higher three-digit suffix, so the patch must fail and its message
    // must name 999.
    WriteFile(m_dir / "game.pfs.999", "taken");
    CommandResult full = Pack({"patch", "game.pfs", "fix1"});
    EXPECT_NE(full.exitCode, 0);
    EXPECT_NE(full.err.find("999"), std::string::npos) << full.err;
}

TEST_F(PackToolTest, ExtractRefusesNamesThatLeaveTheFolderAndReadsOnlyMembers)
{
    // With "out" as the folder, "..\evil", "a\..\..\evil2" and "x/../../evil3" would land in the
    // temporary folder itself.
    const std::vector<std::string> hostile = {
        "..\\evil", "\\rooted", "a\\\\b", "a\\..\\..\\evil2", "x/../../evil3", ".",
    };
    std::vector<CPackWriter::Member> members;
    for (const auto& name : hostile) members.push_back(CPackWriter::FromBytes(name, {'b', 'a', 'd'}));
    members.push_back(CPackWriter::FromBytes("good.txt", {'m', 'e', 'm', 'b', 'e', 'r'}));
    platform::CAtomicFileWriter out;
    // Open, Write and Commit each return false on success.
    ASSERT_FALSE(out.Open("hostile.pfs"));
    ASSERT_FALSE(CPackWriter::Write(out, 9, members));
    ASSERT_FALSE(out.Commit());
    // A plain file of a member's name must not be taken for the member.
    WriteFile(m_dir / "good.txt", "plain file");

    CommandResult extracted = Pack({"extract", "hostile.pfs", "out"});
    EXPECT_NE(extracted.exitCode, 0);
    // The valid member is still written even though the run fails overall.
    EXPECT_EQ(ReadFile(m_dir / "out/good.txt"), "member");
    // Every refused name is reported on the error stream.
    for (const auto& name : hostile) EXPECT_NE(extracted.err.find(name), std::string::npos) << name;
    for (const char* escaped : {"evil", "evil2", "evil3"}) EXPECT_FALSE(FileExists(m_dir / escaped));
    size_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(m_dir / "out"))
        written += entry.is_regular_file() ? 1 : 0;
    // Exactly one regular file, good.txt, appears under out.
    EXPECT_EQ(written, 1u);
}

class PackToolAttachTest : public PackToolTest, public ::testing::WithParamInterface<int> {};

TEST_P(PackToolAttachTest, ElfExecutableCarriesTheArchiveAndStillRuns)
{
    const int version = GetParam();
    // A real program is copied so that running it after attach shows the archive did not stop it
    // from working.
    fs::copy_file("/bin/true", m_dir / "game");
    ASSERT_EQ(Pack({"create", "-v", std::to_string(version), "game.pfs", "in"}).exitCode, 0);
    // Patches stay files beside the archive; only its own members are carried.
    WriteFile(m_dir / "fix/a.txt", "patched");
    ASSERT_EQ(Pack({"patch", "game.pfs", "fix"}).exitCode, 0);

    CommandResult attached = Pack({"attach", "game", "game.pfs"});
    ASSERT_EQ(attached.exitCode, 0) << attached.err;
    EXPECT_EQ(RunCommand({m_dir / "game"}).exitCode, 0);
    auto archive = CPackFile::LoadArchive("game", true);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->version, version);
    // The expected members are the originals, so a.txt must read "alpha" and not the patched text.
    ExpectSampleMembers("game");
}

INSTANTIATE_TEST_SUITE_P(SomeVersions, PackToolAttachTest, ::testing::Values(0, 1, 5, 9));

TEST_F(PackToolTest, MzExecutableCarriesTheArchive)
{
    // Only the MZ mark is set; bytes 28 to 31 stay zero.
    std::string stub(64, '\0');
    stub[0] = 'M';
    stub[1] = 'Z';
    WriteFile(m_dir / "game.exe", stub + "stub code");
    ASSERT_EQ(Pack({"create", "game.pfs", "in"}).exitCode, 0);
    CommandResult attached = Pack({"attach", "game.exe", "game.pfs"});
    ASSERT_EQ(attached.exitCode, 0) << attached.err;
    // 64 + 9 = 73: the stub and its code must come first and unchanged.
    EXPECT_EQ(ReadFile(m_dir / "game.exe").substr(0, 73), stub + "stub code");
    ExpectSampleMembers("game.exe");
}

TEST_F(PackToolTest, AttachRefusesWhatTheEngineWouldNotFind)
{
    ASSERT_EQ(Pack({"create", "game.pfs", "in"}).exitCode, 0);
    std::string taken(64, '\0');
    taken[0] = 'M';
    taken[1] = 'Z';
    // A nonzero word here is one the engine would take as the base, so attaching is refused.
    taken[28] = 1;  // the header word the engine would take as the base
    WriteFile(m_dir / "taken.exe", taken);
    WriteFile(m_dir / "notes.txt", "not a program");
    // Both targets must be refused with a message and left byte for byte as before.
    for (const char* target : {"taken.exe", "notes.txt"}) {
        std::string before = ReadFile(m_dir / target);
        CommandResult refused = Pack({"attach", target, "game.pfs"});
        EXPECT_NE(refused.exitCode, 0) << target;
        EXPECT_FALSE(refused.err.empty()) << target;
        EXPECT_EQ(ReadFile(m_dir / target), before) << target;
    }
}

TEST_F(PackToolTest, ErrorsExitNonZeroWithOneLine)
{
    const std::vector<std::vector<std::string>> failing = {
        {"create", "game.pfs", "missing"},
        {"create", "-v", "10", "game.pfs", "in"},
        {"create", "-v", "x", "game.pfs", "in"},
        {"create", "-q", "game.pfs", "in"},
        {"create", "game.pfs"},
        {"list", "-v", "1", "game.pfs"},
        {"list", "missing.pfs"},
        {"extract", "missing.pfs", "out"},
        {"attach", "missing", "game.pfs"},
        {"frobnicate"},
    };
    for (const auto& args : failing) {
        CommandResult result = Pack(args);
        // Shows the command and its first argument in any failure message.
        std::string shown = args[0] + (args.size() > 1 ? " " + args[1] : "");
        EXPECT_NE(result.exitCode, 0) << shown;
        ASSERT_FALSE(result.err.empty()) << shown;
        // The error is a single line: its only newline is the last character.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << shown << ": " << result.err;
    }
    // None of the failing commands may have created the archive.
    EXPECT_FALSE(FileExists(m_dir / "game.pfs"));
}

TEST_F(PackToolTest, HelpPrintsUsage)
{
    // No arguments and --help both exit with 0 and print usage on standard output.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"--help"}}) {
        CommandResult result = Pack(args);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_NE(result.out.find("usage: quorvel-pack"), std::string::npos);
    }
}

}  // namespace
}  // namespace quorvel
