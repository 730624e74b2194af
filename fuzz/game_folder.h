// What the fuzz targets that hand the engine whole game files share: a
// scratch game folder per fuzzing process, entered only while the engine
// works; the input cut into several files; and crash files kept where the
// fuzzer was started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/platform.h"

namespace quorvel::fuzz {

// Between two files of one input. Text nobody writes inside a game file, so
// the seeds stay readable and a mutation seldom makes or breaks a cut.
inline constexpr std::string_view kNextFile = "\n--next file--\n";

// The files of an input, in order; an input without the separator is one file.
inline std::vector<std::string_view> SplitFiles(const uint8_t* data, size_t size)
{
    std::vector<std::string_view> files;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (size_t cut; (cut = rest.find(kNextFile)) != std::string_view::npos;) {
        files.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + kNextFile.size());
    }
    files.push_back(rest);
    return files;
}

// A folder of its own under the temporary folder, emptied between inputs and
// removed with the process's last object.
class CGameFolder {
public:
    explicit CGameFolder(const std::string& kind)
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() / ("quorvel-fuzz-" + kind + "-" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~CGameFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    CGameFolder(const CGameFolder&) = delete;
    CGameFolder& operator=(const CGameFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Writes bytes as the file name (folders made as needed).
    void write(const std::string& name, std::string_view bytes) const
    {
        const std::filesystem::path file = m_path / name;
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
    }
    // Removes everything the last input wrote.
    void clear() const
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_path, error))
            std::filesystem::remove_all(entry.path(), error);
    }

private:
    std::filesystem::path m_path;
};

// The engine finds its game files from the working directory, while the
// fuzzer writes new inputs to the corpus folders it was given, often relative
// ones: the game folder is the working directory only while the engine works.
class CInFolder {
public:
    explicit CInFolder(const std::filesystem::path& folder) : m_previous(platform::CurrentDirectory())
    {
        platform::SetCurrentDirectory(folder.string());
    }
    ~CInFolder() { platform::SetCurrentDirectory(m_previous); }
    CInFolder(const CInFolder&) = delete;
    CInFolder& operator=(const CInFolder&) = delete;

private:
    std::string m_previous;
};

// A crash happens inside the game folder; unless told otherwise, the fuzzer
// writes the crashing input to where it was started. For LLVMFuzzerInitialize.
inline int KeepArtifactsHere(int* argc, char*** argv)
{
    static std::vector<char*> arguments(*argv, *argv + *argc);
    for (char* argument : arguments)
        if (std::string_view(argument).starts_with("-artifact_prefix=")) return 0;
    static std::string prefix = "-artifact_prefix=" + std::filesystem::current_path().string() + "/";
    arguments.push_back(prefix.data());
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
    return 0;
}

}  // namespace quorvel::fuzz
