// Fuzzes the headless input-script parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/headless_input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<quorvel::CInputEvent> events;
    std::string error;
    quorvel::ParseInputScript(std::string_view(reinterpret_cast<const char*>(data), size), events, error);
    return 0;
}
