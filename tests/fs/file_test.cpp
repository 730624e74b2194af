// CFile on plain files, the factories and CFileName.
#include <gtest/gtest.h>

#include "archive_fixture.h"
#include "fs/file.h"
#include "fs/file_name.h"

namespace quorvel {
namespace {

using FileTest = test::ArchiveFolderTest;

TEST_F(FileTest, ClosedFileAnswersFailureEverywhere)
{
    CFile file;
    char buffer[4];
    EXPECT_TRUE(file.Open("missing.txt"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(file.Seek(0, 0), -1);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.GetSize(), -1);
    EXPECT_EQ(file.Close(), -1);
    EXPECT_EQ(file.GetPath(), "");
}

TEST_F(FileTest, ReadsSeeksAndStopsAtTheEnd)
{
    Put("data/ten.bin", "0123456789");
    CFile file;
    ASSERT_FALSE(file.Open("data\\ten.bin"));
    EXPECT_EQ(file.GetPath(), "data\\ten.bin");
    EXPECT_EQ(file.GetSize(), 10);

    char buffer[8] = {};
    EXPECT_EQ(file.Seek(-2, 2), 0);
    EXPECT_EQ(file.Tell(), 8);
    EXPECT_EQ(file.Read(buffer, 5), 2u);  // only what remains
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(file.Read(buffer, 5), 0u);
    EXPECT_EQ(file.Seek(3, 0), 0);
    EXPECT_EQ(file.Seek(2, 1), 0);
    EXPECT_EQ(file.GetSize(), 10);
    EXPECT_EQ(file.Tell(), 5);  // GetSize puts the position back
    EXPECT_EQ(file.Seek(0, 7), -1);

    std::string rest;
    EXPECT_FALSE(file.ReadAll(rest));
    EXPECT_EQ(rest, "56789");
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.GetPath(), "");
}

TEST_F(FileTest, OpeningAgainClosesFirstAndAFailureLeavesItClosed)
{
    Put("a.txt", "a");
    CFile file;
    ASSERT_FALSE(file.Open("a.txt"));
    EXPECT_TRUE(file.Open("absent.txt"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetPath(), "");
}

TEST_F(FileTest, FoldersDoNotOpenAsFiles)
{
    Put("folder/inside.txt", "x");
    CFile file;
    EXPECT_TRUE(file.Open("folder"));
}

TEST_F(FileTest, CloneWithStateHasItsOwnPosition)
{
    Put("abc.txt", "abcdef");
    CFile file;
    ASSERT_FALSE(file.Open("abc.txt"));
    ASSERT_EQ(file.Seek(2, 0), 0);

    auto copy = file.Clone(true);
    ASSERT_TRUE(copy->IsOpen());
    EXPECT_EQ(copy->GetPath(), "abc.txt");
    EXPECT_EQ(copy->Tell(), 2);
    char c = 0;
    ASSERT_EQ(copy->Read(&c, 1), 1u);
    EXPECT_EQ(c, 'c');
    EXPECT_EQ(file.Tell(), 2);

    auto closed = file.Clone(false);
    EXPECT_FALSE(closed->IsOpen());
    EXPECT_EQ(closed->GetPath(), "");
}

TEST_F(FileTest, FactoriesHandOutClosedObjectsOfTheirKind)
{
    CFileFactory plain;
    CQuorvelPackFileFactory pack;
    auto a = plain.Create();
    auto b = pack.Create();
    EXPECT_FALSE(a->IsOpen());
    EXPECT_FALSE(b->IsOpen());
    EXPECT_EQ(dynamic_cast<CPackFile*>(a.get()), nullptr);
    EXPECT_NE(dynamic_cast<CQuorvelPackFile*>(b.get()), nullptr);
}

struct NameCase {
    const char* path;
    const char* directory;
    const char* withSeparator;
    const char* base;
    const char* extension;
    const char* withoutExtension;
};

TEST(FileNameTest, TakesPathsApart)
{
    const NameCase cases[] = {
        {"bg\\name.tar.gz", "bg", "bg\\", "name.tar", "gz", "bg\\name.tar"},
        {"a\\b\\c.png", "a\\b", "a\\b\\", "c", "png", "a\\b\\c"},
        {"plain", "", "", "plain", "", "plain"},
        {"dir.d\\noext", "dir.d", "dir.d\\", "noext", "", "dir.d\\noext"},
        {"dir\\", "dir", "dir\\", "", "", "dir\\"},
        {".hidden", "", "", "", "hidden", ""},
        {"trailing.", "", "", "trailing", "", "trailing"},
        // Native paths: a slash separates too, and the separator found is kept.
        {"/opt/game/quorvel", "/opt/game", "/opt/game/", "quorvel", "", "/opt/game/quorvel"},
        {"save/a\\b.dat", "save/a", "save/a\\", "b", "dat", "save/a\\b"},
        // A file at the root keeps its root.
        {"\\top.iet", "", "\\", "top", "iet", "\\top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CFileName name(c.path);
        EXPECT_EQ(name.GetDirectory(), c.directory);
        EXPECT_EQ(name.GetDirectoryWithSeparator(), c.withSeparator);
        EXPECT_EQ(name.GetBaseName(), c.base);
        EXPECT_EQ(name.GetExtension(), c.extension);
        EXPECT_EQ(name.GetPathWithoutExtension(), c.withoutExtension);
        EXPECT_EQ(name.GetFullPath(), c.path);
    }
}

TEST(FileNameTest, AnOtherSeparatorIsTheOnlyOne)
{
    CFileName name("a\\b/c.d", '/');
    EXPECT_EQ(name.GetDirectory(), "a\\b");
    EXPECT_EQ(name.GetBaseName(), "c");
    CFileName colon("x:y\\z.q", ':');
    EXPECT_EQ(colon.GetDirectoryWithSeparator(), "x:");
    EXPECT_EQ(colon.GetBaseName(), "y\\z");
}

}  // namespace
}  // namespace quorvel
