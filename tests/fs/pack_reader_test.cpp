// The archive reader against archives assembled byte by byte, executables
// carrying archives, and damaged or hostile files.
#include <gtest/gtest.h>

#include "archive_fixture.h"
#include "fs/archive_reader.h"
#include "fs/pack_keys.h"

namespace quorvel {
namespace {

using test::CBytes;
using test::ReadMember;
using ReaderTest = test::ArchiveFolderTest;

const std::string kBody = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";

// XORs byte i with byte i % 20 of PackIndexKey(), so the 20-byte key repeats along the index; XOR
// undoes itself, so the same call scrambles and unscrambles, and the length never changes.
std::string ScrambleIndex(std::string index)
{
    for (size_t i = 0; i < index.size(); ++i) index[i] = static_cast<char>(index[i] ^ PackIndexKey()[i % 20]);
    return index;
}

// Like ScrambleIndex but with the given key; the key phase counts from the first byte of the
// string, so a whole member body starts at key byte 0.
std::string Scramble(std::string bytes, const PackKey& key)
{
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i % 20]);
    return bytes;
}

// Reads the first 40 characters as 20 two-digit hex bytes; a shorter string reads past its end and
// a non-hex pair makes std::stoi throw.
PackKey KeyFromHex(const char* hex)
{
    PackKey key{};
    for (int i = 0; i < 20; ++i) key[i] = static_cast<uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
    return key;
}

// "pf0", two 268-byte records, then the bodies; offsets relative to the start.
std::string HandMadeVersion0()
{
    // Seven header bytes (three of magic, four of count), then 260-byte name fields each followed
    // by offset and size, so a record is 268 bytes and the bodies start at 7 + 2 * 268 = 543.
    CBytes a;
    a.Raw("pf0").U32(2);
    // 5 name bytes plus 255 zeros fill the 260-byte field; "hello" sits at 543 with size 5.
    a.Raw("a.txt").Zeros(255).U32(7 + 2 * 268).U32(5);
    // The name is 9 bytes, so 251 zeros pad it; its body follows the 5 bytes of "hello", at 548.
    a.Raw("dir\\b.bin").Zeros(251).U32(7 + 2 * 268 + 5).U32(3);
    a.Raw("hello").Raw("xyz");
    return a.str();
}

TEST_F(ReaderTest, ReadsAHandMadeVersion0Archive)
{
    Put("root.pfs", HandMadeVersion0());
    std::string from;
    // The second argument receives the file the member came from.
    EXPECT_EQ(ReadMember("a.txt", &from), "hello");
    EXPECT_EQ(from, "root.pfs");
    EXPECT_EQ(ReadMember("dir\\b.bin"), "xyz");
    auto archive = CPackFile::GetArchive("root.pfs");
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->version, 0);
    EXPECT_FALSE(archive->membersScrambled);
}

// The index of versions 1 to 5: the root scope's entry table (empty), the
// count, then per entry the name and the fields; versions 2 to 5 wrap the
// fields in an object (body length, its own empty table, path, offset, size).
std::string SequentialIndex(int version, int32_t offset)
{
    // The leading zero is the root scope's empty entry table, followed by a count of one entry.
    CBytes index;
    index.U32(0).U32(1).Str("s.bin");
    // Version 1 stores offset and size straight after the name.
    if (version == 1) return index.U32(offset).U32(kBody.size()).str();
    CBytes object;
    object.U32(0).Str("elsewhere.pfs").U32(offset).U32(kBody.size());
    // The object's byte length comes first, so the object is written apart and measured before it
    // is appended.
    return index.U32(object.size()).Raw(object.str()).str();
}

// The index of versions 6 to 9: items, then the scopes (the object's and the
// root's, neither with tagged entries), then the offset of that table.
std::string TabledIndex(int32_t offset)
{
    // objectStart and tableStart are positions inside the index, taken before the bytes that
    // follow them are appended.
    CBytes items;
    items.U32(1).Str("s.bin");
    uint32_t objectStart = items.size();
    items.Str("elsewhere.pfs").U32(offset).U32(kBody.size());
    uint32_t tableStart = items.size();
    // The table holds the count 2, the pair (objectStart, 0) and the pair (0, 0); its start goes
    // in the last four bytes, so the size field sits 4 + 24 bytes before the end.
    return items.U32(2).U32(objectStart).U32(0).U32(0).U32(0).U32(tableStart).str();
}

struct HandCase {
    int version;
    // Null means the case is written unscrambled.
    const char* digestHex;  // SHA-1 of the plain index, worked out apart
};

TEST_F(ReaderTest, ReadsHandAssembledIndexedArchives)
{
    const HandCase cases[] = {
        {1, nullptr},
        {2, nullptr},
        {5, "e2659f818e7eb5b6ec07a46d16000c84fe6f6778"},
        {6, nullptr},
        {9, "e178ca3409fa17b8ee4d9835c43505cf0d2ae44f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Every case rewrites root.pfs under the same name, so a cached archive from the previous
        // case must not be served.
        ClearArchiveCaches();
        auto build = [&](int32_t offset) { return c.version >= 6 ? TabledIndex(offset) : SequentialIndex(c.version, offset); };
        // The offset field is always four bytes whatever its value, so building with 0 gives the
        // real index length; 7 is the "pfN" magic plus the index length word.
        int32_t offset = static_cast<int32_t>(7 + build(0).size());
        std::string index = build(offset);
        bool scrambled = c.digestHex != nullptr;
        // The body is scrambled with the key from the digest and the index with the fixed index
        // key, each on its own.
        std::string body = scrambled ? Scramble(kBody, KeyFromHex(c.digestHex)) : kBody;
        // XOR keeps the length, so the offset worked out on the plain index still points at the
        // body.
        if (scrambled) index = ScrambleIndex(index);
        Put("root.pfs", CBytes().Raw("pf" + std::to_string(c.version)).U32(index.size()).Raw(index).Raw(body).str());

        std::string from;
        EXPECT_EQ(ReadMember("s.bin", &from), kBody);
        EXPECT_EQ(from, "root.pfs");  // the stored path is not where members live
        auto archive = CPackFile::GetArchive("root.pfs");
        ASSERT_TRUE(archive);
        EXPECT_EQ(archive->membersScrambled, scrambled);
        if (scrambled) {
            // The reader must arrive at the same key from the plain index it descrambled.
            EXPECT_EQ(archive->memberKey, KeyFromHex(c.digestHex));
        }
    }
}

TEST_F(ReaderTest, DescramblingFollowsThePositionInTheMember)
{
    const char* digest = "e178ca3409fa17b8ee4d9835c43505cf0d2ae44f";
    PackKey key = KeyFromHex(digest);
    int32_t offset = static_cast<int32_t>(7 + TabledIndex(0).size());
    std::string index = ScrambleIndex(TabledIndex(offset));
    Put("root.pfs", CBytes().Raw("pf9").U32(index.size()).Raw(index).Raw(Scramble(kBody, key)).str());

    CQuorvelPackFile file;
    // A false result from Open, and 0 from Seek, mean success.
    ASSERT_FALSE(file.Open("s.bin"));
    char buffer[10];
    ASSERT_EQ(file.Seek(15, 0), 0);
    ASSERT_EQ(file.Read(buffer, 10), 10u);
    EXPECT_EQ(std::string(buffer, 10), kBody.substr(15, 10));

    // The stored bytes at 15..24 carry key bytes 15 to 19 and then 0 to 4.
    file.SetRaw(true);
    ASSERT_EQ(file.Seek(15, 0), 0);
    ASSERT_EQ(file.Read(buffer, 10), 10u);
    for (int i = 0; i < 10; ++i) {
        // Member position 15 + i takes key byte (15 + i) % 20; for i = 5 that is position 20, key
        // byte 0.
        int k = i < 5 ? 15 + i : i - 5;
        EXPECT_EQ(static_cast<uint8_t>(buffer[i]), static_cast<uint8_t>(kBody[15 + i] ^ key[k])) << i;
    }
}

// The expected bytes are the SHA-1 digest of "abc".
TEST(PackKeysTest, DigestIsStandardSha1)
{
    const uint8_t abc[] = {'a', 'b', 'c'};
    PackKey expected = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                        0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
    EXPECT_EQ(PackDigest(abc, sizeof abc), expected);
}

// An executable stub followed by an archive; the trailer names the base.
std::string Executable(const std::string& head, uint32_t word28, size_t stubSize)
{
    // The stub is padded with 0x90 bytes to stubSize and the little-endian word is stored at bytes
    // 28 to 31; stubSize must be at least 32 and at least the head's length.
    std::string stub = head + std::string(stubSize - head.size(), '\x90');
    for (int i = 0; i < 4; ++i) stub[28 + i] = static_cast<char>(word28 >> (8 * i));
    return stub;
}

// In every case the base equals the stub size, so the version 0 archive starts there: found
// through the header word (64) or through a trailer of 96 or 80.
TEST_F(ReaderTest, FindsArchivesCarriedInExecutables)
{
    std::string v0 = HandMadeVersion0();
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"MZ with the base in its header", Executable("MZ", 64, 64) + v0},
        {"MZ with a zero header word and a trailer", Executable("MZ", 0, 96) + v0 + CBytes().U32(96).str()},
        {"ELF with a trailer", Executable("\x7f" "ELF", 0, 80) + v0 + CBytes().U32(80).str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes game.exe again, so the caches are cleared first.
        ClearArchiveCaches();
        Put("game.exe", c.file);
        SetPackPath("game.exe");
        // Version 0 offsets count from the base.
        EXPECT_EQ(ReadMember("a.txt"), "hello");
        EXPECT_EQ(ReadMember("dir\\b.bin"), "xyz");
    }
}

TEST_F(ReaderTest, IndexedArchivesInExecutablesKeepAbsoluteOffsets)
{
    Put("game", Executable("\x7f" "ELF", 0, 100));
    Pack("game", 9, {{"m.txt", "carried"}}, true);
    // Appending keeps the stub and the archive and adds the four-byte trailer 100, the stub size,
    // after them.
    std::FILE* out = std::fopen(Path("game").c_str(), "ab");
    ASSERT_NE(out, nullptr);
    std::string trailer = CBytes().U32(100).str();
    std::fwrite(trailer.data(), 1, trailer.size(), out);
    std::fclose(out);
    SetPackPath("game");
    EXPECT_EQ(ReadMember("m.txt"), "carried");
}

TEST_F(ReaderTest, RejectsDamagedAndHostileFiles)
{
    // Each case must fail through both the file loader and the in-memory reader.
    std::string v0 = HandMadeVersion0();
    CBytes bigIndex;
    // Claims an index of 0x7fffffff bytes while only 16 follow.
    bigIndex.Raw("pf5").U32(0x7fffffff).Zeros(16);
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"two bytes", "pf"},
        {"bad magic", CBytes().Raw("pfx").U32(0).str()},
        {"no count", "pf0"},
        {"MX instead of MZ", "MX" + v0.substr(2)},
        {"MZ too short for its header", "MZ" + std::string(10, '\0')},
        {"MZ base past the end", Executable("MZ", 0xfffffff0u, 64) + v0},
        {"MZ trailer past the end", Executable("MZ", 0, 64) + v0 + CBytes().U32(0x7ffffff0).str()},
        {"version 0 last record cut short", v0.substr(0, 7 + 268 + 200)},
        {"version 0 huge count", CBytes().Raw("pf0").U32(0xffffffffu).Zeros(268).str()},
        {"version 0 offset beyond 32 bits", CBytes().Raw("pf0").U32(1).Raw("x").Zeros(259).U32(0xfffffff0u).U32(1).str()},
        {"index larger than the file", bigIndex.str()},
        {"index count beyond the index", CBytes().Raw("pf6").U32(8).U32(0xffffffffu).U32(0).str()},
        {"sequential object cut short", [] {
             // The object claims 40 bytes but holds only an empty table, an empty path and an
             // offset, with no size.
             std::string index = CBytes().U32(0).U32(1).Str("n").U32(40).U32(0).Str("").U32(7).str();
             return CBytes().Raw("pf2").U32(index.size()).Raw(index).str();
         }()},
        {"negative member size", [] {
             CBytes object;
             // An empty table, an empty path, offset 0 and size 0xffffffff, which is -1 as a
             // signed 32-bit value.
             object.U32(0).Str("").U32(0).U32(0xffffffffu);
             std::string index = CBytes().U32(0).U32(1).Str("n").U32(object.size()).Raw(object.str()).str();
             return CBytes().Raw("pf2").U32(index.size()).Raw(index).str();
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearArchiveCaches();
        Put("bad.pfs", c.file);
        EXPECT_EQ(CPackFile::LoadArchive("bad.pfs", true), nullptr);
        EXPECT_EQ(ReadArchiveBytes(CMemory::FromBytes(std::vector<uint8_t>(c.file.begin(), c.file.end())), "m"), nullptr);
    }
}

TEST_F(ReaderTest, GarbageIndexesNeverReadOutsideTheirBytes)
{
    // Scope tables pointing anywhere, lengths past the end: whatever the reader
    // makes of them, it must not leave the index or crash.
    const std::string indexes[] = {
        CBytes().U32(1).Str("n").U32(0).U32(0).U32(0).U32(5).U32(0xffffff00u).U32(0).U32(0).U32(0).U32(20).str(),
        CBytes().U32(3).Str("a").Str("b").U32(0xfffffff0u).str(),
        CBytes().U32(1).Str("n").Zeros(12).U32(0x10000000u).str(),
        CBytes().U32(0xfffffff0u).str(),
    };
    // Every index is tried under every indexed version; the test passes as long as nothing
    // crashes.
    for (int version = 1; version <= 9; ++version) {
        for (const auto& index : indexes) {
            ClearArchiveCaches();
            Put("bad.pfs", CBytes().Raw("pf" + std::to_string(version)).U32(index.size()).Raw(index).str());
            auto archive = CPackFile::LoadArchive("bad.pfs", true);
            // Rejecting the archive is an acceptable outcome.
            if (!archive) continue;
            for (const auto& entry : archive->entries) {
                CPackFile file;
                // A nonzero result means the member did not open, which is also acceptable.
                if (file.OpenMember(archive, entry.first)) continue;
                char buffer[64];
                // Reads on until Read returns 0, so every member is read to its end.
                while (file.Read(buffer, sizeof buffer)) {
                }
            }
        }
    }
}

TEST_F(ReaderTest, AVersion0NameWithoutTerminatorEndsWithItsField)
{
    // 260 bytes fill the whole name field with no zero byte; the offset 7 + 268 = 275 points just
    // past the only record.
    std::string name(260, 'n');
    Put("root.pfs", CBytes().Raw("pf0").U32(1).Raw(name).U32(7 + 268).U32(2).Raw("ok").str());
    EXPECT_EQ(ReadMember(name), "ok");
}

TEST_F(ReaderTest, MembersPastTheEndReadOnlyWhatIsThere)
{
    // "short" claims 1000 bytes but only the three of "abc" remain; "beyond" starts at 5000, past
    // the end of the file.
    Put("root.pfs", CBytes()
                        .Raw("pf0")
                        .U32(2)
                        .Raw("short").Zeros(255).U32(7 + 2 * 268).U32(1000)
                        .Raw("beyond").Zeros(254).U32(5000).U32(10)
                        .Raw("abc")
                        .str());
    EXPECT_EQ(ReadMember("short"), "abc");
    CQuorvelPackFile file;
    ASSERT_FALSE(file.Open("beyond"));
    char buffer[16];
    // A member that starts past the end has size 0, and reading it gives 0 bytes.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(file.GetSize(), 0);
}

// A size of 2 GiB on a member of a few bytes: the member is as large as what
// the file holds, so reading it whole takes no more than that.
TEST_F(ReaderTest, AMemberIsNoLargerThanTheBytesTheFileHolds)
{
    for (int version : {0, 1, 6}) {
        SCOPED_TRACE(version);
        ClearArchiveCaches();
        if (version == 0) {
            // 3 + 257 = 260 name bytes; the size 0x7FFFFFFF covers far more than the three bytes
            // at offset 275.
            Put("root.pfs", CBytes().Raw("pf0").U32(1).Raw("big").Zeros(257).U32(7 + 268).U32(0x7FFFFFFF).Raw("abc").str());
        } else {
            auto build = [&](int32_t offset) {
                std::string index = version >= 6 ? TabledIndex(offset) : SequentialIndex(version, offset);
                // The size field is the last four bytes before the table (6+)
                // or of the index (1): claim 0x7FFFFFFF there.
                const size_t at = version >= 6 ? index.size() - 24 - 4 : index.size() - 4;
                // The little-endian bytes of 0x7FFFFFFF; the replacement keeps the index length,
                // so build(0) still gives the body offset.
                index.replace(at, 4, std::string("\xff\xff\xff\x7f", 4));
                return index;
            };
            const int32_t offset = static_cast<int32_t>(7 + build(0).size());
            const std::string index = build(offset);
            Put("root.pfs", CBytes().Raw("pf" + std::to_string(version)).U32(index.size()).Raw(index).Raw("abc").str());
        }
        CQuorvelPackFile file;
        ASSERT_FALSE(file.Open(version == 0 ? "big" : "s.bin"));
        // The size is cut down to the three bytes the file actually holds.
        EXPECT_EQ(file.GetSize(), 3);
        std::string all;
        // ReadAll returns false on success.
        ASSERT_FALSE(file.ReadAll(all));
        EXPECT_EQ(all, "abc");
    }
}

}  // namespace
}  // namespace quorvel
