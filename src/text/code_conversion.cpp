#include "text/code_conversion.h"

#include <string>

#include "vars/charset_conversion.h"

namespace quorvel::text {

uint32_t ShiftJisCodeToUtf16(uint32_t code)
{
    if (code < 0x80) return code;
    if (code > 0xFFFF) return 0;
    // One character at a time through the code page 932 table; glyphs are
    // made once, so the string round trip costs nothing that matters.
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    std::string_view text = code < 0x100 ? std::string_view(bytes + 1, 1) : std::string_view(bytes, 2);
    std::u16string unit = charset::ShiftJisToUtf16(text);
    if (unit.size() != 1 || unit[0] == u'?') return 0;
    return unit[0];
}

uint32_t Utf8ToUtf16Unit(std::string_view text, size_t* length)
{
    auto fail = [&]() -> uint32_t {
        if (length) *length = text.empty() ? 0 : 1;
        return text.empty() ? 0 : static_cast<uint8_t>(text[0]);
    };
    if (text.empty()) return fail();
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    uint32_t lead = s[0];
    size_t count;
    uint32_t value;
    if (lead < 0x80) {
        if (length) *length = 1;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        count = 2; value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3; value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4; value = lead & 0x07;
    } else {
        return fail();
    }
    if (text.size() < count) return fail();
    for (size_t i = 1; i < count; ++i) {
        if ((s[i] & 0xC0) != 0x80) return fail();
        value = (value << 6) | (s[i] & 0x3F);
    }
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[count] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return fail();
    if (length) *length = count;
    if (value >= 0x10000) return 0xD800 + ((value - 0x10000) >> 10);  // the high surrogate comes first
    return value;
}

uint32_t EucJpCodeToShiftJis(uint32_t code)
{
    if (code < 0x80) return code;
    if (code > 0xFFFF) return 0;
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    std::string_view text = code < 0x100 ? std::string_view(bytes + 1, 1) : std::string_view(bytes, 2);
    std::string sjis = charset::EucJpToShiftJis(text);
    if (sjis.empty() || sjis == "?") return 0;
    if (sjis.size() == 1) return static_cast<uint8_t>(sjis[0]);
    if (sjis.size() != 2) return 0;
    return static_cast<uint8_t>(sjis[0]) * 256u + static_cast<uint8_t>(sjis[1]);
}

}  // namespace quorvel::text
