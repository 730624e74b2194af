// Fuzzes the compiled-script reader; whatever it accepts must be written and
// read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script/compiled_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<quorvel::CScriptBlock> blocks, again;
    quorvel::ScriptLabels labels, labelsAgain;
    // A nonzero result means the reader refused the input; such inputs end here.
    if (quorvel::CCompiledScript::Read(bytes, blocks, labels)) return 0;
    const std::string written = quorvel::CCompiledScript::Write(blocks, labels);
    // Reading back what Write produced must never fail.
    if (quorvel::CCompiledScript::Read(written, again, labelsAgain)) std::abort();
    if (again.size() != blocks.size() || labelsAgain != labels) std::abort();
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Each block must keep its name, params and line through the round trip.
        if (again[i].name != blocks[i].name || again[i].params != blocks[i].params || again[i].line != blocks[i].line) {
            std::abort();
        }
    }
    return 0;
}
