// Shared by the file-layer tests: a scratch game folder as the current
// directory, archives written into it, and little-endian byte assembly.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fs/pack_file.h"
#include "fs/pack_writer.h"
#include "support/test_support.h"

namespace quorvel::test {

using Members = std::vector<std::pair<std::string, std::string>>;

// Bytes assembled by hand, so that expectations do not come from the writer.
class CBytes {
public:
    CBytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    CBytes& Raw(const std::string& bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    CBytes& Str(const std::string& text) { return U32(static_cast<uint32_t>(text.size())).Raw(text); }
    CBytes& Zeros(size_t n) { return Raw(std::string(n, '\0')); }
    size_t size() const { return m_bytes.size(); }
    const std::string& str() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Each test runs in a fresh folder as the current directory, with empty
// archive tables and the default pack path.
class ArchiveFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_saved = cwd;
        ASSERT_EQ(chdir(m_dir.path().c_str()), 0);
        ClearArchiveCaches();
        SetPackPath("root.pfs");
    }
    void TearDown() override
    {
        ClearArchiveCaches();
        SetPackPath("root.pfs");
        EXPECT_EQ(chdir(m_saved.c_str()), 0);
    }

    // path relative to the folder, with slashes.
    std::string Path(const std::string& relative) const { return m_dir / relative; }

    // Writes an archive with CPackWriter, appended to what the file holds.
    void Pack(const std::string& relative, int version, const Members& members, bool append = false)
    {
        std::vector<CPackWriter::Member> list;
        for (const auto& [name, bytes] : members)
            list.push_back(CPackWriter::FromBytes(name, std::vector<uint8_t>(bytes.begin(), bytes.end())));
        std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
        const std::string before = append ? ReadFile(Path(relative)) : std::string();
        platform::CAtomicFileWriter out;
        ASSERT_FALSE(out.Open(Path(relative)));
        ASSERT_FALSE(out.Write(before.data(), before.size()));
        bool failed = CPackWriter::Write(out, version, list);
        ASSERT_FALSE(out.Commit());
        ASSERT_FALSE(failed) << "writing " << relative << " as version " << version;
    }

    void Put(const std::string& relative, const std::string& bytes) { WriteFile(Path(relative), bytes); }

    TempDir m_dir;
    std::string m_saved;
};

// The whole member as the engine's loaders read it; nothing when it will not open.
template <class File = CQuorvelPackFile>
std::optional<std::string> ReadMember(const std::string& name, std::string* archivePath = nullptr)
{
    File file;
    if (file.Open(name)) return std::nullopt;
    std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    if (archivePath) *archivePath = file.GetArchivePath();
    return bytes;
}

}  // namespace quorvel::test
