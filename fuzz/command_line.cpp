// Fuzzes the command-line scanner, and the joining of arguments split at NULs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    quorvel::ParseCommandLine(raw);

    std::vector<std::string> arguments(1);
    for (char c : raw) {
        if (c == '\0') arguments.emplace_back();
        else arguments.back() += c;
    }
    quorvel::ParseCommandLine(quorvel::MakeRawCommandLine(arguments));
    return 0;
}
