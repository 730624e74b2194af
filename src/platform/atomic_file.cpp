// Files written whole or not at all: a temporary file beside the target, synced and renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/platform.h"
#include "platform/resolve_path.h"

namespace quorvel::platform {

struct CAtomicFileWriter::CState {
    int fd = -1;
    std::string target;
    std::string temporary;
    int64_t size = 0;
    // errno of the first failed write, kept for the Commit that must fail.
    int writeError = 0;
};

namespace {

// The file a write replaces: the target of a symbolic link rather than the
// link, as writing through the link did before files were replaced.
std::string FollowLink(const std::string& path) {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? std::string(real) : path;
}

// Makes the folder's new entry durable; a file system that cannot sync a
// folder (EINVAL) keeps it as well as it can. True on failure.
bool SyncFolder(const std::string& file) {
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool failed = fsync(fd) != 0 && errno != EINVAL;
    const int error = errno;
    close(fd);
    errno = error;
    return failed;
}

}  // namespace

CAtomicFileWriter::CAtomicFileWriter() = default;

CAtomicFileWriter::~CAtomicFileWriter() { Abandon(); }

bool CAtomicFileWriter::IsOpen() const { return m_state != nullptr; }

int64_t CAtomicFileWriter::Size() const { return m_state ? m_state->size : 0; }

bool CAtomicFileWriter::Open(std::string_view name, NameMatch match, std::string_view folder) {
    Abandon();
    std::string native = match == NameMatch::Exact ? std::string(name) : NativePath(name);
    if (!folder.empty() && !native.empty() && native.front() != '/') native = std::string(folder) + "/" + native;
    std::string resolved = native;
    if (native.empty() || native.find('\0') != std::string::npos ||
        (match == NameMatch::AnySpelling && ResolveWritablePath(native, resolved))) {
        errno = ENOENT;
        return true;
    }
    auto state = std::make_unique<CState>();
    state->target = FollowLink(resolved);
    // The new file takes the place of the old one, so it takes its permissions too.
    struct stat old{};
    const bool replaces = stat(state->target.c_str(), &old) == 0;
    if (replaces && S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        return true;
    }
    std::random_device random;
    for (int attempt = 0; attempt < 16 && state->fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        state->temporary = state->target + suffix;
        state->fd = open(state->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (state->fd < 0 && errno != EEXIST) return true;
    }
    if (state->fd < 0) return true;
    if (replaces && fchmod(state->fd, old.st_mode & 07777) != 0) {
        const int error = errno;
        close(state->fd);
        unlink(state->temporary.c_str());
        errno = error;
        return true;
    }
    m_state = std::move(state);
    return false;
}

bool CAtomicFileWriter::Write(const void* data, size_t size) {
    if (!m_state) {
        errno = EBADF;
        return true;
    }
    if (m_state->writeError) {
        errno = m_state->writeError;
        return true;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(m_state->fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            m_state->writeError = errno;
            return true;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
        m_state->size += written;
    }
    return false;
}

bool CAtomicFileWriter::Commit() {
    if (!m_state) {
        errno = EBADF;
        return true;
    }
    int error = m_state->writeError;
    if (!error && fsync(m_state->fd) != 0) error = errno;
    if (close(m_state->fd) != 0 && !error) error = errno;
    m_state->fd = -1;
    if (!error && rename(m_state->temporary.c_str(), m_state->target.c_str()) != 0) error = errno;
    if (error) {
        unlink(m_state->temporary.c_str());
        m_state.reset();
        errno = error;
        return true;
    }
    // The file is in place now; a failed folder sync leaves only its durability in doubt.
    const bool failed = SyncFolder(m_state->target);
    m_state.reset();
    return failed;
}

void CAtomicFileWriter::Abandon() {
    if (!m_state) return;
    const int error = errno;
    if (m_state->fd >= 0) close(m_state->fd);
    unlink(m_state->temporary.c_str());
    m_state.reset();
    errno = error;
}

bool WriteFileAtomic(std::string_view name, const void* data, size_t size, NameMatch match, std::string_view folder) {
    CAtomicFileWriter writer;
    return writer.Open(name, match, folder) || writer.Write(data, size) || writer.Commit();
}

bool WriteFileAtomic(std::string_view name, std::string_view bytes, NameMatch match, std::string_view folder) {
    return WriteFileAtomic(name, bytes.data(), bytes.size(), match, folder);
}

}  // namespace quorvel::platform
