// Directory listings kept between lookups, so that a name that misses costs no directory scan.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/types.h>
#include <time.h>

namespace quorvel::platform {

// The game probes a plain file before every archive lookup, so most lookups that
// reach here miss. Each directory is listed once and listed again only when its
// modification time (or identity) changes, which happens whenever an entry is added,
// removed or renamed in it.
class CDirectoryCache {
public:
    enum class Result { Found, NoMatch, NoDirectory };

    static CDirectoryCache& Instance();

    // The entry of `directory` (an absolute native path, "/" for the root) that stands
    // for `name`: the name itself when it exists; else an entry equal to it ignoring
    // ASCII case; else one equal, ignoring ASCII case, to the name read as Shift_JIS and
    // converted to UTF-8. Among entries that differ only in case, one spelled exactly
    // as asked wins, then the first in byte order.
    Result Find(const std::string& directory, std::string_view name, std::string& found);

    // How many times a directory has been listed; lets tests see that the cache holds.
    uint64_t ListingReads();
    void Clear();

private:
    struct CListing {
        timespec modified{};
        dev_t device = 0;
        ino_t inode = 0;
        // False while the directory changed too recently for its time to prove that a
        // later change would show: a change within the same timestamp tick would not.
        bool trusted = false;
        // Entries by their folded name, each list sorted by bytes.
        std::unordered_map<std::string, std::vector<std::string>> byFolded;
    };

    static bool Read(const std::string& directory, CListing& listing);
    static bool Match(const CListing& listing, const std::string& folded, std::string_view name, std::string& found);

    std::mutex m_mutex;
    std::unordered_map<std::string, CListing> m_listings;
    uint64_t m_reads = 0;
};

}  // namespace quorvel::platform
