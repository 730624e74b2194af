// Fuzzes every character-set conversion with arbitrary bytes, read both as
// byte text and as UTF-16 units, and checks the two routes to UTF-8 agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "vars/charset_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quorvel::charset;
    using quorvel::Encoding;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (Encoding from : {Encoding::ShiftJis, Encoding::EucJp, Encoding::Jis, Encoding::Utf8})
        for (Encoding to : {Encoding::ShiftJis, Encoding::EucJp, Encoding::Jis, Encoding::Utf8}) {
            const std::string out = Convert(text, from, to);
            // JIS output is 7-bit whatever came in.
            if (to == Encoding::Jis && from != to)
                for (char c : out)
                    if (static_cast<uint8_t>(c) >= 0x80) std::abort();
        }
    if (ShiftJisToUtf8(text) != Utf16ToUtf8(ShiftJisToUtf16(text))) std::abort();
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    Utf16ToShiftJis(units);
    Utf16ToEucJp(units);
    Utf16ToUtf8(units);
    CharacterReferenceToUtf8(text);
    return 0;
}
