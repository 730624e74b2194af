// Engine names to native names: separators, Shift_JIS trail bytes, case folding, conversion.
#include <gtest/gtest.h>

#include "platform/name_encoding.h"
#include "platform/platform.h"

namespace quorvel::platform {
namespace {

struct NameCase {
    const char* name;
    std::string_view in;
    std::string_view out;
};

class NativePaths : public ::testing::TestWithParam<NameCase> {};

TEST_P(NativePaths, Map) { EXPECT_EQ(NativePath(GetParam().in), GetParam().out); }

// "表" is 0x95 0x5C in Shift_JIS and E8 A1 A8 in UTF-8; "あ" is E3 81 82 in UTF-8,
// whose last two bytes would read as a Shift_JIS lead byte and its partner.
INSTANTIATE_TEST_SUITE_P(
    Names, NativePaths,
    ::testing::Values(NameCase{"ascii", "image\\bg\\sky.png", "image/bg/sky.png"},
                      NameCase{"slashes stay", "a/b\\c", "a/b/c"},
                      NameCase{"sjis trail 5c", "\x95\x5C\\x.png", "\x95\x5C/x.png"},
                      NameCase{"sjis trail 5c mid", "d\\\x95\x5C\x95\x5C\\f", "d/\x95\x5C\x95\x5C/f"},
                      NameCase{"sjis lead at end", "d\\\x95", "d/\x95"},
                      NameCase{"utf8 plain", "\xE8\xA1\xA8\\x.png", "\xE8\xA1\xA8/x.png"},
                      NameCase{"utf8 continuation like sjis lead", "\xE3\x81\x82\\b", "\xE3\x81\x82/b"},
                      NameCase{"empty", "", ""}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

TEST(FoldAsciiCase, LowersLettersButNotShiftJisTrailBytes) {
    EXPECT_EQ(FoldAsciiCase("Image\\BG.PNG"), "image\\bg.png");
    // "ア" is 0x83 0x41: its trail byte is the letter A and must stay as it is.
    EXPECT_EQ(FoldAsciiCase("\x83\x41Z.TXT"), "\x83\x41z.txt");
    EXPECT_EQ(FoldAsciiCase("\xE8\xA1\xA8X"), "\xE8\xA1\xA8x");
}

TEST(ShiftJisToUtf8, ConvertsAndReplacesBadBytes) {
    EXPECT_EQ(ShiftJisToUtf8("\x95\x5C\x8E\xA6"), "表示");
    EXPECT_EQ(ShiftJisToUtf8("abc\\~"), "abc\\~");
    EXPECT_EQ(ShiftJisToUtf8("\xB1"), "ｱ");
    EXPECT_EQ(ShiftJisToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
    // Each byte that does not convert becomes "?" and the scan goes on after it.
    EXPECT_EQ(ShiftJisToUtf8("\x80x\xFD"), "?x?");
    EXPECT_EQ(ShiftJisToUtf8("\x82\x5C!"), "?\\!");
    EXPECT_EQ(ShiftJisToUtf8("ok\x81"), "ok?");

    std::string out = "untouched";
    EXPECT_TRUE(ShiftJisToUtf8Exactly("ok\x81", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(ShiftJisToUtf8Exactly("\x95\x5C", out));
    EXPECT_EQ(out, "表");
}

TEST(ShiftJisToUtf8, LongTextOfBadBytesEnds) {
    std::string text(100000, '\xFF');
    EXPECT_EQ(ShiftJisToUtf8(text), std::string(100000, '?'));
}

}  // namespace
}  // namespace quorvel::platform
