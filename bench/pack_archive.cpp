// Pack archives at the size of a large game: loading a 50 000-member index,
// opening members by name as the engine's loaders do, and answering misses.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/pack_file.h"
#include "fs/pack_writer.h"

namespace {

using namespace quorvel;

constexpr int kMembers = 50000;

std::string MemberName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "dir%02d\\file%05d.png", i % 100, i);
    return name;
}

// The game folder: written once, made the current directory as the engine
// does, and removed at exit.
struct CGameFolder {
    std::string path;
    std::vector<std::string> names;

    CGameFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
        std::vector<CPackWriter::Member> members;
        for (int i = 0; i < kMembers; ++i) {
            names.push_back(MemberName(i));
            members.push_back(CPackWriter::FromBytes(names.back(), std::vector<uint8_t>(64 + i % 64, static_cast<uint8_t>(i))));
        }
        platform::CAtomicFileWriter out;
        if (out.Open(path + "/root.pfs") || CPackWriter::Write(out, 9, members) || out.Commit()) std::abort();
        if (chdir(path.c_str()) != 0) std::abort();
        SetPackPath("root.pfs");
    }
    ~CGameFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

CGameFolder& Folder()
{
    static CGameFolder folder;
    return folder;
}

// The main archive with its 1000 patch probes, as at start or after the file
// tag clears the caches.
void BM_LoadArchiveWithPatchScan(benchmark::State& state)
{
    Folder();
    for (auto _ : state) {
        // Freeing the previous table is not part of loading.
        state.PauseTiming();
        ClearArchiveCaches();
        state.ResumeTiming();
        benchmark::DoNotOptimize(CPackFile::GetArchive(GetPackPath()));
    }
}
BENCHMARK(BM_LoadArchiveWithPatchScan)->Unit(benchmark::kMillisecond);

// The index alone: read, unscramble, digest, parse.
void BM_LoadArchiveIndexOnly(benchmark::State& state)
{
    Folder();
    for (auto _ : state) {
        state.PauseTiming();
        ClearArchiveCaches();
        state.ResumeTiming();
        benchmark::DoNotOptimize(CPackFile::LoadArchive(GetPackPath(), true));
    }
}
BENCHMARK(BM_LoadArchiveIndexOnly)->Unit(benchmark::kMillisecond);

// Every member by name: the plain-file probe, the hash lookup, opening the
// archive file and seeking to the member.
void BM_OpenEveryMember(benchmark::State& state)
{
    auto& folder = Folder();
    ClearArchiveCaches();
    CPackFile::GetArchive(GetPackPath());
    size_t i = 0;
    CQuorvelPackFile file;
    for (auto _ : state) {
        if (file.Open(folder.names[i])) state.SkipWithError("a member did not open");
        if (++i == folder.names.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenEveryMember)->Unit(benchmark::kMicrosecond);

// The plain-file probe on its own, for comparison: what every open pays first.
void BM_PlainProbeMiss(benchmark::State& state)
{
    auto& folder = Folder();
    size_t i = 0;
    CFile file;
    for (auto _ : state) {
        benchmark::DoNotOptimize(file.Open(folder.names[i]));
        if (++i == folder.names.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainProbeMiss)->Unit(benchmark::kMicrosecond);

// A name that is nowhere, asked again: the absent-name table answers it.
void BM_MissAnsweredByAbsentTable(benchmark::State& state)
{
    Folder();
    ClearArchiveCaches();
    CPackFile::GetArchive(GetPackPath());
    CQuorvelPackFile file;
    file.Open("dir17\\missing.png");
    for (auto _ : state) benchmark::DoNotOptimize(file.Open("dir17\\missing.png"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MissAnsweredByAbsentTable)->Unit(benchmark::kMicrosecond);

// A new missing name each time: the nested-archive walk that the table saves.
void BM_MissWalkingNestedArchives(benchmark::State& state)
{
    Folder();
    ClearArchiveCaches();
    CPackFile::GetArchive(GetPackPath());
    CQuorvelPackFile file;
    int n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(file.Open("dir17\\sub\\missing" + std::to_string(n++) + ".png"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MissWalkingNestedArchives)->Unit(benchmark::kMicrosecond);

}  // namespace
