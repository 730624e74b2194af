// Engine names to native names: separators, letter case and Shift_JIS conversion.
#include "platform/name_encoding.h"

#include <utility>

#include "platform/iconv_converter.h"
#include "platform/platform.h"

namespace quorvel::platform {

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        size_t length;
        unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (static_cast<size_t>(end - p) < length) return false;
        if (p[1] < low || p[1] > high) return false;
        for (size_t i = 2; i < length; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        p += length;
    }
    return true;
}

std::string FoldAsciiCase(std::string_view name) {
    std::string folded(name);
    ForEachCharacter(name, [&](size_t i, bool single) {
        if (single && folded[i] >= 'A' && folded[i] <= 'Z') folded[i] = static_cast<char>(folded[i] - 'A' + 'a');
    });
    return folded;
}

// A name that is valid UTF-8 is taken as UTF-8 and every backslash in it is a
// separator. Any other name is taken as Shift_JIS: a lead byte (0x81-0x9F, 0xE0-0xFC)
// carries the next byte with it, so the 0x5C that ends characters such as "表" stays part
// of its name. Japanese text in Shift_JIS is almost never valid UTF-8, and where a name
// could be read both ways, UTF-8 is what a Linux disk holds.
std::string NativePath(std::string_view name) {
    std::string native(name);
    ForEachCharacter(name, [&](size_t i, bool single) {
        if (single && native[i] == '\\') native[i] = '/';
    });
    return native;
}

namespace {

// Converts text into out. A byte that does not convert becomes "?" and the
// scan goes on with the next byte, unless strict, where it makes the
// conversion fail. True on failure.
bool ConvertShiftJis(std::string_view text, bool strict, std::string& out) {
    // One converter per thread: opening a converter costs far more than using
    // one, and a converter carries state, so threads must not share it.
    thread_local CIconvConverter converter("UTF-8", "CP932");
    out.clear();
    if (!converter.IsOpen()) {
        // No converter on this system: ASCII still reads right.
        for (char c : text) {
            if (static_cast<unsigned char>(c) >= 0x80 && strict) return true;
            out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        }
        return false;
    }
    // Every failure consumes a byte, so the loop ends.
    while (converter.ConvertSome(text, out) != CIconvConverter::EStop::Done) {
        if (strict) return true;
        out += '?';
        text.remove_prefix(1);
    }
    return false;
}

}  // namespace

std::string ShiftJisToUtf8(std::string_view text) {
    std::string out;
    ConvertShiftJis(text, false, out);
    return out;
}

bool ShiftJisToUtf8Exactly(std::string_view text, std::string& out) {
    std::string converted;
    if (ConvertShiftJis(text, true, converted)) return true;
    out = std::move(converted);
    return false;
}

}  // namespace quorvel::platform
