// The built-in functions behind the var and file tags that need no engine object.
#include "vars/functions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include <boost/uuid/detail/sha1.hpp>
#include <zlib.h>

#include "fs/pack_file.h"
#include "platform/platform.h"

namespace quorvel::functions {

namespace {

// Copies and checksums read files in pieces of this size.
constexpr size_t kPieceSize = 0x100000;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The characters of a short list such as explode's escape set, whole.
std::vector<std::string_view> SplitCharacters(std::string_view text, Encoding charset)
{
    std::vector<std::string_view> characters;
    // Cuts text at character boundaries given by CharLength, so a two-byte character stays one
    // entry and can be matched whole.
    for (size_t i = 0; i < text.size();) {
        size_t length = CharLength(text, i, charset);
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

}  // namespace

int32_t Find(std::string_view source, std::string_view needle, Encoding charset)
{
    if (needle.empty()) return 0;
    // Steps one whole character at a time, so a match can only begin at a character start and
    // never on a trail byte; the result is a byte offset. An empty needle is found at 0, and a
    // needle longer than the source gives -1 without a comparison.
    for (size_t i = 0; i + needle.size() <= source.size(); i += CharLength(source, i, charset)) {
        if (source.compare(i, needle.size(), needle) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

SubstrError Substr(std::string_view source, int32_t position, int32_t length, std::string& out)
{
    if (position < 0 || length < 0) return SubstrError::Negative;
    // The sum is taken in 64 bits so that a large position plus length cannot overflow: on "abcd",
    // position 3 and length 2 give 5 > 4, so PastEnd, while position 4 and length 0 give the empty
    // string.
    if (int64_t(position) + length > int64_t(source.size())) return SubstrError::PastEnd;
    out.assign(source.substr(static_cast<size_t>(position), static_cast<size_t>(length)));
    return SubstrError::None;
}

std::vector<std::string> Explode(std::string_view source, std::string_view delimiter, std::string_view escape,
                                 Encoding charset)
{
    const std::vector<std::string_view> escapes = SplitCharacters(escape, charset);
    std::vector<std::string> pieces;
    std::string current;
    // Adjacent delimiters give an empty piece between them. An empty delimiter never splits. An
    // empty source still yields one empty piece, since the last piece is always pushed after the
    // loop.
    for (size_t i = 0; i < source.size();) {
        const size_t length = CharLength(source, i, charset);
        const std::string_view character = source.substr(i, length);
        // An escape character is dropped and the whole character after it is copied as it is, even
        // when that character is a delimiter or another escape.
        if (std::find(escapes.begin(), escapes.end(), character) != escapes.end()) {
            i += length;
            const size_t next = CharLength(source, i, charset);
            current.append(source.substr(i, next));
            i += next;
        } else if (!delimiter.empty() && source.compare(i, delimiter.size(), delimiter) == 0) {
            pieces.push_back(std::move(current));
            current.clear();
            i += delimiter.size();
        } else {
            current.append(character);
            i += length;
        }
    }
    pieces.push_back(std::move(current));
    return pieces;
}

std::string Implode(int32_t count, std::string_view delimiter, const std::function<std::string(int32_t)>& element)
{
    std::string joined;
    // A negative count gives the empty string; element is called once per index, in order from 0,
    // and never more than kMaxImplodeElements times.
    count = std::min(count, kMaxImplodeElements);
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) joined.append(delimiter);
        joined.append(element(i));
    }
    return joined;
}

int32_t RandomInRange(uint32_t r, int32_t min, int32_t max)
{
    // Unsigned arithmetic makes the span exact: min -2 and max 2 give span 5, so r 7 gives offset
    // 2 and the result 0. The full 32-bit range wraps the span to 0, and r is then used as it is.
    const uint32_t span = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u;
    const uint32_t offset = span == 0 ? r : r % span;
    return static_cast<int32_t>(static_cast<uint32_t>(min) + offset);
}

std::string UrlEncode(std::string_view source)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(source.size() * 3);
    for (char c : source) {
        const uint8_t byte = static_cast<uint8_t>(c);
        // Letters, digits and - . _ ~ stay as they are; every other byte becomes %XX in upper-case
        // hex, a space giving %20. The reserve covers the worst case of three bytes out per byte
        // in.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            encoded.push_back(digits[byte >> 4]);
            encoded.push_back(digits[byte & 15]);
        }
    }
    return encoded;
}

std::string UrlDecode(std::string_view source)
{
    std::string decoded;
    decoded.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        // A plus stands for a space.
        if (c == '+') {
            decoded.push_back(' ');
        } else if (c == '%' && i + 2 < source.size() && IsHexDigit(source[i + 1]) && IsHexDigit(source[i + 2])) {
            decoded.push_back(static_cast<char>(HexValue(source[i + 1]) * 16 + HexValue(source[i + 2])));
            i += 2;
        } else {
            decoded.push_back(c);
        }
    }
    return decoded;
}

std::string Base64Encode(std::string_view source)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    encoded.reserve((source.size() + 2) / 3 * 4);
    size_t i = 0;
    // Each three bytes become four characters of six bits each.
    for (; i + 3 <= source.size(); i += 3) {
        const uint32_t group = uint32_t(uint8_t(source[i])) << 16 | uint32_t(uint8_t(source[i + 1])) << 8 |
                               uint32_t(uint8_t(source[i + 2]));
        encoded.push_back(alphabet[group >> 18]);
        encoded.push_back(alphabet[(group >> 12) & 63]);
        encoded.push_back(alphabet[(group >> 6) & 63]);
        encoded.push_back(alphabet[group & 63]);
    }
    const size_t rest = source.size() - i;
    // One or two bytes left over are padded with "=": the single byte 'M' gives "TQ==".
    if (rest > 0) {
        uint32_t group = uint32_t(uint8_t(source[i])) << 16;
        if (rest == 2) group |= uint32_t(uint8_t(source[i + 1])) << 8;
        encoded.push_back(alphabet[group >> 18]);
        encoded.push_back(alphabet[(group >> 12) & 63]);
        encoded.push_back(rest == 2 ? alphabet[(group >> 6) & 63] : '=');
        encoded.push_back('=');
    }
    return encoded;
}

std::array<uint8_t, 20> Sha1(std::string_view message)
{
    boost::uuids::detail::sha1 sha;
    sha.process_bytes(message.data(), message.size());
    boost::uuids::detail::sha1::digest_type words;
    sha.get_digest(words);
    // Boost hands the digest over as five 32-bit words; the standard digest
    // writes each of them big-endian.
    std::array<uint8_t, 20> digest{};
    for (size_t i = 0; i < 5; ++i) {
        const uint32_t word = words[i];
        digest[i * 4] = static_cast<uint8_t>(word >> 24);
        digest[i * 4 + 1] = static_cast<uint8_t>(word >> 16);
        digest[i * 4 + 2] = static_cast<uint8_t>(word >> 8);
        digest[i * 4 + 3] = static_cast<uint8_t>(word);
    }
    return digest;
}

std::string HmacSha1(std::string_view message, std::string_view key)
{
    // HMAC as RFC 2104 defines it: a key longer than the 64-byte block is hashed first, and a
    // shorter one is padded with zero bytes.
    constexpr size_t kBlock = 64;
    std::string block(kBlock, '\0');
    if (key.size() > kBlock) {
        const auto hashed = Sha1(key);
        std::copy(hashed.begin(), hashed.end(), block.begin());
    } else {
        std::copy(key.begin(), key.end(), block.begin());
    }
    std::string inner = block;
    std::string outer = block;
    for (size_t i = 0; i < kBlock; ++i) {
        inner[i] = static_cast<char>(inner[i] ^ 0x36);
        outer[i] = static_cast<char>(outer[i] ^ 0x5C);
    }
    inner.append(message);
    const auto innerDigest = Sha1(inner);
    outer.append(innerDigest.begin(), innerDigest.end());
    const auto digest = Sha1(outer);
    // The 20 raw digest bytes, not hex text.
    return std::string(digest.begin(), digest.end());
}

int64_t UnixTime()
{
    using namespace std::chrono;
    // Whole seconds since the Unix epoch on the system clock.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

bool LocalTime(int64_t unixSeconds, DateTime& out)
{
    const std::time_t moment = static_cast<std::time_t>(unixSeconds);
    const std::tm* local = std::localtime(&moment);
    // True reports failure, and out is then left as it was. tm_year counts from 1900 and tm_mon
    // from 0, so both are adjusted below.
    if (!local) return true;
    out.year = local->tm_year + 1900;
    out.month = local->tm_mon + 1;
    out.day = local->tm_mday;
    out.hour = local->tm_hour;
    out.minute = local->tm_min;
    out.second = local->tm_sec;
    return false;
}

std::string FormatTime(const DateTime& time, std::string_view format)
{
    struct Field {
        std::string_view token;
        int32_t value;
        int width;  // 0: no leading zero
    };
    // Tokens are tried in this order, so the longer ones come first: "yyyy" wins over "yy", and
    // "MM" wins over "M".
    const Field fields[] = {
        {"yyyy", time.year, 4},         {"yy", time.year % 100, 2}, {"MM", time.month, 2}, {"dd", time.day, 2},
        {"hh", time.hour, 2},           {"mm", time.minute, 2},     {"ss", time.second, 2}, {"M", time.month, 0},
        {"d", time.day, 0},             {"h", time.hour, 0},        {"m", time.minute, 0},  {"s", time.second, 0},
    };
    std::string text;
    for (size_t i = 0; i < format.size();) {
        const Field* match = nullptr;
        for (const Field& field : fields) {
            if (format.compare(i, field.token.size(), field.token) == 0) {
                match = &field;
                break;
            }
        }
        if (!match) {
            // A byte that begins no token is copied as it is.
            text.push_back(format[i++]);
            continue;
        }
        char digits[16];
        // Width 0 pads nothing, so month 3 gives "03" under "MM" and "3" under "M".
        std::snprintf(digits, sizeof digits, "%0*d", match->width, static_cast<int>(match->value));
        text.append(digits);
        i += match->token.size();
    }
    return text;
}

std::string_view OperatingSystemName()
{
    // Scripts ask this to tell the desktop engine from the phone ones; a Linux
    // build is the desktop engine in every way a script can see.
    return "windows";
}

bool FileExists(const std::string& name)
{
    CQuorvelPackFile file;
    // Open returns true when it fails, so a name counts as existing when the pack file layer can
    // open it.
    return !file.Open(name);
}

bool FileUpdateTime(const std::string& name, DateTime& out)
{
    int64_t seconds = 0;
    // True when either the write time or its conversion to local time fails.
    if (platform::FileWriteTime(name, seconds)) return true;
    return LocalTime(seconds, out);
}

bool FileCrc32(const std::string& name, uint32_t& crc)
{
    CQuorvelPackFile file;
    if (file.Open(name)) return true;
    const int64_t size = file.GetSize();
    std::vector<uint8_t> piece(kPieceSize);
    // zlib's crc32 with a null buffer gives the starting value. Each piece read then updates the
    // running sum, until Read returns 0.
    uLong sum = crc32(0L, Z_NULL, 0);
    int64_t total = 0;
    while (size_t count = file.Read(piece.data(), piece.size())) {
        sum = crc32(sum, piece.data(), static_cast<uInt>(count));
        total += static_cast<int64_t>(count);
    }
    // A short read counts as failure when the size is known; a negative size skips the check. crc
    // is written only on success.
    if (size >= 0 && total != size) return true;
    crc = static_cast<uint32_t>(sum);
    return false;
}

std::string FormatCrc(uint32_t crc, bool zerox, bool caps)
{
    char text[16];
    // No zero padding: 0xAB with zerox and caps gives "0xAB". The longest text, "0x" and eight
    // digits, fits in the buffer.
    std::snprintf(text, sizeof text, caps ? "%s%X" : "%s%x", zerox ? "0x" : "", static_cast<unsigned>(crc));
    return text;
}

CopyError CopyFile(const std::string& src, const std::string& dst)
{
    CQuorvelPackFile in;
    if (in.Open(src)) return CopyError::Source;
    // Directories for dst are made before the writer opens it.
    platform::MakeDirectoriesFor(dst);
    // The copy replaces dst only when complete: a failed copy leaves dst as it
    // was, and copying a file onto itself does not empty it before it is read.
    platform::CAtomicFileWriter out;
    if (out.Open(dst)) return CopyError::Destination;
    const int64_t size = in.GetSize();
    std::vector<uint8_t> piece(kPieceSize);
    while (size_t count = in.Read(piece.data(), piece.size())) {
        if (out.Write(piece.data(), count)) return CopyError::Destination;
    }
    // Fewer bytes than the source's known size counts as a source error. Nothing replaces dst
    // unless Commit succeeds.
    if (size >= 0 && out.Size() != size) return CopyError::Source;
    return out.Commit() ? CopyError::Destination : CopyError::None;
}

// Passes on whatever platform::RemoveFile returns.
bool DeleteFile(const std::string& target) { return platform::RemoveFile(target); }

}  // namespace quorvel::functions
