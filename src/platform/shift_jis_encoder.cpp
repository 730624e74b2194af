// UTF-8 to Shift_JIS for the engine's own messages, and the system version.
#include <iconv.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace quorvel::platform {

namespace {

// One converter per thread, as for the other direction: opening one costs far
// more than using it, and it carries state.
class CUtf8ToShiftJis {
public:
    CUtf8ToShiftJis() : m_cd(iconv_open("CP932", "UTF-8")) {}
    ~CUtf8ToShiftJis()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    CUtf8ToShiftJis(const CUtf8ToShiftJis&) = delete;
    CUtf8ToShiftJis& operator=(const CUtf8ToShiftJis&) = delete;

    std::string Convert(std::string_view text)
    {
        std::string out;
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            for (char c : text) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
            return out;
        }
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(text.size() + 4);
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
            if (out.size() - written < 1) out.resize(out.size() * 2);
            if (errno == EINVAL) {
                // A character cut off by the end of the text.
                out[written++] = '?';
                break;
            }
            // A character without a Shift_JIS form becomes one "?" and the scan
            // goes on after it; a byte that is not UTF-8 becomes "?" alone.
            size_t skip = 1;
            auto lead = static_cast<unsigned char>(*in);
            if (errno == EILSEQ && lead >= 0xC2 && lead <= 0xF4) {
                size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
                size_t i = 1;
                while (i < length && i < inLeft && (static_cast<unsigned char>(in[i]) & 0xC0) == 0x80) ++i;
                skip = i;
            }
            out[written++] = '?';
            in += skip;
            inLeft -= skip;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(written);
        return out;
    }

private:
    iconv_t m_cd;
};

}  // namespace

std::string Utf8ToShiftJis(std::string_view text)
{
    thread_local CUtf8ToShiftJis converter;
    return converter.Convert(text);
}

std::string OsVersion()
{
    utsname name{};
    int major = 0, minor = 0;
    if (uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2)
        return std::to_string(major) + "." + std::to_string(minor);
    return "0.0";
}

}  // namespace quorvel::platform
