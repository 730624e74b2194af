// The engine's parser rules: if/elseif/else/loop pairing with generated jumps,
// lua bodies, line tags from tag.ini, the preprocessor commands and the
// automatic insertions, and errors in the script's character set.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "script_test_support.h"

namespace quorvel::test {
namespace {

using Rule = CScriptParser::CharRule;

struct RuleCase {
    const char* name;
    std::string text;
    std::vector<std::string> blocks;
    std::vector<std::string> errors = {};
    std::string tagIni = "";  // "" : no tag.ini
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class ParserRules : public testing::TestWithParam<RuleCase> {};

TEST_P(ParserRules, Blocks)
{
    const RuleCase& c = GetParam();
    const Parsed parsed = ParseScript(c.text, Rule::Utf8, c.tagIni.empty() ? nullptr : TagIni(c.tagIni));
    EXPECT_EQ(parsed.blocks, c.blocks);
    EXPECT_EQ(parsed.errors, c.errors);
}

const std::string kTagIni = "[v]\n0=file\n1=text\n[one]\n0=only\n[if]\n0=estimate\n";

INSTANTIATE_TEST_SUITE_P(
    Pairing, ParserRules,
    testing::Values(
        RuleCase{"IfElseifElse",
                 "[if estimate=0]\n1\n[elseif estimate=1]\n2\n[else]\n3\n[/if]\n4\n",
                 {"1 if ^index=3 estimate=0", "2 print data=1", "0 ^goto ^index=7",
                  "3 elseif ^index=6 estimate=1", "4 print data=2", "0 ^goto ^index=7", "6 print data=3",
                  "8 print data=4"}},
        RuleCase{"ElseRightAfterIf", "[if][else]1[/if]2",
                 {"1 if ^index=2", "0 ^goto ^index=3", "1 print data=1", "1 print data=2"}},
        RuleCase{"IfWithoutElseEndsAtSlashIf", "[if]1[/if]", {"1 if ^index=2", "1 print data=1"}},
        RuleCase{"Loop", "[loop estimate=1]1[/loop]2",
                 {"1 loop ^index=3 estimate=1", "1 print data=1", "0 ^goto ^index=0", "1 print data=2"}},
        RuleCase{"NestedIfLoopIf",
                 "[if]\n[loop]\n[if]\n1\n[/if]\n[/loop]\n[else]\n2\n[/if]\n",
                 {"1 if ^index=6", "2 loop ^index=5", "3 if ^index=4", "4 print data=1", "0 ^goto ^index=1",
                  "0 ^goto ^index=7", "8 print data=2"}},
        RuleCase{"SlashLoopWithoutLoop", "[/loop]1[if]2[/if]",
                 {"1 print data=1", "1 if ^index=3", "1 print data=2"},
                 {"(1): /loop に対応する loop が見つかりません。"}},
        RuleCase{"StrayBranches", "[elseif][else][/if]", {},
                 {"(1): elseif に対応する if が見つかりません。", "(1): else に対応する if が見つかりません。",
                  "(1): /if に対応する if が見つかりません。"}},
        RuleCase{"BranchesAfterElse", "[if][else][elseif]\n[else][/if]",
                 {"1 if ^index=2", "0 ^goto ^index=2"},
                 {"(1): else の次に elseif がきています。", "(2): else の次に else がきています。"}},
        RuleCase{"ScriptCannotWriteTheGeneratedJump", "[\vgoto \vindex=0]\n[\vgoto]\n1", {"3 print data=1"},
                 {"(1): タグ名に使えない文字があります。無視されます。",
                  "(2): タグ名に使えない文字があります。無視されます。"}},
        RuleCase{"OpenPairsClosedAtEnd", "[if]\n[elseif]\n[loop]\n1",
                 {"1 if ^index=2", "0 ^goto ^index=5", "2 elseif ^index=5", "3 loop ^index=5", "4 print data=1"},
                 {"(1): if に対応する /if が見つかりません。", "(3): loop に対応する /loop が見つかりません。"}}));

INSTANTIATE_TEST_SUITE_P(
    Lua, ParserRules,
    testing::Values(
        RuleCase{"BodyTakenRaw", "[lua]\nx = \"[a]\" -- ; @\n[/lua]\n1",
                 {"3 lua script=\nx = \"[a]\" -- ; @\n", "4 print data=1"}},
        RuleCase{"UnclosedBodyRunsToEnd", "[lua]\n[a]\n", {"3 lua"}},
        RuleCase{"AsLineTag", "lua\nreturn 1\n[/lua]\n1", {"3 lua script=\nreturn 1\n", "4 print data=1"}}));

INSTANTIATE_TEST_SUITE_P(
    LineTags, ParserRules,
    testing::Values(
        RuleCase{"ValuesNamedByTagIni", "v a , b\nv\n", {"1 v file=a  text= b", "2 v"}, {}, kTagIni},
        RuleCase{"ValuesAreRaw", "v a;b//c,\\,d\n", {"1 v file=a;b//c text=,d"}, {}, kTagIni},
        RuleCase{"NoTagIni", "v a,b\nv\n", {"2 v"},
                 {"(1): スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。"}},
        RuleCase{"MissingKey", "one a,b\nv x\n", {"2 v file=x"},
                 {"(1): スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、"
                  "不足しているため、無視されます。"},
                 kTagIni},
        RuleCase{"LineTagCanBeIf", "if 1\n2\n[/if]\n", {"1 if ^index=2 estimate=1", "2 print data=2"}, {}, kTagIni},
        RuleCase{"PrefixSwitchesLettersOff", "[&linetag allow=1 prefix=#]\n#v a,b\nabc\n*l\n",
                 {"2 v file=a text=b", "3 print data=abc"}, {}, kTagIni},
        RuleCase{"AllowWithoutPrefixBringsLettersBack", "[&linetag allow=1 prefix=#]\n[&linetag allow=1]\n#v a\nv b\n",
                 {"3 print data=#v a", "4 v file=b"}, {}, kTagIni},
        RuleCase{"AllowZeroTurnsLineTagsOff", "[&linetag allow=0]\nv a\n", {"2 print data=v a"}, {}, kTagIni}));

INSTANTIATE_TEST_SUITE_P(
    Preprocessor, ParserRules,
    testing::Values(
        RuleCase{"ScpSupportByCharacter",
                 "[&scpsupport mode=add char=」 command=p]\n「あ」\n「い\n",
                 {"2 print data=「あ」", "2 p", "3 print data=「い"}},
        RuleCase{"ScpSupportAtSignAndAnyCharacter",
                 "[&scpsupport mode=addsp command=\"@more\"][&scpsupport mode=add command=\"r x=1\"]\n「あ\n",
                 {"2 print data=「あ", "2 @", "2 r x=1"}},
        RuleCase{"ScpSupportCharacterEntryBeforeAny",
                 "[&scpsupport mode=add command=any][&scpsupport mode=add char=」 command=p]"
                 "[&scpsupport mode=add char=」 command=q]\n「あ」\n「い\n",
                 {"2 print data=「あ」", "2 p", "2 q", "3 print data=「い", "3 any"}},
        RuleCase{"ScpSupportInit", "[&scpsupport mode=add command=p][&scpsupport]\n「あ\n", {"2 print data=「あ"}},
        RuleCase{"ScpSupportBadMode", "[&scpsupport mode=del][&scpsupport command=p]", {},
                 {"(1): &scpsupport modeパラメータが不正です。", "(1): &scpsupport modeパラメータが不正です。"}},
        RuleCase{"AutoInsertTargets",
                 "[&autoinsert target=linehead command=\"[h]\"][&autoinsert target=lineend command=\"[e]\"]"
                 "[&autoinsert target=blankline command=\"[b]\"]\n「あ\n\n[t]\n",
                 {"2 h", "2 print data=「あ", "2 e", "3 b", "4 t"}},
        RuleCase{"BlankLinesOfCrLfFiles", "[&autoinsert target=blankline command=\"[b]\"]\r\n\r\n「\r\n\t\r\n",
                 {"2 b", "3 print data=「"}},
        RuleCase{"LineEndTableThenLineEndText",
                 "[&scpsupport mode=add command=p][&autoinsert target=lineend command=\"[e]\"]\n「あ\n",
                 {"2 print data=「あ", "2 p", "2 e"}},
        RuleCase{"SecondAutoInsertReplacesFirst",
                 "[&autoinsert target=lineend command=\"[e]\"][&autoinsert target=lineend command=\"[f]\"]\n「\n"
                 "[&autoinsert target=lineend][&autoinsert target=other command=\"[g]\"]\n「\n",
                 {"2 print data=「", "2 f", "4 print data=「"}},
        RuleCase{"InsertedTextInsertsNothing",
                 "[&autoinsert target=lineend command=\"「x\n\"][&autoinsert target=linehead command=\"[h]\"]\n「あ\n",
                 {"3 h", "3 print data=「あ", "3 print data=「x"}},
        RuleCase{"UnknownPreprocessor", "[&nothing a=1]", {},
                 {"(1): 未知のプリプロセッサ &nothing が見つかりました。無視されます。"}}));

TEST(ParserRules, ErrorsInShiftJisScripts)
{
    // A Shift_JIS script gets the messages in Shift_JIS, around its own bytes.
    const std::string name = "&\x83\x5C";  // & followed by ソ
    const Parsed parsed = ParseScript("[" + name + "]", Rule::ShiftJis);
    ASSERT_EQ(parsed.errors.size(), 1u);
    const std::string expected = "(1): " + platform::Utf8ToShiftJis("未知のプリプロセッサ ") + name +
                                 platform::Utf8ToShiftJis(" が見つかりました。無視されます。");
    EXPECT_EQ(parsed.errors[0], expected);
    EXPECT_EQ(platform::ShiftJisToUtf8(parsed.errors[0]), "(1): 未知のプリプロセッサ &ソ が見つかりました。無視されます。");
}

TEST(ParserRules, TagIniReadWithShiftJisRules)
{
    // A section name whose trail byte is ']' and a parameter name ending in ソ.
    const std::string tag = "\x83\x5D";
    const Parsed parsed = ParseScript("&linetag\n[&linetag allow=1 prefix=#]\n#" + tag + " x\n", Rule::ShiftJis,
                                      TagIni("[" + tag + "]\n0=p\x83\x5C\n"));
    EXPECT_EQ(parsed.blocks, std::vector<std::string>({"3 " + tag + " p\x83\x5C=x"}));
}

}  // namespace
}  // namespace quorvel::test
