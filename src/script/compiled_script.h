// CCompiledScript: the compiled form of a script — its blocks and labels as a
// flat little-endian record list that loads without parsing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/quorvel_parser.h"
#include "script/script_block.h"

namespace quorvel {

class CCompiledScript {
public:
    // The byte the writer puts after "QSB"; readers do not look at it.
    static constexpr uint8_t kFormatVersion = 1;

    // A compiled script starts with "QSB" and has 0 as its fifth byte.
    static bool IsCompiled(std::string_view bytes);

    // Reads a compiled script. True on failure (a count or length that runs
    // past the data), with blocks and labels left untouched and a reason in
    // error.
    static bool Read(std::string_view bytes, std::vector<CScriptBlock>& blocks, ScriptLabels& labels,
                     std::string* error = nullptr);

    // The compiled form of blocks and labels. Texts end at their first zero
    // byte when read back, as the format stores them zero-terminated.
    static std::string Write(const std::vector<CScriptBlock>& blocks, const ScriptLabels& labels);
};

}  // namespace quorvel
