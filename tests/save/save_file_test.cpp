// Save files: the container's exact bytes, the old versions, every kind of
// damaged or hostile file, and writes that fail part way.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>

#include "save/save_file.h"
#include "support/byte_builder.h"
#include "support/test_support.h"

namespace quorvel {
namespace {

using test::TempDir;

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, int level = 9)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// A payload of a root scope with no entries: the index (one scope at 0 with
// no entries) and its offset.
std::vector<uint8_t> EmptyPayload()
{
    return Bytes().u32(1).u32(0).u32(0).u32(0);
}

std::vector<uint8_t> Payload(const CSaveFile& file)
{
    return std::vector<uint8_t>(file.payload.data(), file.payload.data() + file.payload.size());
}

TEST(SaveFile, TheContainerIsBowKindVersionLengthAndOneZlibStream)
{
    std::vector<uint8_t> payload(3000);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> file = BuildSaveFile(SaveKind::Shared, payload);
    const std::vector<uint8_t> header = Bytes().u8('B').u8('O').u8('W').u8('G').u32(1002).u32(3000);
    ASSERT_GT(file.size(), header.size());
    EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
    // The rest is what zlib at level 9 makes of the payload.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 12, file.end()), Deflate(payload, 9));

    CSaveFile read;
    ASSERT_EQ(ParseSaveFile(file.data(), file.size(), read), SaveFileError::None);
    EXPECT_EQ(read.kind, SaveKind::Shared);
    EXPECT_EQ(read.version, 1002u);
    EXPECT_EQ(Payload(read), payload);
}

TEST(SaveFile, Versions1000And1001CarryThePayloadUncompressed)
{
    for (uint32_t version : {1000u, 1001u}) {
        const std::vector<uint8_t> file = Bytes().u8('B').u8('O').u8('W').u8('X').u32(version).raw(EmptyPayload());
        CSaveFile read;
        ASSERT_EQ(ParseSaveFile(file.data(), file.size(), read), SaveFileError::None) << version;
        EXPECT_EQ(read.kind, SaveKind::System);
        EXPECT_EQ(read.version, version);
        EXPECT_EQ(Payload(read), EmptyPayload());
    }
}

TEST(SaveFile, DamagedAndHostileFilesAreRefused)
{
    const std::vector<uint8_t> payload = EmptyPayload();
    const std::vector<uint8_t> stream = Deflate(payload);
    auto header = [](char kind, uint32_t version, uint32_t length) {
        return Bytes().u8('B').u8('O').u8('W').u8(static_cast<uint8_t>(kind)).u32(version).u32(length);
    };
    std::vector<uint8_t> longer(5000, 'x');
    std::vector<uint8_t> flipped = header('S', 1002, 16).raw(stream);
    flipped[12 + stream.size() / 2] ^= 0x10;
    std::vector<uint8_t> truncated = header('S', 1002, 16).raw(stream);
    truncated.pop_back();

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        SaveFileError error;
    };
    const Case cases[] = {
        {"zero length", {}, SaveFileError::Short},
        {"seven bytes", Bytes().u8('B').u8('O').u8('W').u8('S').u8(0xEA).u8(3).u8(0), SaveFileError::Short},
        {"a header without its length", Bytes().u8('B').u8('O').u8('W').u8('S').u32(1002).u8(16), SaveFileError::Short},
        {"wrong magic", Bytes().u8('B').u8('O').u8('X').u8('S').u32(1001).raw(payload), SaveFileError::Magic},
        {"version 1101", Bytes().u8('B').u8('O').u8('W').u8('S').u32(1101).raw(payload), SaveFileError::Version},
        {"version 999", Bytes().u8('B').u8('O').u8('W').u8('S').u32(999).raw(payload), SaveFileError::Version},
        {"unknown kind", Bytes().u8('B').u8('O').u8('W').u8('Z').u32(1001).raw(payload), SaveFileError::Kind},
        {"a length of 4 GiB", header('S', 1002, 0xFFFFFFFFu).raw(stream), SaveFileError::Length},
        {"more than the bytes could inflate to", header('S', 1002, 200000).raw(stream), SaveFileError::Length},
        {"a length too small for any payload", header('S', 1002, 3).raw(stream), SaveFileError::Length},
        {"a stream that inflates past its length", header('S', 1002, 100).raw(Deflate(longer)),
         SaveFileError::Compression},
        {"a stream that ends short of its length", header('S', 1002, 20).raw(stream), SaveFileError::Compression},
        {"a flipped bit", flipped, SaveFileError::Compression},
        {"a truncated stream", truncated, SaveFileError::Compression},
        {"no stream at all", header('S', 1002, 16), SaveFileError::Length},
        {"more bytes than deflate makes of the length", header('S', 1002, 16).raw(stream).raw(std::vector<uint8_t>(64)),
         SaveFileError::Length},
    };
    for (const Case& c : cases) {
        CSaveFile read;
        read.version = 77;
        EXPECT_EQ(ParseSaveFile(c.bytes.data(), c.bytes.size(), read), c.error) << c.what;
        EXPECT_EQ(read.version, 77u) << c.what << ": a refused file leaves the result alone";
    }
}

// A sink that fails at one step: 0 opening, 1 writing, 2 putting in place.
class CFailingSink : public ISaveFileSink {
public:
    CFailingSink(int failAt, std::string folder) : m_failAt(failAt), m_folder(std::move(folder)) {}
    bool Open(std::string_view name, std::string_view) override
    {
        if (m_failAt == 0) return true;
        m_name = std::string(name);
        return false;
    }
    bool Write(const void* data, size_t size) override
    {
        if (m_failAt == 1) return true;
        m_bytes.append(static_cast<const char*>(data), size);
        return false;
    }
    bool Commit() override
    {
        if (m_failAt == 2) return true;
        test::WriteFile(m_folder + "/" + m_name, m_bytes);
        return false;
    }
    void Abandon() override { m_bytes.clear(); }

private:
    int m_failAt;
    std::string m_folder;
    std::string m_name;
    std::string m_bytes;
};

TEST(SaveFile, AWriteThatFailsAtAnyStepLeavesTheOldFileAndSaysWhy)
{
    TempDir dir;
    const std::vector<uint8_t> old = Bytes().u8(1).u8(2).u32(3).raw(EmptyPayload());
    const std::vector<uint8_t> fresh = Bytes().u8(9).u32(9).raw(EmptyPayload());
    std::string error;
    ASSERT_FALSE(WriteSaveFile(SaveKind::Slot, old, "slot.dat", dir.path(), error));
    for (int step = 0; step < 3; ++step) {
        CFailingSink sink(step, dir.path());
        error.clear();
        EXPECT_TRUE(WriteSaveFile(SaveKind::Slot, fresh, "slot.dat", dir.path(), error, &sink)) << step;
        EXPECT_FALSE(error.empty()) << step;
        CSaveFile read;
        ASSERT_EQ(ReadSaveFile("slot.dat", dir.path(), read), SaveFileError::None) << step;
        EXPECT_EQ(Payload(read), old) << step;
    }
    // With no failure the new file takes the place of the old.
    CFailingSink working(-1, dir.path());
    EXPECT_FALSE(WriteSaveFile(SaveKind::Slot, fresh, "slot.dat", dir.path(), error, &working));
    CSaveFile read;
    ASSERT_EQ(ReadSaveFile("slot.dat", dir.path(), read), SaveFileError::None);
    EXPECT_EQ(Payload(read), fresh);
}

TEST(SaveFile, FoldersAlongTheNameAreMadeAndAMissingFileIsMissing)
{
    TempDir dir;
    std::string error;
    ASSERT_FALSE(WriteSaveFile(SaveKind::Slot, EmptyPayload(), "data\\slot1.dat", dir.path(), error)) << error;
    EXPECT_TRUE(test::FileExists(dir / "data/slot1.dat"));
    CSaveFile read;
    EXPECT_EQ(ReadSaveFile("data\\slot1.dat", dir.path(), read), SaveFileError::None);
    EXPECT_EQ(ReadSaveFile("none.dat", dir.path(), read), SaveFileError::Missing);
    // A folder that cannot be made: the write fails and says so.
    test::WriteFile(dir / "plain", std::string("x"));
    EXPECT_TRUE(WriteSaveFile(SaveKind::Slot, EmptyPayload(), "plain\\slot.dat", dir.path(), error));
    EXPECT_FALSE(error.empty());
}

TEST(SaveFile, AFileLongerThanItsHeaderAllowsIsRefusedUnread)
{
    TempDir dir;
    const std::vector<uint8_t> stream = Deflate(EmptyPayload());
    // A valid file with bytes after its stream beyond what deflate could
    // have made of the declared length.
    std::vector<uint8_t> padded = Bytes().u8('B').u8('O').u8('W').u8('S').u32(1002).u32(16).raw(stream);
    padded.resize(padded.size() + (1 << 20));
    test::WriteFile(dir / "padded.dat", padded);
    // An uncompressed file one byte longer than the largest payload; sparse,
    // so that it takes no room on the disk, and refused by its size alone.
    test::WriteFile(dir / "huge.dat", Bytes().u8('B').u8('O').u8('W').u8('S').u32(1001).bytes);
    std::filesystem::resize_file(dir / "huge.dat", 8 + uint64_t{kMaxSavePayload} + 1);

    CSaveFile read;
    read.version = 77;
    EXPECT_EQ(ReadSaveFile("padded.dat", dir.path(), read), SaveFileError::Length);
    EXPECT_EQ(ReadSaveFile("huge.dat", dir.path(), read), SaveFileError::Length);
    EXPECT_EQ(read.version, 77u);
    // Without the padding the same file reads.
    padded.resize(12 + stream.size());
    test::WriteFile(dir / "padded.dat", padded);
    EXPECT_EQ(ReadSaveFile("padded.dat", dir.path(), read), SaveFileError::None);
}

TEST(SaveFile, AFileThatNeverEndsIsReadNoFurtherThanItsHeader)
{
    // A name that leads to a device: only the header is read, and refused.
    if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
    CSaveFile read;
    EXPECT_EQ(ReadSaveFile("/dev/zero", "", read), SaveFileError::Magic);
}

TEST(SaveFile, TheCapacityHintDoublesUntilItCoversTheLastPayload)
{
    CSaveCapacity capacity;
    EXPECT_EQ(capacity.For(SaveKind::Slot), 0u);
    capacity.Note(SaveKind::Slot, 5000);
    EXPECT_EQ(capacity.For(SaveKind::Slot), 8192u);
    capacity.Note(SaveKind::Slot, 100);
    EXPECT_EQ(capacity.For(SaveKind::Slot), 8192u);
    EXPECT_EQ(capacity.For(SaveKind::System), 0u);
}

}  // namespace
}  // namespace quorvel
