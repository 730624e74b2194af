// CPackWriter: writes pack archives of every version, the inverse of the
// reader in pack_file.h. quorvel-pack and the tests build archives with it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quorvel {

class CPackWriter {
public:
    struct Member {
        std::string name;  // inside the archive, backslashes as separators
        int64_t size = 0;  // exact byte count that read() delivers
        // Delivers the member's bytes (unscrambled). True on failure.
        std::function<bool(std::vector<uint8_t>& bytes)> read;
    };

    // Appends an archive of the given version (0 to 9) to out, starting after
    // the bytes written so far, which end at the archive base: offsets of
    // versions 1 to 9 are written as absolute positions in that file, those of
    // version 0 relative to the base. Members of versions 4, 5, 8 and 9 are
    // scrambled with the member key, the index of 3, 5, 7 and 9 with the index
    // key. True on failure (bad version, a member that does not fit 32-bit
    // offsets, a name too long for version 0, a failed read or write). The
    // caller commits out.
    static bool Write(platform::CAtomicFileWriter& out, int version, const std::vector<Member>& members);

    // A member whose bytes are already in memory.
    static Member FromBytes(std::string name, std::vector<uint8_t> bytes);

    static constexpr int kNewestVersion = 9;
};

}  // namespace quorvel
