// Fuzzes the headless input-script parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<quorvel::platform::CInputEvent> events;
    std::string error;
    // The result is dropped along with whatever lands in events and error; the input only has to
    // be parsed without crashing.
    quorvel::platform::ParseInputScript(std::string_view(reinterpret_cast<const char*>(data), size), events, error);
    return 0;
}
