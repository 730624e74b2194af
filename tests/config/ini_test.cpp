// CIni: the scanner's states, escapes, trimming and multi-byte characters,
// and the typed lookups.
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "config/ini.h"
#include "support/test_support.h"

namespace quorvel {
namespace {

using Rule = CIni::CharRule;

struct Lookup {
    std::string section, key, value;  // "" value: missing or empty
};

struct ScanCase {
    const char* name;
    std::string text;
    std::optional<Rule> rule;  // none: guessed from the text
    std::vector<Lookup> lookups;
};

// Test listings name the case instead of dumping its bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class IniScan : public testing::TestWithParam<ScanCase> {};

TEST_P(IniScan, Lookups)
{
    const ScanCase& c = GetParam();
    CIni ini;
    if (c.rule) ini.Load(c.text, *c.rule);
    else ini.Load(c.text);
    for (const Lookup& l : c.lookups) {
        EXPECT_EQ(ini.Get(l.section, l.key), l.value) << "[" << l.section << "] " << l.key;
    }
}

const std::string kUtf8Text = "[WINDOWS]\nTITLE=日本語のゲーム\nあ=1\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, IniScan,
    testing::Values(
        ScanCase{"Basic", "[WINDOWS]\nWIDTH=1024\nHEIGHT=768", Rule::ShiftJis,
                 {{"WINDOWS", "WIDTH", "1024"}, {"WINDOWS", "HEIGHT", "768"}, {"windows", "WIDTH", ""}}},
        ScanCase{"EntriesBeforeTheFirstHeader", "A=1\n[S]\nB=2\n", Rule::ShiftJis,
                 {{"", "A", "1"}, {"S", "B", "2"}, {"S", "A", ""}}},
        ScanCase{"TrimKeepsTheSemicolonOfAValue", "[W]\n  key = value ; text \t\n", Rule::ShiftJis,
                 {{"W", "key", "value ; text"}}},
        ScanCase{"Comments", "; top\n[W]\n;x=1\n  ; y=2\nk=v\n", Rule::ShiftJis,
                 {{"W", "k", "v"}, {"W", ";x", ""}, {"W", "x", ""}, {"W", "y", ""}}},
        ScanCase{"RepeatedKeyKeepsTheLast", "[W]\nk=1\nk=2\n", Rule::ShiftJis, {{"W", "k", "2"}}},
        ScanCase{"RepeatedSectionReplacesTheEarlierWhole", "[W]\na=1\nb=2\n[X]\nc=3\n[W]\na=9\n", Rule::ShiftJis,
                 {{"W", "a", "9"}, {"W", "b", ""}, {"X", "c", "3"}}},
        ScanCase{"LineWithoutEqualsRunsIntoTheNextKey", "[W]\nfoo\nbar=1\n", Rule::ShiftJis,
                 {{"W", "foo\nbar", "1"}, {"W", "bar", ""}, {"W", "foo", ""}}},
        ScanCase{"EqualsAtLineStartBeginsAKey", "[W]\n=5\nA=1\n", Rule::ShiftJis, {{"W", "=5\nA", "1"}}},
        ScanCase{"EscapesInNamesButNotInValues", "[a\\]b]\nk\\=x=C:\\dir\\;z\n", Rule::ShiftJis,
                 {{"a]b", "k=x", "C:\\dir\\;z"}}},
        ScanCase{"CrLf", "[W\r]\r\nA=1\r\nB = two \r\n\r\n", Rule::ShiftJis, {{"W", "A", "1"}, {"W", "B", "two"}}},
        ScanCase{"PendingKeyAtTheEnd", "[W]\nA=1\nlast = x ", Rule::ShiftJis, {{"W", "last", "x"}}},
        ScanCase{"KeyWithoutValueAtTheEnd", "[W]\nlonely", Rule::ShiftJis, {{"W", "lonely", ""}}},
        // 0x95 0x5C, 0x83 0x5C and 0x83 0x5D end in '\', '\' and ']'; 0x82
        // takes the '=' after it as its trail byte; an escape takes a whole
        // character.
        ScanCase{"ShiftJisTrailBytesAreNoDelimiters",
                 "[\x95\x5C]\n\x83\x5C\x82=k=\x83\x5C\n[\x83\x5D]\nk=1\n[\\\x95\x5C" "b]\nj=2\n", Rule::ShiftJis,
                 {{"\x95\x5C", "\x83\x5C\x82=k", "\x83\x5C"}, {"\x83\x5D", "k", "1"}, {"\x95\x5C" "b", "j", "2"}}},
        ScanCase{"TrimLeavesAMultiByteCharacterWhole", "[W]\nk=v\x82\n", Rule::ShiftJis, {{"W", "k", "v\x82\n"}}},
        ScanCase{"EucJpRule", "[W]\nk\x8E=x=1\n", Rule::EucJp, {{"W", "k\x8E=x", "1"}}},
        // The last byte of あ (E3 81 82) is a Shift_JIS lead byte: only the
        // UTF-8 rule sees the '=' after it.
        ScanCase{"Utf8TextIsScannedByUtf8Rules", kUtf8Text, std::nullopt,
                 {{"WINDOWS", "TITLE", "日本語のゲーム"}, {"WINDOWS", "あ", "1"}}},
        ScanCase{"TheSameTextByShiftJisRules", kUtf8Text, Rule::ShiftJis, {{"WINDOWS", "あ", ""}}},
        ScanCase{"ShiftJisTextIsScannedByShiftJisRules",
                 "[WINDOWS]\nTITLE=\x93\xFA\x96\x7B\x8C\xEA\n\x95\x5C=1\n", std::nullopt,
                 {{"WINDOWS", "TITLE", "\x93\xFA\x96\x7B\x8C\xEA"}, {"WINDOWS", "\x95\x5C", "1"}}},
        ScanCase{"ByteOrderMarkIsSkipped", "\xEF\xBB\xBF[WINDOWS]\nWIDTH=1\n", std::nullopt,
                 {{"WINDOWS", "WIDTH", "1"}, {"", "\xEF\xBB\xBF[WINDOWS]\nWIDTH", ""}}},
        ScanCase{"TrailingLeadByteInAValue", "[W]\nk=\x82", Rule::ShiftJis, {{"W", "k", "\x82"}}},
        ScanCase{"TrailingLeadByteInAKey", "[W]\nk\xE3", Rule::Utf8, {{"W", "k\xE3", ""}}},
        ScanCase{"TrailingBackslashInASection", "[W]\nk=1\n[X\\", Rule::ShiftJis, {{"W", "k", "1"}, {"X", "", ""}}},
        ScanCase{"TrailingBackslashInAKey", "[W]\nk\\", Rule::ShiftJis, {{"W", "k", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Ini, RuleFollowsTheGuess)
{
    CIni ini;
    ini.Load(kUtf8Text);
    EXPECT_EQ(ini.GetCharRule(), Rule::Utf8);
    ini.Load("[WINDOWS]\nTITLE=\x93\xFA\x96\x7B\x8C\xEA\n");
    EXPECT_EQ(ini.GetCharRule(), Rule::ShiftJis);
}

TEST(Ini, TypedLookupsTakeTheDefaultOnlyForEmptyValues)
{
    CIni ini;
    ini.Load("[W]\nempty=\nabc=abc\nnum= 42px\ntrue=true\ntwo=2\ntext=hello\n", Rule::ShiftJis);
    EXPECT_EQ(ini.GetInt("W", "empty", 800), 800);
    EXPECT_EQ(ini.GetInt("W", "missing", 800), 800);
    EXPECT_EQ(ini.GetInt("W", "abc", 800), 0);
    EXPECT_EQ(ini.GetInt("W", "num", 0), 42);
    EXPECT_FALSE(ini.GetBool("W", "true", true));
    EXPECT_TRUE(ini.GetBool("W", "two", false));
    EXPECT_TRUE(ini.GetBool("W", "empty", true));
    EXPECT_EQ(ini.GetString("W", "text", "x"), "hello");
    EXPECT_EQ(ini.GetString("W", "empty", "x"), "x");
    EXPECT_EQ(ini.GetString("NOPE", "text", "x"), "x");
}

TEST(Ini, AtoiRule)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"", 0},           {"abc", 0},          {"12", 12},          {"  \t\n-7", -7},   {"+3", 3},
        {"42x9", 42},      {"- 5", 0},          {"0x10", 0},         {"007", 7},         {"2147483647", INT_MAX},
        {"2147483648", INT_MAX}, {"99999999999999999999", INT_MAX}, {"-2147483648", INT_MIN},
        {"-99999999999", INT_MIN},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(CIni::Atoi(text), value) << '"' << text << '"';
}

TEST(Ini, OpenReadsAFileAndKeepsTheContentsOnFailure)
{
    test::TempDir dir;
    test::WriteFile(dir / "tag.ini", "[ruby]\n0=text\n");
    CIni ini;
    ASSERT_FALSE(ini.Open(dir / "tag.ini", Rule::ShiftJis));
    EXPECT_EQ(ini.Get("ruby", "0"), "text");
    EXPECT_TRUE(ini.Open(dir / "missing.ini"));
    EXPECT_EQ(ini.Get("ruby", "0"), "text");
}

}  // namespace
}  // namespace quorvel
