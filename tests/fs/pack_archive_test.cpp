// Archives written by CPackWriter in every version and read back, and the
// resolution order: plain files, patches, nested archives, magic paths.
#include <gtest/gtest.h>

#include <random>

#include "archive_fixture.h"

namespace quorvel {
namespace {

using test::Members;
using test::ReadMember;
using ArchiveTest = test::ArchiveFolderTest;

std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

Members SampleMembers()
{
    return {
        {"a.txt", "alpha"},
        {"bg\\sky.png", RandomBytes(5000, 1)},
        {"empty.dat", ""},
        {"se\\\x83\x5c\x83\x93.ogg", RandomBytes(77, 2)},  // Shift_JIS bytes, one of them a backslash
        {"zz\\deep\\last.bin", RandomBytes(1 << 16, 3)},
    };
}

TEST_F(ArchiveTest, EveryVersionReadsBackByteForByte)
{
    for (int version = 0; version <= CPackWriter::kNewestVersion; ++version) {
        SCOPED_TRACE(version);
        ClearArchiveCaches();
        Pack("root.pfs", version, SampleMembers());
        for (const auto& [name, bytes] : SampleMembers()) {
            std::string from;
            EXPECT_EQ(ReadMember(name, &from), bytes) << name;
            EXPECT_EQ(from, "root.pfs");
        }
        auto archive = CPackFile::GetArchive("root.pfs");
        ASSERT_TRUE(archive);
        EXPECT_EQ(archive->version, version);
        bool scrambled = version == 4 || version == 5 || version == 8 || version == 9;
        EXPECT_EQ(archive->membersScrambled, scrambled);

        // Stored bytes differ from the member exactly when members are scrambled.
        CPackFile raw;
        raw.SetRaw(true);
        ASSERT_FALSE(raw.Open("a.txt"));
        char stored[5];
        ASSERT_EQ(raw.Read(stored, 5), 5u);
        EXPECT_EQ(std::string(stored, 5) != "alpha", scrambled);

        std::vector<std::string> names = {"stale"};
        ASSERT_FALSE(CPackFile::ListArchive("root.pfs", names));
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "bg\\sky.png", "empty.dat", "se\\\x83\x5c\x83\x93.ogg",
                                                   "zz\\deep\\last.bin"}));
    }
}

TEST_F(ArchiveTest, WriterRefusesWhatItCannotWrite)
{
    auto fails = [&](int version, std::vector<CPackWriter::Member> members) {
        platform::CAtomicFileWriter out;
        EXPECT_FALSE(out.Open(Path("out.pfs")));
        return CPackWriter::Write(out, version, members);
    };
    EXPECT_TRUE(fails(10, {}));
    EXPECT_TRUE(fails(-1, {}));
    EXPECT_TRUE(fails(0, {CPackWriter::FromBytes(std::string(260, 'n'), {1})}));
    EXPECT_FALSE(fails(0, {CPackWriter::FromBytes(std::string(259, 'n'), {1})}));
    CPackWriter::Member liar = CPackWriter::FromBytes("liar", {1, 2, 3});
    liar.size = 4;
    EXPECT_TRUE(fails(9, {liar}));
    CPackWriter::Member broken{"broken", 1, [](std::vector<uint8_t>&) { return true; }};
    EXPECT_TRUE(fails(2, {broken}));
    CPackWriter::Member huge{"huge", int64_t{1} << 31, nullptr};
    EXPECT_TRUE(fails(7, {huge}));
}

TEST_F(ArchiveTest, AnEmptyArchiveLoads)
{
    for (int version = 0; version <= 9; ++version) {
        ClearArchiveCaches();
        Pack("root.pfs", version, {});
        auto archive = CPackFile::GetArchive("root.pfs");
        ASSERT_TRUE(archive) << version;
        EXPECT_TRUE(archive->entries.empty());
    }
}

TEST_F(ArchiveTest, TheLatestPatchWinsAndReadsWithItsOwnKey)
{
    Pack("root.pfs", 9, {{"x.txt", "base"}, {"only-base.txt", "b"}});
    Pack("root.pfs.003", 5, {{"x.txt", "three"}, {"only-three.txt", "3"}});
    Pack("root.pfs.007", 8, {{"x.txt", "seven"}});

    std::string from;
    EXPECT_EQ(ReadMember("x.txt", &from), "seven");
    EXPECT_EQ(from, "root.pfs.007");
    EXPECT_EQ(ReadMember("only-three.txt", &from), "3");
    EXPECT_EQ(from, "root.pfs.003");
    EXPECT_EQ(ReadMember("only-base.txt", &from), "b");
    EXPECT_EQ(from, "root.pfs");

    std::vector<std::string> names;
    ASSERT_FALSE(CPackFile::ListArchive("root.pfs", names));
    EXPECT_EQ(names, (std::vector<std::string>{"only-base.txt", "only-three.txt", "x.txt"}));

    // Tools open members of a loaded archive directly, patch entries included.
    CPackFile member;
    auto archive = CPackFile::GetArchive("root.pfs");
    ASSERT_FALSE(member.OpenMember(archive, "x.txt"));
    char text[5];
    ASSERT_EQ(member.Read(text, 5), 5u);
    EXPECT_EQ(std::string(text, 5), "seven");
    EXPECT_TRUE(member.OpenMember(archive, "nothing"));
}

TEST_F(ArchiveTest, GapsInPatchNumbersDoNotStopTheScan)
{
    Pack("root.pfs", 2, {{"x.txt", "base"}});
    Pack("root.pfs.001", 2, {{"x.txt", "one"}});
    Pack("root.pfs.999", 0, {{"y.txt", "last"}});
    // A patch of a patch is not looked for.
    Pack("root.pfs.001.000", 2, {{"x.txt", "nested"}});
    EXPECT_EQ(ReadMember("x.txt"), "one");
    EXPECT_EQ(ReadMember("y.txt"), "last");
}

TEST_F(ArchiveTest, EveryListedMemberOpensWhenAPatchWasLoadedOnItsOwnFirst)
{
    Pack("root.pfs", 2, {{"x.txt", "base"}});
    Pack("root.pfs.000", 9, {{"x.txt", "patch"}});
    Pack("root.pfs.000.000", 5, {{"y.txt", "patch of the patch"}});
    ASSERT_TRUE(CPackFile::GetArchive("root.pfs.000"));
    std::vector<std::string> names;
    ASSERT_FALSE(CPackFile::ListArchive("root.pfs", names));
    for (const auto& name : names) EXPECT_NE(ReadMember(name), std::nullopt) << name;
    EXPECT_EQ(ReadMember("x.txt"), "patch");
}

TEST_F(ArchiveTest, APlainFileBesideTheGameWins)
{
    Pack("root.pfs", 4, {{"a.txt", "member"}, {"bg\\sky.png", "member sky"}});
    Put("bg/sky.png", "plain sky");
    std::string from = "unset";
    EXPECT_EQ(ReadMember("bg\\sky.png", &from), "plain sky");
    EXPECT_EQ(from, "");
    EXPECT_EQ(ReadMember("a.txt"), "member");
}

TEST_F(ArchiveTest, SlashesAndBackslashesNameTheSameMember)
{
    Pack("root.pfs", 6, {{"dir\\b.bin", "bee"}});
    CQuorvelPackFile file;
    ASSERT_FALSE(file.Open("dir/b.bin"));
    EXPECT_EQ(file.GetPath(), "dir\\b.bin");
    EXPECT_EQ(ReadMember("dir\\b.bin"), "bee");
    // Archive lookups are exact, unlike plain files.
    EXPECT_EQ(ReadMember("DIR\\b.bin"), std::nullopt);
}

TEST_F(ArchiveTest, MagicPathsMapAnAliasToAFolder)
{
    Put("magic/a.txt", "by alias");
    SetMagicPath("data", Path("magic"));
    Pack("root.pfs", 3, {{"inner\\b.txt", "member by alias"}});
    SetMagicPath("arc", "inner");

    EXPECT_EQ(ReadMember(":data\\a.txt"), "by alias");
    EXPECT_EQ(ReadMember(":data/a.txt"), "by alias");
    EXPECT_EQ(ReadMember(":arc\\b.txt"), "member by alias");
    for (const char* name : {":\\a.txt", ":/a.txt", ":", ":never\\a.txt", ":data"}) {
        SCOPED_TRACE(name);
        CQuorvelPackFile file;
        EXPECT_TRUE(file.Open(name));
        EXPECT_FALSE(file.IsOpen());
    }
    // Only the engine's file class knows aliases.
    CPackFile plain;
    EXPECT_TRUE(plain.Open(":data\\a.txt"));
}

TEST_F(ArchiveTest, NestedArchivesStandForFolders)
{
    Pack("root.pfs", 9, {{"bg\\main.png", "in root"}});
    Pack("bg.pfs", 5, {{"sky.png", "in bg.pfs"}, {"main.png", "hidden by root"}});
    Pack("ev", 0, {{"cg1.png", "in ev"}});
    Pack("deep/er.pfs", 8, {{"x\\y.png", "two levels down"}});

    std::string from;
    EXPECT_EQ(ReadMember("bg\\main.png", &from), "in root");
    EXPECT_EQ(ReadMember("bg\\sky.png", &from), "in bg.pfs");
    EXPECT_EQ(from, "bg.pfs");
    EXPECT_EQ(ReadMember("ev\\cg1.png", &from), "in ev");
    EXPECT_EQ(from, "ev");
    EXPECT_EQ(ReadMember("deep\\er\\x\\y.png"), "two levels down");
    // Loaded now, found again in the first pass.
    EXPECT_EQ(ReadMember("bg/sky.png"), "in bg.pfs");
    EXPECT_EQ(ReadMember("sky.png"), std::nullopt);  // no folder, no nested search
}

TEST_F(ArchiveTest, NestedArchivesWorkWithoutAMainArchive)
{
    Pack("bg.pfs", 1, {{"sky.png", "sky"}});
    EXPECT_EQ(ReadMember("bg\\sky.png"), "sky");
}

TEST_F(ArchiveTest, AnAbsentNameStaysAbsentUntilTheCachesAreCleared)
{
    EXPECT_EQ(ReadMember("bg\\sky.png"), std::nullopt);
    Pack("bg.pfs", 2, {{"sky.png", "late"}});
    EXPECT_EQ(ReadMember("bg\\sky.png"), std::nullopt);
    ClearArchiveCaches();
    EXPECT_EQ(ReadMember("bg\\sky.png"), "late");
}

TEST_F(ArchiveTest, OpenMembersOutliveClearedCaches)
{
    Pack("root.pfs", 9, {{"a.txt", "still readable"}});
    CQuorvelPackFile file;
    ASSERT_FALSE(file.Open("a.txt"));
    ClearArchiveCaches();
    std::string text(14, '\0');
    ASSERT_EQ(file.Read(text.data(), text.size()), 14u);
    EXPECT_EQ(text, "still readable");
}

TEST_F(ArchiveTest, SeeksStayRelativeToTheMember)
{
    std::string body = "0123456789abcdefghijklmnopqrst";
    Pack("root.pfs", 9, {{"first", "padding before"}, {"m", body}, {"last", "padding after"}});
    CQuorvelPackFile file;
    ASSERT_FALSE(file.Open("m"));
    EXPECT_EQ(file.GetSize(), 30);
    EXPECT_EQ(file.Tell(), 0);

    EXPECT_EQ(file.Seek(5, 0), 0);
    EXPECT_EQ(file.Tell(), 5);
    EXPECT_EQ(file.Seek(-3, 1), 0);
    EXPECT_EQ(file.Tell(), 2);
    // A relative step out of the member is ignored.
    EXPECT_EQ(file.Seek(100, 1), 0);
    EXPECT_EQ(file.Tell(), 2);
    EXPECT_EQ(file.Seek(-3, 1), 0);
    EXPECT_EQ(file.Tell(), 2);
    EXPECT_EQ(file.Seek(28, 1), 0);
    EXPECT_EQ(file.Tell(), 30);
    EXPECT_EQ(file.Seek(-4, 2), 0);
    EXPECT_EQ(file.Tell(), 26);

    char buffer[16];
    ASSERT_EQ(file.Read(buffer, sizeof buffer), 4u);  // only what the member holds
    EXPECT_EQ(std::string(buffer, 4), "qrst");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);

    // Absolute seeks may leave the member; it then has no position and reads nothing.
    EXPECT_EQ(file.Seek(40, 0), 0);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(file.Seek(-1, 0), 0);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Seek(0, 9), -1);

    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.GetPath(), "");
    EXPECT_EQ(file.GetArchivePath(), "");
    EXPECT_EQ(file.GetSize(), -1);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Seek(0, 0), -1);
    EXPECT_EQ(file.Close(), -1);
}

TEST_F(ArchiveTest, ClonesReadOnTheirOwn)
{
    Pack("root.pfs", 8, {{"m", "abcdefghijklmnopqrstuvwxyz"}});
    CQuorvelPackFile file;
    ASSERT_FALSE(file.Open("m"));
    ASSERT_EQ(file.Seek(21, 0), 0);

    auto clone = file.Clone(true);
    ASSERT_NE(dynamic_cast<CQuorvelPackFile*>(clone.get()), nullptr);
    EXPECT_EQ(clone->GetPath(), "m");
    EXPECT_EQ(clone->Tell(), 21);
    char buffer[5];
    ASSERT_EQ(clone->Read(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), "vwxyz");
    EXPECT_EQ(file.Tell(), 21);
    ASSERT_EQ(file.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "vw");

    auto closed = file.Clone(false);
    EXPECT_FALSE(closed->IsOpen());
    EXPECT_EQ(closed->GetSize(), -1);
}

TEST_F(ArchiveTest, ThePackPathChoosesTheMainArchive)
{
    EXPECT_EQ(GetPackPath(), "root.pfs");
    Pack("data.pfs", 7, {{"a.txt", "from data"}});
    SetPackPath("data.pfs");
    EXPECT_EQ(GetPackPath(), "data.pfs");
    EXPECT_EQ(ReadMember("a.txt"), "from data");
    std::vector<std::string> names = {"kept"};
    EXPECT_TRUE(CPackFile::ListArchive("none.pfs", names));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace quorvel
