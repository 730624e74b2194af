// The built-in functions behind the var and file tags that need no engine
// object: strings, arrays, URL and Base64 text, HMAC-SHA1, dates and file queries.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/encoding.h"

namespace quorvel::functions {

// ---- Strings ----------------------------------------------------------------

// The string functions step over characters of the script character set by
// the script rule (base/encoding.h, CharLength with kScriptLeadRule).

// Byte offset of the first occurrence of needle in source, -1 when there is
// none; an empty needle is found at 0. Only occurrences that begin on a
// character boundary count, so a Shift_JIS trail byte never matches an ASCII
// needle.
int32_t Find(std::string_view source, std::string_view needle, Encoding charset);

enum class SubstrError { None, Negative, PastEnd };
// The length bytes of source from byte position. On an error out is untouched.
SubstrError Substr(std::string_view source, int32_t position, int32_t length, std::string& out);

// Splits source at every occurrence of delimiter. A character listed in escape
// is dropped and makes the character after it literal; multi-byte characters
// are never split. An empty source gives one empty piece; an empty delimiter
// splits nothing.
std::vector<std::string> Explode(std::string_view source, std::string_view delimiter, std::string_view escape,
                                 Encoding charset);

// Joins element(0) ... element(count - 1) with delimiter between them. A count
// of 0 or less gives the empty string; a count above kMaxImplodeElements is
// cut to that many, so a stray size variable cannot stall the engine.
constexpr int32_t kMaxImplodeElements = 1 << 20;
std::string Implode(int32_t count, std::string_view delimiter, const std::function<std::string(int32_t)>& element);

// min + (r mod (max - min + 1)) on unsigned 32-bit values. When the range
// spans all 2^32 values (min INT32_MIN, max INT32_MAX) the remainder would be
// taken by zero; the answer is then min + r.
int32_t RandomInRange(uint32_t r, int32_t min, int32_t max);

// ---- Encodings --------------------------------------------------------------

// Every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%" and two upper-case
// hexadecimal digits.
std::string UrlEncode(std::string_view source);
// "+" becomes a blank and "%" with two hexadecimal digits that byte; a "%"
// without two hexadecimal digits after it stays as it is.
std::string UrlDecode(std::string_view source);
// Standard alphabet with "=" fill.
std::string Base64Encode(std::string_view source);
// The 20-byte SHA-1 digest.
std::array<uint8_t, 20> Sha1(std::string_view message);
// HMAC-SHA1 (RFC 2104, 64-byte blocks) of message under key, as 20 raw bytes.
std::string HmacSha1(std::string_view message, std::string_view key);

// ---- Time -------------------------------------------------------------------

struct DateTime {
    int32_t year = 0;
    int32_t month = 0;  // 1-12
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

// Seconds since 1970-01-01 00:00 UTC, now.
int64_t UnixTime();
// Local time of a moment given in seconds since 1970. True on failure.
bool LocalTime(int64_t unixSeconds, DateTime& out);

constexpr std::string_view kDefaultTimeFormat = "yyyy/MM/dd hh:mm:ss";
// Writes time with format: "yyyy" the year, "yy" its last two digits, "MM",
// "dd", "hh", "mm", "ss" two digits each, "M", "d", "h", "m", "s" without a
// leading zero; every other character is copied.
std::string FormatTime(const DateTime& time, std::string_view format);

// What the os query answers.
std::string_view OperatingSystemName();

// ---- Files ------------------------------------------------------------------

// Whether name opens through the file layer (plain files, then archives).
bool FileExists(const std::string& name);
// The last-write time of the plain file name, in local time. True on failure.
bool FileUpdateTime(const std::string& name, DateTime& out);
// The CRC-32 (as zlib computes it) of the whole file, opened through the file
// layer. True when it cannot be opened or read.
bool FileCrc32(const std::string& name, uint32_t& crc);
// "%x", or "%X" with caps, after "0x" with zerox.
std::string FormatCrc(uint32_t crc, bool zerox, bool caps);

enum class CopyError { None, Source, Destination };
// Copies src (opened through the file layer, archives included) to the plain
// file dst, making the folders of dst first. Source: src cannot be opened or
// read through; Destination: dst cannot be made or written. A destination
// that failed part way is removed rather than left looking like a copy.
CopyError CopyFile(const std::string& src, const std::string& dst);
// Removes the plain file target. True on failure.
bool DeleteFile(const std::string& target);

}  // namespace quorvel::functions
