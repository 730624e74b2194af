// Fuzzes the pack archive reader: any bytes load or fail cleanly, and every
// member of an archive that loads reads within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fs/archive_reader.h"
#include "fs/pack_file.h"

namespace {

// One scratch file name per fuzzing process, for the members' reads. The file
// is removed after each input: libFuzzer may end without running exit handlers.
const std::string& ScratchPath()
{
    static const std::string path = [] {
        std::random_device random;
        auto name = "quorvel-fuzz-archive-" + std::to_string(random()) + ".pfs";
        return (std::filesystem::temp_directory_path() / name).string();
    }();
    return path;
}

void ReadEveryMember(const std::string& path)
{
    using namespace quorvel;
    ClearArchiveCaches();
    auto archive = CPackFile::LoadArchive(path, true);
    if (!archive) __builtin_trap();  // the file route must agree with the memory route

    std::vector<uint8_t> buffer(4096);
    for (const auto& entry : archive->entries) {
        CPackFile member;
        if (member.OpenMember(archive, entry.first)) continue;
        int64_t total = 0;
        while (size_t n = member.Read(buffer.data(), buffer.size())) total += static_cast<int64_t>(n);
        if (total > member.GetSize()) __builtin_trap();
        member.Seek(-7, 1);
        member.Seek(-1, 2);
        member.Read(buffer.data(), 3);
        member.Clone(true)->Read(buffer.data(), 3);
    }
    ClearArchiveCaches();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quorvel;
    // Most inputs fail in the header or index, which memory answers fastest.
    if (!ReadArchiveBytes(CMemory::FromBytes(std::vector<uint8_t>(data, data + size)), "fuzz.pfs")) return 0;

    const std::string& path = ScratchPath();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    ReadEveryMember(path);
    std::remove(path.c_str());
    return 0;
}
