// Directory listings keyed by path and checked against the directory's modification time.
#include "platform/directory_cache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/name_encoding.h"

namespace quorvel::platform {

namespace {

// A listing is trusted only once its directory's time lies this far in the past.
// File systems stamp times from a coarse clock (a few milliseconds on ext4, two
// seconds on FAT), so a file created just after the listing could otherwise leave the
// time unchanged and stay invisible.
constexpr int64_t kTrustAfterNanoseconds = 3'000'000'000;

// Enough for every folder of a game; past it the cache starts again rather than grow.
constexpr size_t kMaxListings = 4096;

int64_t Nanoseconds(const timespec& ts) { return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec; }

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

CDirectoryCache& CDirectoryCache::Instance() {
    static CDirectoryCache cache;
    return cache;
}

bool CDirectoryCache::Read(const std::string& directory, CListing& listing) {
    DIR* dir = opendir(directory.c_str());
    if (!dir) return true;
    listing.byFolded.clear();
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        std::string name(entry->d_name);
        listing.byFolded[FoldAsciiCase(name)].push_back(std::move(name));
    }
    closedir(dir);
    for (auto& [folded, names] : listing.byFolded)
        if (names.size() > 1) std::sort(names.begin(), names.end());
    return false;
}

bool CDirectoryCache::Match(const CListing& listing, const std::string& folded, std::string_view name,
                            std::string& found) {
    auto it = listing.byFolded.find(folded);
    if (it == listing.byFolded.end()) return true;
    const std::vector<std::string>& names = it->second;
    auto exact = std::find(names.begin(), names.end(), name);
    found = exact != names.end() ? *exact : names.front();
    return false;
}

CDirectoryCache::Result CDirectoryCache::Find(const std::string& directory, std::string_view name,
                                              std::string& found) {
    std::lock_guard lock(m_mutex);
    struct stat st{};
    if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        m_listings.erase(directory);
        return Result::NoDirectory;
    }

    auto it = m_listings.find(directory);
    bool fresh = it != m_listings.end() && it->second.trusted && SameTime(it->second.modified, st.st_mtim) &&
                 it->second.device == st.st_dev && it->second.inode == st.st_ino;
    if (!fresh) {
        if (it == m_listings.end()) {
            if (m_listings.size() >= kMaxListings) m_listings.clear();
            it = m_listings.emplace(directory, CListing{}).first;
        }
        CListing& listing = it->second;
        timespec readTime{};
        clock_gettime(CLOCK_REALTIME, &readTime);
        ++m_reads;
        if (Read(directory, listing)) {
            // A folder we may search but not list: only the exact name can be found.
            m_listings.erase(it);
            struct stat entry{};
            if (stat((directory == "/" ? "/" : directory + "/").append(name).c_str(), &entry) != 0)
                return Result::NoMatch;
            found.assign(name);
            return Result::Found;
        }
        listing.modified = st.st_mtim;
        listing.device = st.st_dev;
        listing.inode = st.st_ino;
        listing.trusted = Nanoseconds(readTime) - Nanoseconds(st.st_mtim) >= kTrustAfterNanoseconds;
    }

    const CListing& listing = it->second;
    if (!Match(listing, FoldAsciiCase(name), name, found)) return Result::Found;
    // A name written in Shift_JIS may stand for a file whose name is stored in UTF-8.
    bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string utf8;
    if (!ascii && !ShiftJisToUtf8Exactly(name, utf8) && utf8 != name &&
        !Match(listing, FoldAsciiCase(utf8), utf8, found))
        return Result::Found;
    return Result::NoMatch;
}

uint64_t CDirectoryCache::ListingReads() {
    std::lock_guard lock(m_mutex);
    return m_reads;
}

void CDirectoryCache::Clear() {
    std::lock_guard lock(m_mutex);
    m_listings.clear();
}

}  // namespace quorvel::platform
