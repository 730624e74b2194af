// Save files: the container around a serializer's payload.
//
//   offset 0  "BOW"
//          3  kind: 'S' a slot file, 'G' the shared data (saveg.dat), 'X' the
//             system variables (system.dat)
//          4  u32 version: 1000 and 1001 are read, 1002 is read and written
//          8  version 1002: u32 length of the payload, then the payload as one
//             zlib stream (level 9); versions 1000 and 1001: the payload as it is
//
// All integers are little-endian. Reading trusts nothing in the file: the
// declared length is checked against what the compressed bytes could hold
// (and they against what deflate could make of it), the stream must inflate
// to exactly that length, no file is read past the longest its header allows,
// and the payload's own index is checked when a serializer attaches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/memory.h"

namespace quorvel {

enum class SaveKind : uint8_t { Slot = 'S', Shared = 'G', System = 'X' };

constexpr uint32_t kSaveFileVersion = 1002;
// The largest payload a file may declare, or hold uncompressed. Real payloads
// are well below a megabyte; a backlog of many pages stays far below this.
constexpr uint32_t kMaxSavePayload = 256u << 20;

// Why a save file was refused.
enum class SaveFileError {
    None,
    Missing,       // no such file, or it cannot be read
    Short,         // fewer bytes than the header
    Magic,         // not "BOW"
    Version,       // not 1000..1099
    Kind,          // not S, G or X
    Length,        // a payload length no payload of this file can have
    Compression,   // the zlib stream is damaged, or inflates to another length
};
// A message naming the fault, for the log.
const char* SaveFileErrorText(SaveFileError error);

struct CSaveFile {
    SaveKind kind = SaveKind::Slot;
    uint32_t version = 0;
    CMemory payload;
};

// Checks the container and unpacks the payload.
SaveFileError ParseSaveFile(const uint8_t* data, size_t size, CSaveFile& file);
// The whole container (version 1002) around a payload.
std::vector<uint8_t> BuildSaveFile(SaveKind kind, const std::vector<uint8_t>& payload);

// Where the bytes of a save file go: a file that replaces the old one whole
// or not at all. Tests put one in that fails at a chosen step.
class ISaveFileSink {
public:
    virtual ~ISaveFileSink() = default;
    // Each true on failure.
    virtual bool Open(std::string_view name, std::string_view folder) = 0;
    virtual bool Write(const void* data, size_t size) = 0;
    virtual bool Commit() = 0;
    virtual void Abandon() = 0;
};

// Writes name (relative names from folder) through sink, or through an atomic
// file writer when sink is null. True on failure, with the old file as it
// was and error saying why.
bool WriteSaveFile(SaveKind kind, const std::vector<uint8_t>& payload, std::string_view name, std::string_view folder,
                   std::string& error, ISaveFileSink* sink = nullptr);
// Reads and checks name (relative names from folder). A file longer than its
// header allows is refused with Length, and is never read whole.
SaveFileError ReadSaveFile(std::string_view name, std::string_view folder, CSaveFile& file);

// The capacity the next serializer of a kind starts with: the size the last
// payload of that kind reached, doubled up from 1 KiB until it covers it.
class CSaveCapacity {
public:
    size_t For(SaveKind kind) const { return m_capacity[Index(kind)]; }
    void Note(SaveKind kind, size_t payloadSize);

private:
    static size_t Index(SaveKind kind) { return kind == SaveKind::Slot ? 0 : kind == SaveKind::Shared ? 1 : 2; }
    size_t m_capacity[3] = {0, 0, 0};
};

}  // namespace quorvel
