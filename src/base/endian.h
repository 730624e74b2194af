// Little-endian integers in byte buffers: every file format the engine reads
// or writes (archives, .rft fonts, compiled scripts, serialized data) stores
// its words low byte first, whatever the machine's own order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace quorvel {

// The unsigned word of sizeof(U) bytes at in, low byte first.
template <class U>
constexpr U LoadLittleEndian(const uint8_t* in)
{
    static_assert(std::is_unsigned_v<U>, "read the unsigned word, then convert");
    U value = 0;
    for (size_t i = 0; i < sizeof(U); ++i) value = static_cast<U>(value | U(in[i]) << (8 * i));
    return value;
}

// Writes value as sizeof(U) bytes at out, low byte first.
template <class U>
constexpr void StoreLittleEndian(uint8_t* out, U value)
{
    static_assert(std::is_unsigned_v<U>, "convert to the unsigned word first");
    for (size_t i = 0; i < sizeof(U); ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

constexpr uint16_t LoadLe16(const uint8_t* in) { return LoadLittleEndian<uint16_t>(in); }
constexpr uint32_t LoadLe32(const uint8_t* in) { return LoadLittleEndian<uint32_t>(in); }
constexpr void StoreLe32(uint8_t* out, uint32_t value) { StoreLittleEndian(out, value); }

}  // namespace quorvel
