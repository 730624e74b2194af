// The two keys of pack archives: the studio's index key and the SHA-1 digest
// that keys the members, and the XOR that both apply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvel {

using PackKey = std::array<uint8_t, 20>;

// SHA-1 of the bytes, in the standard byte order (the digest's first byte is
// the high byte of its first word).
PackKey PackDigest(const uint8_t* data, size_t size);

// XORs each byte with the key byte of its position (mod 20); position is that
// of data[0] within the scrambled run. Applying it twice restores the bytes.
void ApplyPackKey(uint8_t* data, size_t size, const PackKey& key, uint64_t position);

}  // namespace quorvel
