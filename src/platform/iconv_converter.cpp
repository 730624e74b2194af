// The C library's iconv behind CIconvConverter.
#include "platform/iconv_converter.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace quorvel::platform {

namespace {
const auto kNoConverter = reinterpret_cast<iconv_t>(-1);
}

CIconvConverter::CIconvConverter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}

CIconvConverter::~CIconvConverter()
{
    if (static_cast<iconv_t>(m_cd) != kNoConverter) iconv_close(static_cast<iconv_t>(m_cd));
}

bool CIconvConverter::IsOpen() const { return static_cast<iconv_t>(m_cd) != kNoConverter; }

bool CIconvConverter::Convert(std::string_view text, std::string& out)
{
    std::string converted;
    if (ConvertSome(text, converted) != EStop::Done) return true;
    out = std::move(converted);
    return false;
}

CIconvConverter::EStop CIconvConverter::ConvertSome(std::string_view& text, std::string& out)
{
    if (!IsOpen()) return EStop::NoConverter;
    auto cd = static_cast<iconv_t>(m_cd);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t start = out.size();
    // A modest first room: callers that stop at every bad byte call again and
    // again, and must not pay for room the size of the whole text each time.
    out.resize(start + std::min<size_t>(text.size() * 4 + 16, 4096));
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    size_t written = start;
    // The input first, then one call without input that writes any shift
    // sequence the target must end with.
    EStop stop = EStop::Done;
    for (bool flushed = false; !flushed;) {
        char* outPtr = out.data() + written;
        size_t outLeft = out.size() - written;
        const bool flushing = inLeft == 0;
        size_t result = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                 : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        written = out.size() - outLeft;
        if (result != static_cast<size_t>(-1)) {
            flushed = flushing;
        } else if (errno == E2BIG) {
            out.resize(out.size() * 2 + 64);
        } else {
            stop = errno == EINVAL ? EStop::Incomplete : EStop::Invalid;
            break;
        }
    }
    out.resize(written);
    text.remove_prefix(text.size() - inLeft);
    return stop;
}

}  // namespace quorvel::platform
