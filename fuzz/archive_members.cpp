// Fuzz target: a game folder of pack archives, read member by member the way
// the engine reads a file: by name through the engine's file class, whole,
// with ReadAll. The input holds up to six files, cut at the separator of
// game_folder.h: the main archive root.pfs, its patches root.pfs.000 and
// root.pfs.002 (a gap left by a withdrawn patch), the nested archives bg.pfs
// and se (one with its extension, one without), and a plain file that takes
// the name of the main archive's first member, so that a plain file beside
// the game wins over it. Checks that every member that opens reads whole,
// exactly its size, and that a copy of the handle reads the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/memory.h"
#include "fs/archive_reader.h"
#include "fs/pack_file.h"
#include "game_folder.h"

namespace {

using namespace quorvel;

// Names that stay inside the game folder: no parent steps, no absolute or
// magic paths, nothing but plain characters. Other names are skipped, as
// the fuzzer must not read (or write) the machine's files.
bool Contained(const std::string& name)
{
    if (name.empty() || name.size() > 200 || name[0] == '\\' || name[0] == '/' || name[0] == '.') return false;
    if (name.find("..") != std::string::npos) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '-' || c == '\\';
    });
}

// The names of an archive file's own index, read from memory.
std::vector<std::string> IndexNames(std::string_view bytes, const std::string& path)
{
    std::vector<std::string> names;
    auto archive = ReadArchiveBytes(CMemory::FromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end())), path);
    if (archive)
        for (const auto& entry : archive->entries) names.push_back(entry.first);
    return names;
}

void ReadWhole(const std::string& name)
{
    if (!Contained(name)) return;
    CQuorvelPackFile file;
    if (file.Open(name)) return;
    const int64_t size = file.GetSize();
    if (size < 0) std::abort();
    std::string bytes;
    if (file.ReadAll(bytes)) return;
    if (int64_t(bytes.size()) != size || file.Tell() != size) std::abort();
    // A copy of the handle, back at the start, reads the very same bytes.
    if (file.Seek(0, 0)) std::abort();
    std::shared_ptr<CFile> copy = file.Clone(true);
    std::string again;
    if (copy->IsOpen() && !copy->ReadAll(again) && again != bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return fuzz::KeepArtifactsHere(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::CGameFolder folder("archive-members");
    static const char* const kFiles[] = {"root.pfs", "root.pfs.000", "root.pfs.002", "bg.pfs", "se"};
    const std::vector<std::string_view> files = fuzz::SplitFiles(data, size);
    for (size_t i = 0; i < files.size() && i < std::size(kFiles); ++i)
        if (!files[i].empty()) folder.write(kFiles[i], files[i]);
    {
        fuzz::CInFolder inside(folder.path());
        SetPackPath("root.pfs");
        ClearArchiveCaches();
        std::vector<std::string> names;
        if (auto main = CPackFile::GetArchive("root.pfs")) {
            for (const auto& entry : main->entries) names.push_back(entry.first);
            std::sort(names.begin(), names.end());
            // The plain file is written only now: the archive table is loaded
            // and a plain file is asked for first at every open.
            if (files.size() > 5 && !names.empty() && Contained(names[0])) {
                std::string plain = names[0];
                std::replace(plain.begin(), plain.end(), '\\', '/');
                folder.write(plain, files[5]);
            }
        }
        if (files.size() > 3)
            for (const std::string& name : IndexNames(files[3], "bg.pfs")) names.push_back("bg\\" + name);
        if (files.size() > 4)
            for (const std::string& name : IndexNames(files[4], "se")) names.push_back("se\\" + name);
        for (const std::string& name : names) ReadWhole(name);
        ClearArchiveCaches();
    }
    folder.clear();
    return 0;
}
