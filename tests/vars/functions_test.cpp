// The built-in functions of the var and file tags, on their own: strings under
// both character sets, known vectors for the encodings and digests, dates on a
// fixed time, and the file queries and copies on a scratch game folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/archive_fixture.h"
#include "support/test_support.h"
#include "vars/functions.h"

namespace quorvel::functions {
namespace {

using test::ArchiveFolderTest;
using test::ReadFile;
using test::WriteFile;

// Shift_JIS: ア is 83 41 and 表 is 95 5C, so their trail bytes read as "A" and a backslash.
const std::string kSjisA = "\x83\x41";
// Appending ASCII after one of these puts a real A or backslash right after a trail byte of the
// same value, which the Find and Explode cases use to tell the two apart.
const std::string kSjisHyou = "\x95\x5C";
// UTF-8: あ.
const std::string kUtf8A = "\xE3\x81\x82";

// CharLength(text, position, charset) returns the byte count of the character starting at
// position. The cases pin the edges: a lone Shift_JIS lead byte at the end counts as 1, a
// cut-short UTF-8 sequence counts only the bytes left (E3 81 gives 2), and a stray UTF-8
// continuation byte counts as 1.
TEST(CharacterLength, FollowsEachLeadByteRule)
{
    struct Case {
        std::string text;
        Encoding charset;
        size_t length;
    } cases[] = {
        {"a", Encoding::ShiftJis, 1},     {kSjisA, Encoding::ShiftJis, 2},  {"\xA6", Encoding::ShiftJis, 1},  // half-width
        {"\xE0\x40", Encoding::ShiftJis, 2}, {"\xFD\x40", Encoding::ShiftJis, 1}, {"\x83", Encoding::ShiftJis, 1},  // cut
        {"\xA4\xA2", Encoding::EucJp, 2}, {"\x8E\xB1", Encoding::EucJp, 2}, {"\xF5\xA1", Encoding::EucJp, 1},
        {kUtf8A, Encoding::Utf8, 3},      {"\xC3\xA9", Encoding::Utf8, 2},  {"\x80x", Encoding::Utf8, 1},
        {"\xF0\x9F\x98\x80", Encoding::Utf8, 4}, {"\xE3\x81", Encoding::Utf8, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(CharLength(c.text, 0, c.charset), c.length) << c.text;
    // A position at the end of the text, here 2 in "ab", has no character and gives 0.
    EXPECT_EQ(CharLength("ab", 2, Encoding::Utf8), 0u);
}

// Find returns a byte offset, not a character index, and -1 when the needle is absent. An empty
// needle matches at 0 even in an empty source, and a needle longer than the source is not found.
TEST(Find, ByteOffsetOfTheFirstOccurrence)
{
    struct Case {
        std::string source, needle;
        Encoding charset;
        int32_t offset;
    } cases[] = {
        {"abcabc", "ca", Encoding::ShiftJis, 2},
        {"abc", "x", Encoding::ShiftJis, -1},
        {"abc", "", Encoding::ShiftJis, 0},
        {"", "", Encoding::Utf8, 0},
        {"", "a", Encoding::Utf8, -1},
        {"ab", "abc", Encoding::Utf8, -1},
        // A trail byte is no character of its own: the "A" inside ア is not found,
        // the one after it is.
        {kSjisA + "A", "A", Encoding::ShiftJis, 2},
        {kSjisHyou + "\\", "\\", Encoding::ShiftJis, 2},
        {kSjisA, "A", Encoding::ShiftJis, -1},
        {"x" + kSjisA, kSjisA, Encoding::ShiftJis, 1},
        {kUtf8A + "b" + kUtf8A, kUtf8A, Encoding::Utf8, 0},
        {kUtf8A + "b", "b", Encoding::Utf8, 3},
    };
    // The needle is tried only at character starts. That is why the "A" that is ア's trail byte
    // gives -1, while the one after it gives 2.
    for (const Case& c : cases) EXPECT_EQ(Find(c.source, c.needle, c.charset), c.offset) << c.source << " / " << c.needle;
}

// Substr copies length bytes from position into out and returns None. It returns Negative when
// either argument is below zero, and PastEnd when position plus length exceeds the size. A range
// ending exactly at the end, such as 3,0 on "abc", is allowed.
TEST(Substr, ByteRangeAndItsTwoErrors)
{
    struct Case {
        std::string source;
        int32_t position, length;
        SubstrError error;
        std::string result;
    } cases[] = {
        {"abc", 2, 0, SubstrError::None, ""},
        {"abc", 0, 3, SubstrError::None, "abc"},
        {"abcdef", 1, 3, SubstrError::None, "bcd"},
        {"abc", 3, 0, SubstrError::None, ""},
        {"abc", 2, 2, SubstrError::PastEnd, ""},
        {"abc", 4, 0, SubstrError::PastEnd, ""},
        {"abc", -1, 1, SubstrError::Negative, ""},
        {"abc", 1, -1, SubstrError::Negative, ""},
        // Negative is checked before the sum, and the sum does not wrap.
        {"abc", -1, 99, SubstrError::Negative, ""},
        {"abc", 2147483647, 2147483647, SubstrError::PastEnd, ""},
    };
    for (const Case& c : cases) {
        // out starts as a marker so the next check can prove that a failing call leaves it
        // unchanged.
        std::string out = "untouched";
        EXPECT_EQ(Substr(c.source, c.position, c.length, out), c.error) << c.position << "," << c.length;
        EXPECT_EQ(out, c.error == SubstrError::None ? c.result : "untouched");
    }
}

// Explode splits at each delimiter. In these cases every character of the escape string acts as an
// escape (^ and | both work). An escape makes the next character literal and is itself dropped,
// and a trailing escape with nothing after it is dropped ("a\\" gives "a"). An empty escape string
// disables escaping, and an empty delimiter splits nothing. k delimiters give k+1 pieces, so ""
// yields one empty piece and "," yields two.
TEST(Explode, SplitsEscapesAndKeepsCharactersWhole)
{
    using Pieces = std::vector<std::string>;
    struct Case {
        std::string source, delimiter, escape;
        Encoding charset;
        Pieces pieces;
    } cases[] = {
        {"a,b\\,c,,d", ",", "\\", Encoding::ShiftJis, {"a", "b,c", "", "d"}},
        {"", ",", "\\", Encoding::ShiftJis, {""}},
        {",", ",", "\\", Encoding::ShiftJis, {"", ""}},
        {"abc", ",", "\\", Encoding::ShiftJis, {"abc"}},
        {"a::b:c", "::", "\\", Encoding::ShiftJis, {"a", "b:c"}},
        {"a\\\\b", ",", "\\", Encoding::ShiftJis, {"a\\b"}},
        {"a\\", ",", "\\", Encoding::ShiftJis, {"a"}},
        {"a^,b|,c,d", ",", "^|", Encoding::ShiftJis, {"a,b,c", "d"}},
        {"a\\,b", ",", "", Encoding::ShiftJis, {"a\\", "b"}},
        {"a,b", "", "\\", Encoding::ShiftJis, {"a,b"}},
        // The trail byte of 表 is a backslash, and that of ア an "A": neither
        // escapes nor splits inside its character.
        {kSjisHyou + "," + kSjisHyou, ",", "\\", Encoding::ShiftJis, {kSjisHyou, kSjisHyou}},
        {"x" + kSjisA + "y", "A", "\\", Encoding::ShiftJis, {"x" + kSjisA + "y"}},
        // An escaped multi-byte character is kept whole.
        {"\\" + kSjisA + ",b", ",", "\\", Encoding::ShiftJis, {kSjisA, "b"}},
        {kUtf8A + "," + kUtf8A, ",", "\\", Encoding::Utf8, {kUtf8A, kUtf8A}},
        // A delimiter that is itself a character: split at the whole character only.
        {"a" + kUtf8A + "b", kUtf8A, "\\", Encoding::Utf8, {"a", "b"}},
    };
    // Pieces are compared as whole vectors, so an extra or missing empty piece at either end fails
    // the case.
    for (const Case& c : cases)
        EXPECT_EQ(Explode(c.source, c.delimiter, c.escape, c.charset), c.pieces) << c.source;
}

// Implode joins the results for indices 0 to count-1 with the delimiter between them, never before
// the first or after the last. A count of zero or below gives an empty string.
TEST(Implode, JoinsTheElementsWithTheDelimiter)
{
    const std::vector<std::string> array = {"a", "", "c"};
    // The lambda indexes the vector without a bounds check, so these counts stay within its three
    // elements.
    auto element = [&](int32_t i) { return array[static_cast<size_t>(i)]; };
    EXPECT_EQ(Implode(3, ",", element), "a,,c");
    EXPECT_EQ(Implode(3, "", element), "ac");
    EXPECT_EQ(Implode(1, "--", element), "a");
    EXPECT_EQ(Implode(0, ",", element), "");
    EXPECT_EQ(Implode(-5, ",", element), "");
}

// A count of 2147483647 would call the element function about two billion times. Counting the
// calls shows Implode stops at kMaxImplodeElements. Because every element and the delimiter are
// empty, the result is empty.
TEST(Implode, AnAbsurdCountIsCut)
{
    int32_t calls = 0;
    std::string joined = Implode(2147483647, "", [&](int32_t) {
        ++calls;
        return std::string();
    });
    EXPECT_EQ(calls, kMaxImplodeElements);
    EXPECT_TRUE(joined.empty());
}

// The cases fit min plus r modulo the span max-min+1. For example, r=5 on 1..6 gives 1+5%6=6, r=6
// gives 1+0=1, and r=7 on -3..3 gives -3+7%7=-3.
TEST(RandomInRange, EveryResultLiesBetweenMinAndMax)
{
    struct Case {
        uint32_t r;
        int32_t min, max, result;
    } cases[] = {
        {0, 1, 6, 1},
        {5, 1, 6, 6},
        {6, 1, 6, 1},
        {0xFFFFFFFF, 1, 6, 1 + int32_t(0xFFFFFFFFu % 6)},
        {7, -3, 3, -3 + 0},
        {9, 5, 5, 5},
        // The whole 32-bit range: no remainder by zero, every value reachable.
        {0, INT32_MIN, INT32_MAX, INT32_MIN},
        {0xFFFFFFFF, INT32_MIN, INT32_MAX, INT32_MAX},
        // max below min wraps the span on unsigned values.
        {0, 5, 3, 5},
    };
    // For INT32_MIN..INT32_MAX the span 4294967296 does not fit in 32 bits, and the cases expect
    // min plus r with no modulo by zero. For min 5 and max 3, the span computed unsigned is
    // 3-5+1=4294967295, and r=0 gives 5.
    for (const Case& c : cases) EXPECT_EQ(RandomInRange(c.r, c.min, c.max), c.result) << c.r << " " << c.min;
    // A thousand spread-out inputs check only the bounds, not how evenly values fall.
    for (uint32_t r = 0; r < 1000; ++r) {
        int32_t value = RandomInRange(r * 2654435761u, 1, 6);
        EXPECT_GE(value, 1);
        EXPECT_LE(value, 6);
    }
}

// UrlEncode keeps letters, digits and - . _ ~ and writes every other byte as % plus two upper-case
// hex digits, byte by byte. So the Shift_JIS ア becomes %83 followed by its trail byte A, which
// needs no escape.
TEST(Url, EncodeAndDecode)
{
    EXPECT_EQ(UrlEncode("a b"), "a%20b");
    EXPECT_EQ(UrlEncode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(UrlEncode("+/?=&%"), "%2B%2F%3F%3D%26%25");
    // The explicit length 2 keeps the NUL byte, where a plain literal would end.
    EXPECT_EQ(UrlEncode(std::string("\x00\xFF", 2)), "%00%FF");
    EXPECT_EQ(UrlEncode(kSjisA), "%83A");

    // UrlDecode turns + into a space and accepts lower-case hex. A % not followed by two hex
    // digits is copied as it stands, so "%%41" keeps the first % and decodes the rest as A. "%00"
    // yields a real NUL byte.
    struct Case {
        std::string source, decoded;
    } cases[] = {
        {"a+b%41", "a bA"},
        {"%e3%81%82", kUtf8A},
        {"%2B", "+"},
        {"%", "%"},
        {"%4", "%4"},
        {"a%4", "a%4"},
        {"%zz1", "%zz1"},
        {"%4g", "%4g"},
        {"%%41", "%A"},
        {"%00", std::string(1, '\0')},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlDecode(c.source), c.decoded) << c.source;
}

// Base64Encode pads to a multiple of four characters: one leftover byte gives two characters plus
// ==, and two give three plus =. The last case checks that bytes above 127 are encoded from their
// unsigned value.
TEST(Base64, StandardVectors)
{
    struct Case {
        std::string source, encoded;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"},
    };
    for (const Case& c : cases) EXPECT_EQ(Base64Encode(c.source), c.encoded) << c.source;
}

TEST(HmacSha1, KnownVectors)
{
    // Sha1 returns the raw digest, which is turned into a string of its 20 bytes for comparison.
    const auto abc = Sha1("abc");
    EXPECT_EQ(std::string(abc.begin(), abc.end()),
              "\xA9\x99\x3E\x36\x47\x06\x81\x6A\xBA\x3E\x25\x71\x78\x50\xC2\x6C\x9C\xD0\xD8\x9D");
    // HmacSha1 returns raw digest bytes, and Base64Encode turns them into text so the expected
    // values can be written in ASCII.
    struct Case {
        std::string message, key, base64;
    } cases[] = {
        {"Hi There", std::string(20, '\x0b'), "thcxhlUFcmTii8C2+zeMjvFGvgA="},
        {"what do ya want for nothing?", "Jefe", "7/zfauXrL6LSdBbV8YTfnCWafHk="},
        // A key longer than a block is hashed first.
        {"Test Using Larger Than Block-Size Key - Hash Key First", std::string(80, '\xaa'),
         "qkrl4VJy0A6VcFY3zoo7Ve1AIRI="},
        {"", "", "+9sdGxiqbAgyS31ktx+3Y3BpDh0="},
    };
    for (const Case& c : cases) EXPECT_EQ(Base64Encode(HmacSha1(c.message, c.key)), c.base64) << c.message;
}

// FormatTime writes yyyy as four digits and yy as the last two of the year. MM dd hh mm ss are
// zero-padded to two digits, and M d h m s are unpadded. Capital M is the month and lower m the
// minute.
TEST(FormatTime, EveryFieldWithAndWithoutLeadingZeros)
{
    const DateTime time{2024, 3, 5, 7, 8, 9};
    struct Case {
        std::string format, text;
    } cases[] = {
        {std::string(kDefaultTimeFormat), "2024/03/05 07:08:09"},
        {"yy-M-d h:m:s", "24-3-5 7:8:9"},
        {"yyyyMMddhhmmss", "20240305070809"},
        {"yyy", "24y"},
        {"[Date] y", "[Date] y"},
        {"", ""},
    };
    // A single y is not a field and is copied as it stands, so yyy gives the two-digit year
    // followed by a literal y. Brackets and other letters pass through.
    for (const Case& c : cases) EXPECT_EQ(FormatTime(time, c.format), c.text) << c.format;
    // The year 2009 checks that yy keeps the zero in 09, and 23 checks that hours are not folded
    // to twelve.
    EXPECT_EQ(FormatTime(DateTime{2009, 12, 31, 23, 59, 58}, "yy M d h m s"), "09 12 31 23 59 58");
}

// LocalTime fills time from Unix seconds in the zone that TZ names and returns false on success.
// The test calls tzset so the C library rereads TZ, then restores the earlier value or unsets it
// so later tests keep their zone.
TEST(LocalTime, ConvertsInTheLocalZone)
{
    const char* saved = std::getenv("TZ");
    std::string previous = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    tzset();
    DateTime time;
    // 3723 seconds is 1 hour, 2 minutes and 3 seconds, which gives the 01:02:03 below.
    ASSERT_FALSE(LocalTime(951782400 + 3723, time));  // 2000-02-29 01:02:03 UTC
    EXPECT_EQ(FormatTime(time, kDefaultTimeFormat), "2000/02/29 01:02:03");
    // In the POSIX TZ form, JST-9 is nine hours ahead of UTC, so second 0 reads as 09:00 on 1
    // January 1970.
    setenv("TZ", "JST-9", 1);
    tzset();
    ASSERT_FALSE(LocalTime(0, time));
    EXPECT_EQ(FormatTime(time, kDefaultTimeFormat), "1970/01/01 09:00:00");
    if (saved) setenv("TZ", previous.c_str(), 1); else unsetenv("TZ");
    tzset();
}

// UnixTime is compared with std::time taken just before it. Two seconds of slack allow for a
// second boundary between the calls.
TEST(UnixTime, IsNow)
{
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t now = UnixTime();
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 2);
}

using FileFunctions = ArchiveFolderTest;

TEST_F(FileFunctions, ExistQueriesPlainFilesThenArchives)
{
    Put("plain.txt", "x");
    Put("dir/Inner.txt", "x");
    // Pack writes an archive named root.pfs into the scratch folder. Its member name uses a
    // backslash, yet it is found below with a slash.
    Pack("root.pfs", 9, {{"packed\\member.txt", "m"}});
    EXPECT_TRUE(FileExists("plain.txt"));
    EXPECT_TRUE(FileExists("dir\\Inner.txt"));
    EXPECT_TRUE(FileExists("dir/inner.txt"));  // found again ignoring case
    EXPECT_TRUE(FileExists("packed/member.txt"));
    EXPECT_FALSE(FileExists("missing.txt"));
    EXPECT_FALSE(FileExists("dir"));
    EXPECT_FALSE(FileExists(""));
}

// FileCrc32 returns false on success and leaves crc untouched on failure, which is why crc is set
// to 7 before the missing file. A plain file and an archive member with the same bytes give the
// same value, and an empty file gives 0.
TEST_F(FileFunctions, CrcOfKnownFilesAndItsFormats)
{
    Put("digits.txt", "123456789");
    Put("empty.txt", "");
    Pack("root.pfs", 9, {{"member.txt", "123456789"}});
    uint32_t crc = 1;
    ASSERT_FALSE(FileCrc32("digits.txt", crc));
    EXPECT_EQ(crc, 0xCBF43926u);
    ASSERT_FALSE(FileCrc32("member.txt", crc));
    EXPECT_EQ(crc, 0xCBF43926u);
    ASSERT_FALSE(FileCrc32("empty.txt", crc));
    EXPECT_EQ(crc, 0u);
    crc = 7;
    EXPECT_TRUE(FileCrc32("missing.txt", crc));
    EXPECT_EQ(crc, 7u);

    // FormatCrc(value, prefix, upper) writes hex with no leading zeros, so 0 is "0" and 0x0ABC is
    // "abc". The first flag adds 0x, and the second makes the digits upper case while the x stays
    // lower.
    EXPECT_EQ(FormatCrc(0xCBF43926u, false, false), "cbf43926");
    EXPECT_EQ(FormatCrc(0xCBF43926u, false, true), "CBF43926");
    EXPECT_EQ(FormatCrc(0xCBF43926u, true, false), "0xcbf43926");
    EXPECT_EQ(FormatCrc(0xCBF43926u, true, true), "0xCBF43926");
    EXPECT_EQ(FormatCrc(0, false, false), "0");
    EXPECT_EQ(FormatCrc(0, true, false), "0x0");
    EXPECT_EQ(FormatCrc(0x0ABC, false, false), "abc");
}

// FileUpdateTime reads a plain file's modification time as a local DateTime and returns false on
// success. The path may be relative to the game folder, absolute, or in another letter case.
// Archive members and missing files return true.
TEST_F(FileFunctions, UpdateTimeOfPlainFilesOnly)
{
    Put("stamped.txt", "x");
    const std::string path = Path("stamped.txt");
    // Access and modification time are set to the same second. The expected value goes through
    // LocalTime, so the comparison holds in any zone.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001-09-09 01:46:40 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    DateTime expected;
    ASSERT_FALSE(LocalTime(1000000000, expected));
    DateTime time;
    ASSERT_FALSE(FileUpdateTime("stamped.txt", time));
    EXPECT_EQ(FormatTime(time, kDefaultTimeFormat), FormatTime(expected, kDefaultTimeFormat));
    ASSERT_FALSE(FileUpdateTime(path, time));  // absolute
    ASSERT_FALSE(FileUpdateTime("STAMPED.TXT", time));

    Pack("root.pfs", 9, {{"member.txt", "m"}});
    EXPECT_TRUE(FileUpdateTime("member.txt", time));
    EXPECT_TRUE(FileUpdateTime("missing.txt", time));
}

// CopyFile reads from a plain file or an archive member. It creates any missing destination
// folders, treats backslashes as folder separators, and overwrites an existing destination.
TEST_F(FileFunctions, CopyMakesFoldersAndCopiesWholeFiles)
{
    // Larger than one piece, so the copy loops.
    std::string big(0x100000 * 2 + 123, '\0');
    // The byte pattern varies with position, so a piece written twice, skipped or out of order
    // shows up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4099);
    Put("big.bin", big);
    Pack("root.pfs", 9, {{"data\\member.txt", "from the archive"}});

    EXPECT_EQ(CopyFile("big.bin", "out/deeper/big.bin"), CopyError::None);
    EXPECT_EQ(ReadFile(Path("out/deeper/big.bin")), big);
    EXPECT_EQ(CopyFile("data/member.txt", "out\\backslash\\member.txt"), CopyError::None);
    EXPECT_EQ(ReadFile(Path("out/backslash/member.txt")), "from the archive");

    // An existing file is replaced.
    Put("small.txt", "new");
    EXPECT_EQ(CopyFile("small.txt", "out/deeper/big.bin"), CopyError::None);
    EXPECT_EQ(ReadFile(Path("out/deeper/big.bin")), "new");

    // A file spelled in another letter case is the one a Windows game means.
    Put("other.txt", "other");
    // SMALL.TXT matches small.txt in another case, so that file is overwritten and no second file
    // named SMALL.TXT appears.
    EXPECT_EQ(CopyFile("other.txt", "SMALL.TXT"), CopyError::None);
    EXPECT_EQ(ReadFile(Path("small.txt")), "other");
    EXPECT_FALSE(test::FileExists(Path("SMALL.TXT")));
    Put("small.txt", "new");

    // Copying a file onto itself leaves it whole.
    EXPECT_EQ(CopyFile("small.txt", "small.txt"), CopyError::None);
    EXPECT_EQ(ReadFile(Path("small.txt")), "new");

    // A missing source gives CopyError::Source, and no destination file is created.
    EXPECT_EQ(CopyFile("missing.txt", "out/never.txt"), CopyError::Source);
    EXPECT_FALSE(test::FileExists(Path("out/never.txt")));
}

// Each bad destination returns CopyError::Destination: a path under a file, an existing folder,
// and an empty name. The listing afterwards shows the folder untouched and no stray files or
// half-made folders.
TEST_F(FileFunctions, CopyToWhatCannotBeAFileFailsAndLeavesNothing)
{
    Put("small.txt", "new");
    Put("blocker", "a file where a folder should be");
    std::filesystem::create_directories(Path("folder"));
    EXPECT_EQ(CopyFile("small.txt", "blocker/inside.txt"), CopyError::Destination);
    EXPECT_EQ(CopyFile("small.txt", "folder"), CopyError::Destination);
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder")));
    EXPECT_EQ(CopyFile("small.txt", ""), CopyError::Destination);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The walk covers the fixture's whole folder, so any leftover file or folder from a failed
    // copy would add a name here.
    EXPECT_EQ(names, (std::vector<std::string>{"blocker", "folder", "small.txt"}));
}

// DeleteFile returns false on success. It returns true when nothing was deleted, either because
// the file is already gone or because it exists only inside an archive, which stays readable.
TEST_F(FileFunctions, DeleteRemovesPlainFilesOnly)
{
    Put("gone.txt", "x");
    Pack("root.pfs", 9, {{"member.txt", "m"}});
    EXPECT_FALSE(DeleteFile("gone.txt"));
    EXPECT_FALSE(test::FileExists(Path("gone.txt")));
    EXPECT_TRUE(DeleteFile("gone.txt"));
    EXPECT_TRUE(DeleteFile("member.txt"));
    EXPECT_TRUE(FileExists("member.txt"));
}

// The expected name is "windows" on whatever host runs the test.
TEST(OperatingSystemName, IsTheDesktopEngine) { EXPECT_EQ(OperatingSystemName(), "windows"); }

}  // namespace
}  // namespace quorvel::functions
