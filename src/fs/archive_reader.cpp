// Pack archive headers and indexes, versions 0 to 9.
#include "fs/archive_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fs/file.h"
#include "base/endian.h"
#include "base/memory.h"
#include "fs/pack_keys.h"
#include "save/serializer.h"

namespace quorvel {

namespace {

constexpr size_t kV0NameBytes = 260;
constexpr size_t kV0RecordBytes = 268;
constexpr int64_t kMaxOffset = INT32_MAX;

// Random access to the archive's bytes, refusing any range that leaves them.
class CArchiveSource {
public:
    virtual ~CArchiveSource() = default;
    int64_t Size() const { return m_size; }
    bool ReadAt(int64_t offset, void* out, size_t length)
    {
        if (offset < 0 || offset > m_size || static_cast<uint64_t>(m_size - offset) < length) return true;
        return Fetch(offset, out, length);
    }
    bool ReadU32(int64_t offset, uint32_t& value)
    {
        uint8_t bytes[4];
        if (ReadAt(offset, bytes, 4)) return true;
        value = LoadLe32(bytes);
        return false;
    }

protected:
    // Copies a range already checked against Size(). True on failure.
    virtual bool Fetch(int64_t offset, void* out, size_t length) = 0;
    int64_t m_size = -1;
};

class CFileSource : public CArchiveSource {
public:
    bool Open(const std::string& path)
    {
        if (m_file.Open(path)) return true;
        m_size = m_file.GetSize();
        return m_size < 0;
    }

protected:
    bool Fetch(int64_t offset, void* out, size_t length) override
    {
        if (m_file.Seek(offset, 0) != 0) return true;
        return m_file.Read(out, length) != length;
    }

private:
    CFile m_file;
};

class CMemorySource : public CArchiveSource {
public:
    explicit CMemorySource(const CMemory& bytes) : m_bytes(bytes) { m_size = static_cast<int64_t>(bytes.size()); }

protected:
    bool Fetch(int64_t offset, void* out, size_t length) override
    {
        return m_bytes.Read(static_cast<size_t>(offset), out, length);
    }

private:
    CMemory m_bytes;
};

// Where the archive starts inside its file: 0, or the base that an executable
// carrying it names. True on failure.
bool FindBase(CArchiveSource& source, int64_t& base)
{
    uint8_t head[4] = {};
    if (source.ReadAt(0, head, 3)) return true;
    uint32_t value = 0;
    if (head[0] == 'M') {
        if (head[1] != 'Z') return true;
        // A reserved word of the executable header, or, when a linker left it
        // alone, a trailer after everything.
        if (source.ReadU32(28, value)) return true;
        if (value == 0 && source.ReadU32(source.Size() - 4, value)) return true;
        base = value;
        return false;
    }
    if (head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && !source.ReadAt(3, head + 3, 1) && head[3] == 'F') {
        // ELF headers have no spare word, so only the trailer form exists.
        if (source.ReadU32(source.Size() - 4, value)) return true;
        base = value;
        return false;
    }
    base = 0;
    return false;
}

// A member's size as far as its bytes are in the file: whatever the index
// claims, reading a member never asks for (or allocates) more than is there.
int64_t InsideFile(int64_t offset, int64_t size, int64_t fileSize)
{
    if (offset < 0 || offset >= fileSize) return 0;
    return std::min(size, fileSize - offset);
}

bool ReadVersion0(CArchiveSource& source, int64_t recordsStart, uint32_t count, CPackFile::CArchive& archive)
{
    // Every record must be there in full, so the count is checked against the
    // file before anything is allocated for it.
    int64_t available = source.Size() - recordsStart;
    if (available < 0 || count > static_cast<uint64_t>(available) / kV0RecordBytes) return true;
    std::vector<uint8_t> records(static_cast<size_t>(count) * kV0RecordBytes);
    if (source.ReadAt(recordsStart, records.data(), records.size())) return true;
    int64_t base = recordsStart - 7;
    archive.entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = records.data() + static_cast<size_t>(i) * kV0RecordBytes;
        // A name that fills its field without a terminator ends with the field.
        const uint8_t* end = std::find(record, record + kV0NameBytes, 0);
        std::string name(reinterpret_cast<const char*>(record), static_cast<size_t>(end - record));
        int64_t offset = base + LoadLe32(record + kV0NameBytes);
        int64_t size = LoadLe32(record + kV0NameBytes + 4);
        if (offset > kMaxOffset || size > kMaxOffset) return true;
        CPackFile::CFileInfo info;
        info.path = archive.path;
        info.offset = static_cast<int32_t>(offset);
        info.size = static_cast<int32_t>(InsideFile(offset, size, source.Size()));
        archive.entries[std::move(name)] = std::move(info);
    }
    return false;
}

// A CFileInfo that also tells whether all three of its fields were there.
class CIndexEntry : public CPackFile::CFileInfo {
public:
    bool complete = false;
    void deserialize(CSerializer& serializer) override
    {
        complete = serializer.item(0, path) && serializer.item(0, offset) && serializer.item(0, size);
    }
};

bool ParseIndex(const std::vector<uint8_t>& bytes, int version, int64_t fileSize, CPackFile::CArchive& archive)
{
    Framing framing = version >= 6 ? Framing::Tabled : Framing::Sequential;
    CSerializer serializer;
    if (serializer.attach(CMemory::FromBytes(bytes), framing)) return true;
    serializer.setTagsEnabled(false);
    uint32_t count = 0;
    if (!serializer.item(0, count)) return true;
    // Each entry takes at least a name length and two integers, which bounds
    // what a hostile count can make us reserve.
    archive.entries.reserve(std::min<size_t>(count, bytes.size() / 12));
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        if (!serializer.item(0, name)) return true;
        CIndexEntry entry;
        if (version == 1) {
            entry.complete = serializer.item(0, entry.offset) && serializer.item(0, entry.size);
        } else if (!serializer.object(0, entry)) {
            return true;
        }
        if (!entry.complete || entry.offset < 0 || entry.size < 0) return true;
        // Whatever path the packing tool stored, members live in this file.
        CPackFile::CFileInfo info;
        info.path = archive.path;
        info.offset = entry.offset;
        info.size = static_cast<int32_t>(InsideFile(entry.offset, entry.size, fileSize));
        archive.entries[std::move(name)] = std::move(info);
    }
    return false;
}

bool ReadIndexed(CArchiveSource& source, int64_t indexStart, uint32_t indexSize, CPackFile::CArchive& archive)
{
    int64_t available = source.Size() - indexStart;
    if (available < 0 || indexSize > static_cast<uint64_t>(available)) return true;
    std::vector<uint8_t> index(indexSize);
    if (source.ReadAt(indexStart, index.data(), index.size())) return true;
    int version = archive.version;
    bool indexScrambled = version == 3 || version == 5 || version == 7 || version == 9;
    bool membersScrambled = version == 4 || version == 5 || version == 8 || version == 9;
    if (indexScrambled) ApplyPackKey(index.data(), index.size(), PackIndexKey(), 0);
    if (membersScrambled) {
        archive.membersScrambled = true;
        archive.memberKey = PackDigest(index.data(), index.size());
    }
    return ParseIndex(index, version, source.Size(), archive);
}

// The header and index, wherever the bytes come from.
std::shared_ptr<CPackFile::CArchive> ReadArchive(CArchiveSource& source, const std::string& path)
{
    int64_t base = 0;
    if (FindBase(source, base)) return {};
    uint8_t magic[3];
    uint32_t count = 0;
    if (source.ReadAt(base, magic, 3) || source.ReadU32(base + 3, count)) return {};
    if (magic[0] != 'p' || magic[1] != 'f' || magic[2] < '0' || magic[2] > '9') return {};

    auto archive = std::make_shared<CPackFile::CArchive>();
    archive->path = path;
    archive->version = magic[2] - '0';
    bool failed = archive->version == 0 ? ReadVersion0(source, base + 7, count, *archive)
                                        : ReadIndexed(source, base + 7, count, *archive);
    if (failed) return {};
    return archive;
}

}  // namespace

std::shared_ptr<CPackFile::CArchive> ReadArchiveFile(const std::string& path)
{
    CFileSource source;
    if (source.Open(path)) return {};
    return ReadArchive(source, path);
}

std::shared_ptr<CPackFile::CArchive> ReadArchiveBytes(const CMemory& bytes, const std::string& path)
{
    CMemorySource source(bytes);
    return ReadArchive(source, path);
}

}  // namespace quorvel
