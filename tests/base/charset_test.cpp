// The encoding guess over system.ini-like texts.
#include <gtest/gtest.h>

#include <string>

#include "base/charset.h"

namespace quorvel {
namespace {

struct Case {
    const char* what;
    std::string text;
    Charset want;
};

// あいう, then "タイトル=表示テスト" (its Shift_JIS form has 0x5C as a trail byte).
const std::string kSjis = "\x82\xa0\x82\xa2\x82\xa4\n\x83\x5e\x83\x43\x83\x67\x83\x8b=\x95\x5c\x8e\xa6\x83\x65\x83\x58\x83\x67";
const std::string kUtf8 = "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\n"
                          "\xe3\x82\xbf\xe3\x82\xa4\xe3\x83\x88\xe3\x83\xab=\xe8\xa1\xa8\xe7\xa4\xba"
                          "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88";
const std::string kEuc = "\xa4\xa2\xa4\xa4\xa4\xa6\n\xa5\xbf\xa5\xa4\xa5\xc8\xa5\xeb=\xc9\xbd\xbc\xa8\xa5\xc6\xa5\xb9\xa5\xc8";
const std::string kJis = "\x1b$B$\"$$$&\x1b(B";
const std::string kIni = "[WINDOWS]\r\nWIDTH=800\r\nTITLE=";

TEST(GuessEncoding, Table)
{
    const Case cases[] = {
        {"empty", "", Charset::ShiftJis},
        {"ASCII naming nothing", kIni + "Game", Charset::ShiftJis},
        {"ASCII naming UTF-8", kIni + "Game\r\nCHARSET=utf-8\r\n", Charset::Utf8},
        {"ASCII naming Shift_JIS", kIni + "Game\r\nCHARSET=Shift-JIS\r\n", Charset::ShiftJis},
        {"ASCII naming EUC-JP", "; encoding: EUC-JP\n", Charset::EucJp},
        {"ASCII naming ISO-2022-JP", "; ISO-2022-JP\n", Charset::Jis},
        {"the first name counts", "; sjis, not UTF-8\n", Charset::ShiftJis},
        {"UTF-8 byte-order mark", "\xef\xbb\xbf" + kIni, Charset::Utf8},
        {"UTF-16 byte-order mark", std::string("\xff\xfeW\0I\0", 6), Charset::Utf16},
        {"UTF-16 without a mark", std::string("[\0W\0I\0N\0]\0", 10), Charset::Utf16},
        {"Shift_JIS Japanese", kIni + kSjis, Charset::ShiftJis},
        {"UTF-8 Japanese", kIni + kUtf8, Charset::Utf8},
        {"EUC-JP Japanese", kIni + kEuc, Charset::EucJp},
        {"ISO-2022-JP Japanese", kIni + kJis, Charset::Jis},
        {"EUC-JP that also reads as Shift_JIS katakana", kIni + "\xa4\xa2\xa4\xa4", Charset::EucJp},
        {"Shift_JIS half-width katakana", kIni + "\xb1\xb2\xb3", Charset::ShiftJis},
        // Bytes that can only be read one way win over a name they contradict.
        {"Shift_JIS bytes naming UTF-8", kIni + kSjis + "\r\nCHARSET=utf-8\r\n", Charset::ShiftJis},
        {"UTF-8 bytes naming Shift_JIS", kIni + kUtf8 + "\r\nCHARSET=Shift_JIS\r\n", Charset::Utf8},
        // A name settles what both readings allow.
        {"EUC-JP bytes also valid as Shift_JIS, named", "; Shift_JIS\n\xa4\xa2", Charset::ShiftJis},
        {"cut UTF-8 is not UTF-8", kIni + kUtf8.substr(0, kUtf8.size() - 1), Charset::ShiftJis},
    };
    for (const Case& c : cases) EXPECT_EQ(GuessEncoding(c.text), c.want) << c.what;
}

}  // namespace
}  // namespace quorvel
