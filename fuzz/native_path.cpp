// Fuzzes the mapping of file names from scripts: separators, case folding and Shift_JIS conversion.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/name_encoding.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view name(reinterpret_cast<const char*>(data), size);
    if (quorvel::platform::NativePath(name).size() != size) std::abort();
    if (quorvel::platform::FoldAsciiCase(name).size() != size) std::abort();
    if (!quorvel::platform::IsValidUtf8(quorvel::platform::ShiftJisToUtf8(name))) std::abort();
    return 0;
}
