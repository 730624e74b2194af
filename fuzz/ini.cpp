// Fuzzes the ini scanner under each character rule and under the guess.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    quorvel::CIni ini;
    ini.Load(text);
    for (auto rule : {quorvel::CIni::CharRule::ShiftJis, quorvel::CIni::CharRule::EucJp, quorvel::CIni::CharRule::Utf8}) {
        ini.Load(text, rule);
        ini.GetInt("WINDOWS", "WIDTH", 800);
    }
    return 0;
}
