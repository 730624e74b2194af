// The C library's iconv behind CIconvConverter.
#include "platform/iconv_converter.h"

#include <iconv.h>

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
    if (!IsOpen()) return true;
    auto cd = static_cast<iconv_t>(m_cd);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string buffer(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    size_t written = 0;
    // The input first, then one call without input that writes any shift
    // sequence the target must end with.
    bool flushed = false;
    while (!flushed) {
        char* outPtr = buffer.data() + written;
        size_t outLeft = buffer.size() - written;
        const bool flushing = inLeft == 0;
        size_t result = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                 : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        written = buffer.size() - outLeft;
        if (result == static_cast<size_t>(-1)) {
            if (errno != E2BIG) return true;
            buffer.resize(buffer.size() * 2);
            continue;
        }
        flushed = flushing;
    }
    buffer.resize(written);
    out = std::move(buffer);
    return false;
}

}  // namespace quorvel::platform
