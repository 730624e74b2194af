// What a file probe costs when the name misses: the engine probes a plain file before every archive lookup.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/directory_cache.h"
#include "platform/platform.h"

namespace {

using namespace quorvel::platform;

// A game folder of a thousand images whose time lies in the past, as shipped games' do.
const std::string& GameFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/quorvel-bench-XXXXXX";
        std::string path = mkdtemp(pattern);
        std::string images = path + "/image";
        mkdir(images.c_str(), 0777);
        for (int i = 0; i < 1000; ++i) {
            std::string name = images + "/bg" + std::to_string(i) + ".png";
            if (std::FILE* file = std::fopen(name.c_str(), "wb")) std::fclose(file);
        }
        struct timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        utimensat(AT_FDCWD, images.c_str(), old, 0);
        return path;
    }();
    return folder;
}

// The floor: the C library's own miss, with no second look.
void PlainMiss(benchmark::State& state) {
    std::string name = GameFolder() + "/image/missing.png";
    for (auto _ : state) benchmark::DoNotOptimize(std::fopen(name.c_str(), "rb"));
}
BENCHMARK(PlainMiss);

// Our miss, with the folder's listing kept from the last probe.
void CachedMiss(benchmark::State& state) {
    std::string name = GameFolder() + "\\image\\missing.png";
    for (auto _ : state) benchmark::DoNotOptimize(OpenForReading(name).IsOpen());
}
BENCHMARK(CachedMiss);

// The same miss if every probe listed the folder again.
void UncachedMiss(benchmark::State& state) {
    std::string name = GameFolder() + "\\image\\missing.png";
    for (auto _ : state) {
        CDirectoryCache::Instance().Clear();
        benchmark::DoNotOptimize(OpenForReading(name).IsOpen());
    }
}
BENCHMARK(UncachedMiss);

// A hit under another letter case: the listing finds the file, then it is opened.
void CaseFoldedHit(benchmark::State& state) {
    std::string name = GameFolder() + "\\IMAGE\\BG500.PNG";
    for (auto _ : state) {
        CFileReader file = OpenForReading(name);
        benchmark::DoNotOptimize(file.IsOpen());
    }
}
BENCHMARK(CaseFoldedHit);

}  // namespace
