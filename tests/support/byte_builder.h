// Little-endian byte layouts built by hand, for tests that check a file or
// payload format without the engine's own writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/memory.h"

namespace quorvel {

struct Bytes {
    std::vector<uint8_t> bytes;
    Bytes& u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Bytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    // A string item: u32 length, then the bytes.
    Bytes& text(const std::string& s)
    {
        u32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // Bytes as they are.
    Bytes& raw(const std::vector<uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    size_t size() const { return bytes.size(); }
    operator std::vector<uint8_t>() const { return bytes; }
    CMemory memory() const { return CMemory::FromBytes(bytes); }
};

}  // namespace quorvel
