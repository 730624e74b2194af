// CVariant: a script value, an integer or a byte string that converts lazily
// into the other form and keeps the converted form until it changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

class CVariant {
public:
    // A fresh value is the integer 0.
    CVariant() = default;
    explicit CVariant(int32_t value) : m_number(value) {}
    explicit CVariant(std::string text) : m_isString(true), m_text(std::move(text)) {}

    // The string: an integer is written in signed decimal once and then kept.
    const std::string& getString() const;
    // The integer: a string is read by the strtoul rule of a 32-bit unsigned
    // long (base 16 after a leading "0x" or "0X", else base 10; a minus sign
    // wraps, so "-5" is -5; past 32 bits it saturates, so the answer is -1).
    int32_t getInt() const;

    void setString(std::string_view text);
    void setInt(int32_t value);
    // Makes the value the string getString() followed by text (which must not
    // point into this value).
    void append(std::string_view text);

    bool isString() const { return m_isString; }
    // Whether the value reads as a number: an integer always; a string when it
    // is "0x" followed by hexadecimal digits only, or otherwise an optional
    // "-" followed by decimal digits only. So "0x" and "-" alone are numeric,
    // while "", "+5", "1.5" and " 5" are not.
    bool isNumeric() const;
    bool equalsInt(int32_t value) const { return isNumeric() && getInt() == value; }

    // The conversions by themselves, for callers that hold plain text.
    static int32_t ToInt(std::string_view text);
    static bool IsNumeric(std::string_view text);

private:
    bool m_isString = false;
    // The other member already holds the converted form. The conversions run
    // inside const readers, so the cache is mutable.
    mutable bool m_converted = false;
    mutable std::string m_text;
    mutable int32_t m_number = 0;
};

}  // namespace quorvel
