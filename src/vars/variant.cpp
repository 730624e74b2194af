// CVariant: the lazy conversions between a script value's two forms.
#include "vars/variant.h"

#include <charconv>

namespace quorvel {

namespace {

// Space plus the characters '\t' through '\r', the blanks the C locale's isspace accepts.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // 99 is at least any base used here, so a non-digit stops the digit loop.
    return 99;
}

bool IsHexPrefix(std::string_view text, size_t at)
{
    return text.size() >= at + 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
}

}  // namespace

// The base comes from the very start of text, before blanks and sign are skipped: " 0x10" is read
// in base 10, so the '0' is read, 'x' stops the loop and the answer is 0.
int32_t CVariant::ToInt(std::string_view text)
{
    // strtoul with a 32-bit unsigned long, written out: the C library's own
    // works on 64 bits here and would not saturate where scripts expect it.
    const unsigned base = IsHexPrefix(text, 0) ? 16 : 10;
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The prefix is skipped only when a hex digit follows it: "0x" alone reads '0', stops at 'x'
    // and gives 0.
    if (base == 16 && IsHexPrefix(text, i) && i + 2 < text.size() && DigitValue(text[i + 2]) < 16) i += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        int digit = DigitValue(text[i]);
        if (digit >= static_cast<int>(base)) break;
        value = value * base + static_cast<unsigned>(digit);
        // Saturation keeps value within 32 bits: "4294967296" ends as 0xFFFFFFFF, which is -1.
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    uint32_t result = static_cast<uint32_t>(value);
    // Negation is modulo 2^32, so "-5" becomes 0xFFFFFFFB, that is -5; after an overflow the sign
    // is ignored, so "-4294967296" is also -1.
    if (!overflow && negative) result = 0u - result;
    return static_cast<int32_t>(result);
}

bool CVariant::IsNumeric(std::string_view text)
{
    if (text.empty()) return false;
    size_t i = 0;
    // The hex form allows no sign or blank, and "0x" with nothing after it passes because the loop
    // never runs.
    if (IsHexPrefix(text, 0)) {
        for (i = 2; i < text.size(); ++i)
            if (DigitValue(text[i]) >= 16) return false;
        return true;
    }
    if (text[0] == '-') i = 1;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

const std::string& CVariant::getString() const
{
    if (!m_isString && !m_converted) {
        char buffer[16];
        // Sixteen bytes hold the longest int32 text, "-2147483648", which is 11 characters.
        auto end = std::to_chars(buffer, buffer + sizeof buffer, m_number).ptr;
        m_text.assign(buffer, end);
        m_converted = true;
    }
    return m_text;
}

int32_t CVariant::getInt() const
{
    if (m_isString && !m_converted) {
        m_number = ToInt(m_text);
        m_converted = true;
    }
    return m_number;
}

void CVariant::setString(std::string_view text)
{
    m_text.assign(text.data(), text.size());
    m_isString = true;
    m_converted = false;
}

void CVariant::setInt(int32_t value)
{
    m_number = value;
    m_isString = false;
    m_converted = false;
}

void CVariant::append(std::string_view text)
{
    // Writes an integer's decimal form into m_text first, so the integer 12 with "3" appended
    // becomes "123".
    getString();
    m_text.append(text.data(), text.size());
    m_isString = true;
    m_converted = false;
}

bool CVariant::isNumeric() const { return !m_isString || IsNumeric(m_text); }

}  // namespace quorvel
