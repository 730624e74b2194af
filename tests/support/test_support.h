// Helpers shared by the unit tests: scratch folders, files and child processes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::test {

// A fresh folder under the system temporary directory, removed with its
// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + relative (relative may use slashes).
    std::string operator/(const std::string& relative) const;

private:
    std::string m_path;
};

// Writes bytes to a file, making its folders. Aborts the test on failure.
void WriteFile(const std::string& path, const std::string& bytes);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

struct CommandResult {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};
// Runs argv (argv[0] is a path) with an empty standard input, in workDir when
// given, and collects its output.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& workDir = "");

// Paths of the built programs.
std::string BinaryPath(const std::string& name);  // e.g. "quorvel", "quorvel-pack"
std::string SourcePath(const std::string& relative);

}  // namespace quorvel::test
