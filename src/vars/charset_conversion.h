// Conversions between the Japanese character sets, UTF-8 and UTF-16. None
// fails: a byte or character that cannot be converted becomes "?" (U+003F in
// UTF-16), or disappears where it is a private-use character with no place in
// the target set.
#pragma once

#include <string>
#include <string_view>

#include "base/encoding.h"

namespace quorvel::charset {

// The sets are the engine's encodings (base/encoding.h): Shift_JIS, EUC-JP,
// JIS (ISO-2022-JP with the half-width katakana escape ESC ( I) and UTF-8.

// The names the var tag knows: "sjis", "euc", "jis", "utf8". True when the
// name is none of them.
bool ParseEncodingName(std::string_view name, Encoding& encoding);

// Converts between any two of the four sets, through the routes the engine
// has always taken (UTF-16 as pivot for UTF-8, JIS through EUC-JP). The same
// set on both sides gives the text back unchanged.
std::string Convert(std::string_view text, Encoding from, Encoding to);

// The table conversions to and from UTF-16.
std::u16string ShiftJisToUtf16(std::string_view text);
std::string Utf16ToShiftJis(std::u16string_view text);
std::u16string EucJpToUtf16(std::string_view text);
std::string Utf16ToEucJp(std::u16string_view text);

// The algorithmic ones.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// The direct ones, by the row and cell of JIS X 0208.
std::string ShiftJisToEucJp(std::string_view text);
std::string EucJpToShiftJis(std::string_view text);
std::string EucJpToJis(std::string_view text);
std::string JisToEucJp(std::string_view text);
std::string ShiftJisToJis(std::string_view text);
std::string JisToShiftJis(std::string_view text);

// Through UTF-16.
std::string ShiftJisToUtf8(std::string_view text);
std::string Utf8ToShiftJis(std::string_view text);

// Every numeric character reference (&#65; or &#x41;) replaced by the UTF-8
// form of its code, cut to 16 bits; the one byte after the digits (normally
// the semicolon) goes with it. Everything else is copied.
std::string CharacterReferenceToUtf8(std::string_view text);

}  // namespace quorvel::charset
