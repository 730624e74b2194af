// Files written whole or not at all: the new bytes land complete, a failure leaves the old file and no litter.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "platform/platform.h"
#include "support/test_support.h"

namespace quorvel::platform {
namespace {

using test::FileExists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Every entry below folder, so a test can see that nothing was left behind.
std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(std::filesystem::relative(entry.path(), folder).string());
    return names;
}

mode_t Mode(const std::string& path)
{
    struct stat st{};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Files may not grow past limit bytes while this lives; a write past it fails
// with EFBIG instead of raising SIGXFSZ.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t limit)
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit small = m_old;
        small.rlim_cur = limit;
        m_failed = setrlimit(RLIMIT_FSIZE, &small) != 0;
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    bool failed() const { return m_failed; }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
    bool m_failed = false;
};

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(m_dir / "Data/Image/BG.png", "old picture");
        WriteFile(m_dir / "save/slot.dat", "old save");
    }
    TempDir m_dir;
};

TEST_F(AtomicFile, TheBytesLandWholeUnderTheSpellingOnDisk)
{
    const std::string bytes = std::string("new\0save", 8) + std::string(200000, 'x');
    EXPECT_FALSE(WriteFileAtomic(m_dir.path() + "\\SAVE\\Slot.dat", bytes));
    EXPECT_EQ(ReadFile(m_dir / "save/slot.dat"), bytes);

    // A new file is made under the given spelling, in the folder as it is spelled on disk.
    EXPECT_FALSE(WriteFileAtomic(m_dir.path() + "/data/image/Thumb01.png", "thumb"));
    EXPECT_EQ(ReadFile(m_dir / "Data/Image/Thumb01.png"), "thumb");

    EXPECT_FALSE(WriteFileAtomic(m_dir / "empty.txt", std::string_view()));
    EXPECT_TRUE(FileExists(m_dir / "empty.txt"));
    EXPECT_EQ(ReadFile(m_dir / "empty.txt"), "");

    EXPECT_EQ(Entries(m_dir.path()), (std::set<std::string>{"Data", "Data/Image", "Data/Image/BG.png",
                                                            "Data/Image/Thumb01.png", "save", "save/slot.dat",
                                                            "empty.txt"}));
}

TEST_F(AtomicFile, AnExactNameIsTakenAsItIsSpelled)
{
    EXPECT_FALSE(WriteFileAtomic(m_dir / "save/SLOT.dat", "exact", NameMatch::Exact));
    EXPECT_EQ(ReadFile(m_dir / "save/SLOT.dat"), "exact");
    EXPECT_EQ(ReadFile(m_dir / "save/slot.dat"), "old save");
    EXPECT_TRUE(WriteFileAtomic(m_dir / "SAVE/slot.dat", "exact", NameMatch::Exact));
}

TEST_F(AtomicFile, ARelativeNameIsTakenFromTheFolderGiven)
{
    const std::string before = CurrentDirectory();
    EXPECT_FALSE(WriteFileAtomic("image\\bg.PNG", "new picture", NameMatch::AnySpelling, m_dir / "data"));
    EXPECT_EQ(ReadFile(m_dir / "Data/Image/BG.png"), "new picture");
    EXPECT_EQ(CurrentDirectory(), before);
    // An absolute name ignores the folder.
    EXPECT_FALSE(WriteFileAtomic(m_dir / "save/slot.dat", "new save", NameMatch::AnySpelling, m_dir / "Data"));
    EXPECT_EQ(ReadFile(m_dir / "save/slot.dat"), "new save");
}

TEST_F(AtomicFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    const std::set<std::string> before = Entries(m_dir.path());
    {
        ScopedFileSizeLimit limit(4);
        ASSERT_FALSE(limit.failed());
        errno = 0;
        EXPECT_TRUE(WriteFileAtomic(m_dir / "save/slot.dat", "a save longer than four bytes"));
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(ReadFile(m_dir / "save/slot.dat"), "old save");
    EXPECT_EQ(Entries(m_dir.path()), before);

    // A writer dropped before its commit, and a target that is a folder, end the same way.
    {
        CAtomicFileWriter writer;
        ASSERT_FALSE(writer.Open(m_dir / "save/slot.dat"));
        EXPECT_FALSE(writer.Write("half", 4));
        EXPECT_EQ(writer.Size(), 4);
    }
    EXPECT_TRUE(WriteFileAtomic(m_dir / "save", "not a folder"));
    EXPECT_EQ(ReadFile(m_dir / "save/slot.dat"), "old save");
    EXPECT_EQ(Entries(m_dir.path()), before);
}

TEST_F(AtomicFile, ANameInAMissingFolderFailsAndMakesNothing)
{
    const std::set<std::string> before = Entries(m_dir.path());
    errno = 0;
    EXPECT_TRUE(WriteFileAtomic(m_dir / "Missing/Save01.dat", "saved"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(WriteFileAtomic("Save01.dat", "saved", NameMatch::AnySpelling, m_dir / "Missing"));
    EXPECT_TRUE(WriteFileAtomic(m_dir / "Missing/Save01.dat", "saved", NameMatch::Exact));
    EXPECT_TRUE(WriteFileAtomic("", "saved"));
    EXPECT_EQ(Entries(m_dir.path()), before);
}

TEST_F(AtomicFile, AReplacedFileKeepsItsPermissions)
{
    ASSERT_EQ(chmod((m_dir / "save/slot.dat").c_str(), 0750), 0);
    EXPECT_FALSE(WriteFileAtomic(m_dir / "save/slot.dat", "new save"));
    EXPECT_EQ(Mode(m_dir / "save/slot.dat"), 0750u);

    const mode_t mask = umask(022);
    EXPECT_FALSE(WriteFileAtomic(m_dir / "save/new.dat", "new"));
    umask(mask);
    EXPECT_EQ(Mode(m_dir / "save/new.dat"), 0644u);
}

}  // namespace
}  // namespace quorvel::platform
