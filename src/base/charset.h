// Character sets the engine knows by name, and the guess of which one a text
// (system.ini) is written in.
#pragma once

#include <string_view>

namespace quorvel {

enum class Charset { ShiftJis, EucJp, Jis, Utf8, Utf16 };

// Guesses the encoding of a whole text. A byte-order mark decides first; then
// the bytes: many zero bytes mean UTF-16, valid UTF-8 with multi-byte
// sequences means UTF-8, other high bytes are weighed as Shift_JIS against
// EUC-JP. A character-set name written in the text ("Shift_JIS", "SJIS",
// "UTF-8", "EUC-JP", "ISO-2022-JP", any letter case) decides only what the
// bytes leave open: a 7-bit text, or high bytes that are valid in the named
// set. The bytes win over a name they contradict, because the caller picks the
// rules it scans these very bytes with, and a name such as CHARSET=utf-8 in
// system.ini describes the scripts, not necessarily the file it stands in.
// A 7-bit text naming nothing is Shift_JIS, the engine's default; 7-bit text
// with JIS escape sequences is ISO-2022-JP.
Charset GuessEncoding(std::string_view text);

}  // namespace quorvel
