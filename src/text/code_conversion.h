// Character codes between the script's character sets and the UTF-16 code
// units that outline fonts are indexed by.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel::text {

// The UTF-16 code unit of a Shift_JIS code (lead * 256 + trail, or one byte);
// 0 when the code is no Shift_JIS character.
uint32_t ShiftJisCodeToUtf16(uint32_t code);
// The first UTF-16 code unit of the UTF-8 character at the start of text and
// the character's length in bytes (at least 1 for non-empty text). A byte that
// starts no valid character gives its own value and length 1.
uint32_t Utf8ToUtf16Unit(std::string_view text, size_t* length);
// The Shift_JIS code of an EUC-JP code (lead * 256 + trail); 0 when none.
uint32_t EucJpCodeToShiftJis(uint32_t code);

}  // namespace quorvel::text
