// Engine names to native names: separators, letter case and Shift_JIS conversion.
#include "platform/name_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <utility>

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

// One converter per thread: opening a converter costs far more than using one, and a
// converter carries state, so threads must not share it.
class CShiftJisConverter {
public:
    CShiftJisConverter() : m_cd(iconv_open("UTF-8", "CP932")) {}
    ~CShiftJisConverter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    CShiftJisConverter(const CShiftJisConverter&) = delete;
    CShiftJisConverter& operator=(const CShiftJisConverter&) = delete;

    // Converts text into out. A byte that does not convert becomes "?", unless strict,
    // where it makes the conversion fail. True on failure.
    bool Convert(std::string_view text, bool strict, std::string& out) {
        out.clear();
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            // No converter on this system: ASCII still reads right.
            for (char c : text) {
                if (static_cast<unsigned char>(c) >= 0x80 && strict) return true;
                out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
            }
            return false;
        }
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(text.size() * 3 + 4);
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        size_t written = 0;
        while (inLeft > 0) {
            char* outPtr = out.data() + written;
            size_t outLeft = out.size() - written;
            size_t result = iconv(m_cd, &in, &inLeft, &outPtr, &outLeft);
            written = out.size() - outLeft;
            if (result != static_cast<size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // An invalid, unmappable or cut-off byte becomes "?" and the scan goes on
            // with the next byte, so every error consumes input and the loop ends.
            if (strict) return true;
            if (out.size() - written < 1) out.resize(out.size() * 2);
            out[written++] = '?';
            ++in;
            --inLeft;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(written);
        return false;
    }

private:
    iconv_t m_cd;
};

CShiftJisConverter& ThreadConverter() {
    thread_local CShiftJisConverter converter;
    return converter;
}

}  // namespace

std::string ShiftJisToUtf8(std::string_view text) {
    std::string out;
    ThreadConverter().Convert(text, false, out);
    return out;
}

bool ShiftJisToUtf8Exactly(std::string_view text, std::string& out) {
    std::string converted;
    if (ThreadConverter().Convert(text, true, converted)) return true;
    out = std::move(converted);
    return false;
}

}  // namespace quorvel::platform
