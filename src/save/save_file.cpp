#include "save/save_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/platform.h"

namespace quorvel {

namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kCompressedHeaderSize = 12;
// Deflate cannot shrink data by more than about 1032 to 1: a declared length
// beyond that for the bytes at hand is a lie, refused before any memory is
// taken for it.
constexpr uint64_t kMaxDeflateRatio = 1032;

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool KnownKind(uint8_t kind)
{
    return kind == static_cast<uint8_t>(SaveKind::Slot) || kind == static_cast<uint8_t>(SaveKind::Shared) ||
           kind == static_cast<uint8_t>(SaveKind::System);
}

// Inflates exactly length bytes from the whole of in. True on failure: a
// damaged stream, one that ends short of length, or one that would go on
// past it.
bool InflateExactly(const uint8_t* in, size_t inSize, uint32_t length, std::vector<uint8_t>& out)
{
    out.assign(length, 0);
    z_stream stream{};
    if (inflateInit2(&stream, 15) != Z_OK) return true;
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(inSize);
    stream.next_out = out.data();
    stream.avail_out = length;
    int result = inflate(&stream, Z_FINISH);
    if (result == Z_BUF_ERROR && stream.avail_out == 0) {
        // The output is full but the stream goes on: it inflates past the
        // declared length. One more byte of room tells a stream that only
        // had its end marker left from one that holds more data.
        uint8_t extra = 0;
        stream.next_out = &extra;
        stream.avail_out = 1;
        result = inflate(&stream, Z_FINISH);
        if (stream.avail_out == 0) result = Z_DATA_ERROR;
    }
    const bool complete = result == Z_STREAM_END && stream.total_out == length;
    inflateEnd(&stream);
    return !complete;
}

// The longest file a valid header can begin: its payload uncompressed, or
// deflated to at most zlib's bound for the declared length. 0 for a header
// that is refused whatever follows it.
uint64_t LongestFile(const uint8_t* header)
{
    const uint32_t version = ReadU32(header + 4);
    if (std::memcmp(header, "BOW", 3) != 0 || version / 100 != 10 || !KnownKind(header[3])) return 0;
    if (version < 1002) return kHeaderSize + uint64_t{kMaxSavePayload};
    const uint32_t length = ReadU32(header + 8);
    if (length > kMaxSavePayload) return 0;
    return kCompressedHeaderSize + uint64_t{compressBound(length)};
}

// Reads on from in until bytes holds limit bytes or the file ends. True on a
// read error.
bool ReadUpTo(platform::CFileReader& in, size_t limit, std::vector<uint8_t>& bytes)
{
    uint8_t piece[65536];
    while (bytes.size() < limit) {
        const size_t n = in.Read(piece, std::min(sizeof piece, limit - bytes.size()));
        if (n == 0) break;
        bytes.insert(bytes.end(), piece, piece + n);
    }
    return in.Failed();
}

// The atomic file writer of the platform.
class CAtomicSink : public ISaveFileSink {
public:
    bool Open(std::string_view name, std::string_view folder) override
    {
        return m_writer.Open(name, platform::NameMatch::AnySpelling, folder);
    }
    bool Write(const void* data, size_t size) override { return m_writer.Write(data, size); }
    bool Commit() override { return m_writer.Commit(); }
    void Abandon() override { m_writer.Abandon(); }

private:
    platform::CAtomicFileWriter m_writer;
};

}  // namespace

const char* SaveFileErrorText(SaveFileError error)
{
    switch (error) {
    case SaveFileError::None: return "no error";
    case SaveFileError::Missing: return "the file cannot be read";
    case SaveFileError::Short: return "the file is shorter than its header";
    case SaveFileError::Magic: return "the file does not begin with BOW";
    case SaveFileError::Version: return "the file's version is not one this engine reads";
    case SaveFileError::Kind: return "the file's kind is not S, G or X";
    case SaveFileError::Length: return "the file's payload length cannot be right";
    case SaveFileError::Compression: return "the file's compressed payload is damaged";
    }
    return "unknown error";
}

SaveFileError ParseSaveFile(const uint8_t* data, size_t size, CSaveFile& file)
{
    if (size < kHeaderSize) return SaveFileError::Short;
    if (std::memcmp(data, "BOW", 3) != 0) return SaveFileError::Magic;
    const uint32_t version = ReadU32(data + 4);
    if (version / 100 != 10) return SaveFileError::Version;
    if (!KnownKind(data[3])) return SaveFileError::Kind;
    std::vector<uint8_t> payload;
    if (version >= 1002) {
        if (size < kCompressedHeaderSize) return SaveFileError::Short;
        const uint32_t length = ReadU32(data + 8);
        const size_t compressed = size - kCompressedHeaderSize;
        // Even an empty payload is a stream of a few bytes; the payload's own
        // index needs at least its 4-byte offset. Deflate neither packs more
        // densely than its ratio nor grows data past zlib's bound.
        if (length < 4 || length > kMaxSavePayload || length > compressed * kMaxDeflateRatio ||
            compressed > compressBound(length))
            return SaveFileError::Length;
        if (InflateExactly(data + kCompressedHeaderSize, compressed, length, payload))
            return SaveFileError::Compression;
    } else {
        if (size - kHeaderSize > kMaxSavePayload) return SaveFileError::Length;
        payload.assign(data + kHeaderSize, data + size);
    }
    file.kind = static_cast<SaveKind>(data[3]);
    file.version = version;
    file.payload = CMemory::FromBytes(std::move(payload));
    return SaveFileError::None;
}

std::vector<uint8_t> BuildSaveFile(SaveKind kind, const std::vector<uint8_t>& payload)
{
    uLongf bound = compressBound(static_cast<uLong>(payload.size()));
    std::vector<uint8_t> out;
    out.reserve(kCompressedHeaderSize + bound);
    out.insert(out.end(), {'B', 'O', 'W', static_cast<uint8_t>(kind)});
    AppendU32(out, kSaveFileVersion);
    AppendU32(out, static_cast<uint32_t>(payload.size()));
    out.resize(kCompressedHeaderSize + bound);
    // compress2 writes one zlib stream: deflate, window bits 15, memory level
    // 8, the default strategy.
    if (compress2(out.data() + kCompressedHeaderSize, &bound, payload.data(), static_cast<uLong>(payload.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return {};
    out.resize(kCompressedHeaderSize + bound);
    return out;
}

bool WriteSaveFile(SaveKind kind, const std::vector<uint8_t>& payload, std::string_view name, std::string_view folder,
                   std::string& error, ISaveFileSink* sink)
{
    if (payload.size() > kMaxSavePayload) {
        error = "the save data is too large";
        return true;
    }
    const std::vector<uint8_t> bytes = BuildSaveFile(kind, payload);
    if (bytes.empty()) {
        error = "the save data could not be compressed";
        return true;
    }
    // Folders along the name are made first ("data\slot1.dat").
    const bool relative = !platform::NativePath(name).starts_with('/');
    platform::MakeDirectoriesFor(relative && !folder.empty() ? std::string(folder) + "/" + std::string(name)
                                                             : std::string(name));
    CAtomicSink atomic;
    ISaveFileSink& out = sink ? *sink : atomic;
    errno = 0;
    if (out.Open(name, folder)) {
        error = std::string("the file cannot be created: ") + std::strerror(errno ? errno : EIO);
        return true;
    }
    if (out.Write(bytes.data(), bytes.size())) {
        error = std::string("the file cannot be written: ") + std::strerror(errno ? errno : EIO);
        out.Abandon();
        return true;
    }
    if (out.Commit()) {
        error = std::string("the file cannot be put in place: ") + std::strerror(errno ? errno : EIO);
        return true;
    }
    return false;
}

SaveFileError ReadSaveFile(std::string_view name, std::string_view folder, CSaveFile& file)
{
    std::string path(name);
    // A relative name is taken from the save folder.
    if (!folder.empty() && !platform::NativePath(name).starts_with('/')) path = std::string(folder) + "/" + path;
    platform::CFileReader in = platform::OpenForReading(path);
    if (!in) return SaveFileError::Missing;
    std::vector<uint8_t> bytes;
    if (ReadUpTo(in, kCompressedHeaderSize, bytes)) return SaveFileError::Missing;
    if (bytes.size() == kCompressedHeaderSize) {
        // The header says how long the file can be. A longer one is refused
        // before it is read, and nothing past that length is read from a file
        // that does not tell its size (a device that never ends), so a huge or
        // endless file costs no more memory than the largest save.
        const uint64_t longest = LongestFile(bytes.data());
        if (longest == 0) return ParseSaveFile(bytes.data(), bytes.size(), file);
        if (!in.Seek(0, 2)) {
            const int64_t size = in.Tell();
            if (size > 0 && static_cast<uint64_t>(size) > longest) return SaveFileError::Length;
            if (in.Seek(static_cast<int64_t>(kCompressedHeaderSize), 0)) return SaveFileError::Missing;
        }
        if (ReadUpTo(in, static_cast<size_t>(longest) + 1, bytes)) return SaveFileError::Missing;
    }
    return ParseSaveFile(bytes.data(), bytes.size(), file);
}

void CSaveCapacity::Note(SaveKind kind, size_t payloadSize)
{
    size_t& capacity = m_capacity[Index(kind)];
    if (capacity == 0) capacity = 1024;
    while (capacity < payloadSize) capacity *= 2;
}

}  // namespace quorvel
