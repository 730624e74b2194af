// The index key chosen at build time, the member digest and the key XOR.
#include "fs/pack_keys.h"

#include <type_traits>

#include <boost/uuid/detail/sha1.hpp>

#include "fs/pack_file.h"

#ifndef QUORVEL_PACK_INDEX_KEY_HEX
#error "QUORVEL_PACK_INDEX_KEY_HEX must name the archive index key (40 hex digits)"
#endif

namespace quorvel {

namespace {

constexpr int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool IsKeyText(const char* text)
{
    for (int i = 0; i < 40; ++i)
        if (HexValue(text[i]) < 0) return false;
    return text[40] == '\0';
}

constexpr PackKey ParseKey(const char* text)
{
    PackKey key{};
    for (int i = 0; i < 20; ++i)
        key[i] = static_cast<uint8_t>(HexValue(text[2 * i]) * 16 + HexValue(text[2 * i + 1]));
    return key;
}

// A key mistyped in the build settings would make every archive unreadable, so
// it stops the build instead.
static_assert(IsKeyText(QUORVEL_PACK_INDEX_KEY_HEX), "the archive index key must be exactly 40 hex digits");
constexpr PackKey kIndexKey = ParseKey(QUORVEL_PACK_INDEX_KEY_HEX);

}  // namespace

const std::array<uint8_t, 20>& PackIndexKey()
{
    return kIndexKey;
}

PackKey PackDigest(const uint8_t* data, size_t size)
{
    boost::uuids::detail::sha1 sha;
    sha.process_bytes(data, size);
    boost::uuids::detail::sha1::digest_type digest;
    sha.get_digest(digest);
    PackKey key{};
    using Word = std::remove_cvref_t<decltype(digest[0])>;
    if constexpr (sizeof(Word) == 1) {
        for (int i = 0; i < 20; ++i) key[i] = static_cast<uint8_t>(digest[i]);
    } else {
        // Older Boost hands out five 32-bit words; the standard digest writes
        // each of them high byte first.
        for (int i = 0; i < 5; ++i) {
            uint32_t word = static_cast<uint32_t>(digest[i]);
            key[4 * i] = static_cast<uint8_t>(word >> 24);
            key[4 * i + 1] = static_cast<uint8_t>(word >> 16);
            key[4 * i + 2] = static_cast<uint8_t>(word >> 8);
            key[4 * i + 3] = static_cast<uint8_t>(word);
        }
    }
    return key;
}

void ApplyPackKey(uint8_t* data, size_t size, const PackKey& key, uint64_t position)
{
    size_t k = static_cast<size_t>(position % key.size());
    for (size_t i = 0; i < size; ++i) {
        data[i] ^= key[k];
        if (++k == key.size()) k = 0;
    }
}

}  // namespace quorvel
