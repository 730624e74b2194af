#include "text/code_conversion.h"

#include <string>

#include "platform/platform.h"

namespace quorvel::text {

uint32_t ShiftJisCodeToUtf16(uint32_t code)
{
    if (code < 0x80) return code;
    if (code >= 0xA1 && code <= 0xDF) return 0xFF61 + (code - 0xA1);  // half-width katakana
    if (code < 0x100 || code > 0xFFFF) return 0;
    // The conversion table lives behind the platform's Shift_JIS converter;
    // one character at a time is enough for glyphs that are made once.
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    std::string utf8 = platform::ShiftJisToUtf8(std::string_view(bytes, 2));
    if (utf8.empty() || utf8 == "?") return 0;
    size_t length = 0;
    uint32_t unit = Utf8ToUtf16Unit(utf8, &length);
    return length == utf8.size() ? unit : 0;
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
    uint32_t lead = code >> 8, trail = code & 0xFF;
    if (lead == 0x8E) return trail >= 0xA1 && trail <= 0xDF ? trail : 0;  // half-width katakana
    if (lead < 0xA1 || lead > 0xFE || trail < 0xA1 || trail > 0xFE) return 0;
    // Through the JIS row and cell: two rows share one Shift_JIS lead byte.
    uint32_t row = lead - 0xA0, cell = trail - 0xA0;
    uint32_t sjisLead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
    uint32_t sjisTrail;
    if (row % 2) sjisTrail = cell + (cell <= 63 ? 0x3F : 0x40);
    else sjisTrail = cell + 0x9E;
    return sjisLead * 256 + sjisTrail;
}

}  // namespace quorvel::text
