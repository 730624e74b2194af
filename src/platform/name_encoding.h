// How file names are read byte by byte: UTF-8 when they are valid UTF-8, Shift_JIS otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::platform {

// The engine's encoding module (base/encoding.h) sits above the platform in the
// folder order, so the platform may not use it: these two small rules are
// kept here as well. They must agree with IsValidUtf8 and IsShiftJisLeadByte
// there (tests/base/encoding_test.cpp holds them side by side).

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// A Shift_JIS lead byte; the byte after it belongs to the same character, whatever it is.
inline bool IsShiftJisLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Calls visit(index, isSingleByte) for each character start of a name, reading it as
// UTF-8 when it is valid UTF-8 and as Shift_JIS otherwise. Only single-byte characters
// may be separators or ASCII letters; the second byte of a Shift_JIS character never is.
template <typename Visit>
void ForEachCharacter(std::string_view name, Visit&& visit) {
    if (IsValidUtf8(name)) {
        for (size_t i = 0; i < name.size(); ++i) visit(i, static_cast<unsigned char>(name[i]) < 0x80);
        return;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        if (IsShiftJisLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
            visit(i, false);
            ++i;
        } else {
            visit(i, true);
        }
    }
}

// The name with its ASCII letters lowered, leaving Shift_JIS trail bytes alone, so that
// two names that differ only in ASCII case fold to the same key.
std::string FoldAsciiCase(std::string_view name);

// Converts Shift_JIS to UTF-8 only when every byte converts. True on failure.
bool ShiftJisToUtf8Exactly(std::string_view text, std::string& out);

}  // namespace quorvel::platform
