// The scanner as the engine configures it: tags, parameters, text runs,
// labels, comments, escapes, line starts and whole multi-byte characters.
#include <gtest/gtest.h>

#include "script_test_support.h"

namespace quorvel::test {
namespace {

using Rule = CScriptParser::CharRule;

struct ParseCase {
    const char* name;
    std::string text;
    Rule rule;
    std::vector<std::string> blocks;
    std::map<std::string, int32_t> labels = {};
    std::vector<std::string> errors = {};
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ScriptSyntax : public testing::TestWithParam<ParseCase> {};

TEST_P(ScriptSyntax, Blocks)
{
    const ParseCase& c = GetParam();
    const Parsed parsed = ParseScript(c.text, c.rule);
    EXPECT_EQ(parsed.blocks, c.blocks);
    EXPECT_EQ(parsed.labels, c.labels);
    EXPECT_EQ(parsed.errors, c.errors);
}

constexpr Rule kUtf8 = Rule::Utf8;
constexpr Rule kSjis = Rule::ShiftJis;

// Shift_JIS characters whose second byte is syntax when read alone:
// 0x835B '[' (ー-like katakana), 0x835D ']', 0x835C '\' (ソ) and 0x8140 is a
// full-width space. 0x82A0 is あ.
const std::string kSjisOpen = "\x83\x5B", kSjisClose = "\x83\x5D", kSjisSo = "\x83\x5C", kSjisA = "\x82\xA0";

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptSyntax,
    testing::Values(
        ParseCase{"TagThenTextOnNextLine", "[wait 100]\n「Hello」\n", kUtf8, {"1 wait 0=100", "2 print data=「Hello」"}},
        ParseCase{"TagOverSeveralLinesCarriesClosingLine", "[font\n size=20\n\n color=\"0xff\"]\n", kUtf8,
                  {"4 font color=0xff size=20"}},
        ParseCase{"SemicolonEndsText", "「Hello ; not shown\n1 Next\n", kUtf8,
                  {"1 print data=「Hello ", "2 print data=1 Next"}},
        ParseCase{"SlashCommentsInText", "1a// b\n2c/* d\ne */f\n", kUtf8,
                  {"1 print data=1a", "3 print data=2cf"}},
        ParseCase{"QuotedBareAndValue", "[tag a=\"x y\" b=1 c]", kUtf8, {"1 tag 0=c a=x y b=1"}},
        ParseCase{"PositionalsNumberedInOrder", "[t x k=v y \"z\"]", kUtf8, {"1 t 0=x 1=y 2=\"z\" k=v"}},
        ParseCase{"RepeatedKeyReplaces", "[t k=1 k=2]", kUtf8, {"1 t k=2"}},
        ParseCase{"EmptyKeyDropsPair", "[t =1 a = 2]", kUtf8, {"1 t a=2"}},
        ParseCase{"EmptyTagMakesNothing", "[]\n[ ]\n", kUtf8, {}},
        ParseCase{"SemicolonInUnquotedValueRunsToLineEnd", "[t a=1;2]\n b=3]", kUtf8, {"2 t a=1 b=3"}},
        ParseCase{"QuotedValueKeepsSemicolonAndNewline", "[t a=\"1;2\n3\"]", kUtf8, {"2 t a=1;2\n3"}},
        ParseCase{"EscapesInValues", "[t a=x\\]y b=\"q\\\"r\"]", kUtf8, {"1 t a=x]y b=q\"r"}},
        ParseCase{"UnterminatedTagDropped", "1\n[t a=1 b", kUtf8, {"1 print data=1"}},
        ParseCase{"UnterminatedQuoteDropped", "[t a=\"1]\n2\n", kUtf8, {}},
        ParseCase{"CharCommandSplitsText", "「Hello@World\n@", kUtf8,
                  {"1 print data=「Hello", "1 @", "1 print data=World", "2 @"}},
        ParseCase{"TagsAndTextOnOneLineInOrder", "[b]c[d x=1]\n", kUtf8, {"1 b", "1 print data=c", "1 d x=1"}},
        ParseCase{"EscapesInText", "\\[a\\]\\@\\;b\\\\\n", kUtf8, {"1 print data=[a]@;b\\"}},
        ParseCase{"EscapedNewlineContinuesRun", "1b\\\ncd\n", kUtf8, {"2 print data=1b\ncd"}},
        ParseCase{"BackslashLetterAtLineStartIsText", "\\abc\n", kUtf8, {"1 print data=abc"}},
        ParseCase{"LetterAtLineStartIsLineTag", "abc\n  abc\n", kUtf8, {"1 abc", "2 print data=abc"}},
        ParseCase{"DigitAtLineStartIsText", "123\n", kUtf8, {"1 print data=123"}},
        ParseCase{"TabAtLineStartMakesText", "\tabc\n", kUtf8, {"1 print data=abc"}},
        ParseCase{"LeadingSpacesDropped", "   foo  \n", kUtf8, {"1 print data=foo  "}},
        ParseCase{"EscapedSpaceKeptAfterSpaces", "  \\ foo\n\\ bar\n", kUtf8,
                  {"1 print data= foo", "2 print data= bar"}},
        ParseCase{"OnlySpacesMakeNoBlock", "   \n \\ \n", kUtf8, {}},
        ParseCase{"Labels", "*start\n「A\n*end", kUtf8, {"2 print data=「A"}, {{"start", 0}, {"end", 1}}},
        ParseCase{"LaterLabelWins", "*x\n[a]\n*x\n[b]\n", kUtf8, {"2 a", "4 b"}, {{"x", 1}}},
        ParseCase{"LabelValuesIgnored", "*x  title, more\n[a]", kUtf8, {"2 a"}, {{"x", 0}}},
        ParseCase{"CrLfLines", "[a]\r\n\r\n「Text\r\n*l\r\nabc\r\n", kUtf8,
                  {"1 a", "3 print data=「Text", "5 abc"}, {{"l", 2}}},
        ParseCase{"AmpersandLineIsPreprocessor", "&what\n", kUtf8, {}, {},
                  {"(1): 未知のプリプロセッサ &what が見つかりました。無視されます。"}},
        ParseCase{"SjisCharAtLineStartIsText", kSjisA + "abc\n", kSjis, {"1 print data=" + kSjisA + "abc"}},
        ParseCase{"SjisTrailBytesAreNotSyntax",
                  kSjisOpen + kSjisSo + "@" + kSjisClose + "\n[t v=" + kSjisSo + " w=\"" + kSjisSo + "\" " +
                      kSjisClose + "]\n*" + kSjisOpen + "\n",
                  kSjis,
                  {"1 print data=" + kSjisOpen + kSjisSo, "1 @", "1 print data=" + kSjisClose,
                   "2 t 0=" + kSjisClose + " v=" + kSjisSo + " w=" + kSjisSo},
                  {{kSjisOpen, 4}}},
        ParseCase{"SjisTrailSemicolonIsNotComment", std::string("\x81\x3B") + "x\n", kSjis,
                  {std::string("1 print data=\x81\x3B") + "x"}},
        ParseCase{"SjisRuleMisreadsUtf8", "\xE3\x81\x82[a]\n", kSjis, {"1 print data=\xE3\x81\x82[a]"}},
        ParseCase{"Utf8CharactersWhole", "\xE3\x81\x82[a \xE3\x81\x82=\xF0\x9F\x98\x80]\n", kUtf8,
                  {"1 print data=\xE3\x81\x82", "1 a \xE3\x81\x82=\xF0\x9F\x98\x80"}},
        ParseCase{"Utf8LeadSwallowsBracket", "1\xE3[a]\n", kUtf8, {"1 print data=1\xE3[a]"}},
        ParseCase{"TruncatedCharacterAtEnd", "1b\x82", kSjis, {"1 print data=1b\x82"}},
        ParseCase{"EucJpPairsWhole", "\xA4\x5B\xA4\x5D\n", Rule::EucJp, {"1 print data=\xA4\x5B\xA4\x5D"}},
        ParseCase{"TextWithoutNewlineAtEnd", "[a]\n「last", kUtf8, {"1 a", "2 print data=「last"}},
        ParseCase{"LineTagWithoutNewlineAtEnd", "[a]\nlast", kUtf8, {"1 a", "2 last"}},
        ParseCase{"Utf8ByteOrderMarkSkipped", "\xEF\xBB\xBF*top\nabc\n", kUtf8, {"2 abc"}, {{"top", 0}}},
        ParseCase{"ByteOrderMarkIsTextUnderShiftJis", "\xEF\xBB\xBF*top\n", kSjis, {"1 print data=\xEF\xBB\xBF*top"}},
        ParseCase{"EmptyText", "", kUtf8, {}}));

TEST(ScriptSyntax, HostileInputParsesWithoutHarm)
{
    // A tag that never closes over thousands of lines, deep nesting, a
    // comment that never ends, and bytes of every value.
    std::string longTag = "[t";
    for (int i = 0; i < 20000; ++i) longTag += "\n k" + std::to_string(i) + "=v";
    EXPECT_TRUE(ParseScript(longTag).blocks.empty());
    EXPECT_EQ(ParseScript(longTag + "]").raw.at(0).line, 20001);

    std::string nested;
    for (int i = 0; i < 20000; ++i) nested += "[if estimate=1][loop]";
    const Parsed deep = ParseScript(nested);
    EXPECT_EQ(deep.raw.size(), 40000u);
    EXPECT_EQ(deep.errors.size(), 40000u);  // every pairing left open

    EXPECT_TRUE(ParseScript("/* never closed\n[a]\n").blocks.empty());

    std::string bytes;
    for (int repeat = 0; repeat < 4; ++repeat) {
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    }
    for (Rule rule : {Rule::ShiftJis, Rule::EucJp, Rule::Utf8}) {
        for (size_t cut = 0; cut < bytes.size(); cut += 37) ParseScript(std::string_view(bytes).substr(cut), rule);
    }
}

}  // namespace
}  // namespace quorvel::test
