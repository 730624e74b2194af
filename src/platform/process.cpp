// The process: environment variables and whole-file reads.
#include <cstdlib>

#include "platform/platform.h"

namespace quorvel::platform {

std::optional<std::string> EnvironmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

namespace {

template <typename Bytes>
bool ReadAll(std::string_view name, Bytes& bytes) {
    CFileReader file = OpenForReading(name);
    if (!file) return true;
    Bytes data;
    char piece[65536];
    for (size_t n; (n = file.Read(piece, sizeof piece)) > 0;) data.insert(data.end(), piece, piece + n);
    // A read error ends the loop as the end of the file does; only the stream tells them apart.
    if (file.Failed()) return true;
    bytes = std::move(data);
    return false;
}

}  // namespace

bool ReadWholeFile(std::string_view name, std::string& bytes) { return ReadAll(name, bytes); }

bool ReadWholeFile(std::string_view name, std::vector<uint8_t>& bytes) { return ReadAll(name, bytes); }

}  // namespace quorvel::platform
