// The expression evaluator: a table of expressions and their values, then what
// evaluation may and may not do to the store.
#include <gtest/gtest.h>

#include <string>

#include "vars/quorvel_variables.h"

namespace quorvel {
namespace {

// A store as the engine sets one up, holding a few variables the table uses.
void Prepare(CQuorvelVariables& store, ScriptCharset charset = ScriptCharset::ShiftJis)
{
    store.registerQuoteChar('\'');
    store.setCharset(charset);
    store.setString("x", "01");
    store.setInt("i", 3);
    store.setString("a.3", "three");
    store.setString("s", "abc");
    store.setInt("x1y", 7);
    store.setInt("f.count", 3);
    store.setInt("g.flag", 1);
    store.setString("neg", "-5");
    store.setString("\x83\x7c", "1");  // a Shift_JIS name whose trail byte is "|"
}

struct Case {
    const char* expression;
    const char* value;
};

void Check(const Case* begin, const Case* end, ScriptCharset charset)
{
    for (const Case* c = begin; c != end; ++c) {
        CQuorvelVariables store;
        Prepare(store, charset);
        EXPECT_EQ(store.evaluate(c->expression), c->value) << "expression: " << c->expression;
    }
}

TEST(Compute, Table)
{
    const Case cases[] = {
        // precedence, left to right within a pass
        {"1+2*3", "7"}, {"(1+2)*3", "9"}, {"8/2/2", "2"}, {"8-2-2", "4"}, {"2*3%4", "2"},
        {"1+2==3", "1"}, {"1<2==1", "1"}, {"1==1&&0", "0"}, {"0&&0||1", "1"}, {"1||0&&0", "1"},
        {"2>=2&&1<0||1", "1"}, {" 1 +\t2\r\n* 3 ", "7"},
        // integer arithmetic
        {"7/2", "3"}, {"-7/2", "-3"}, {"7/-2", "-3"}, {"-7%3", "-1"}, {"7%-3", "1"},
        {"5/0", ""}, {"5%0", ""}, {"0/5", "0"},
        {"2147483647+1", "-2147483648"}, {"-2147483647-2", "2147483647"}, {"65536*65536", "0"},
        {"(-2147483647-1)/-1", "-2147483648"}, {"(-2147483647-1)%-1", "0"},
        // comparisons and logic give 1 or 0
        {"1<2", "1"}, {"2<1", "0"}, {"2>1", "1"}, {"1<=1", "1"}, {"2<=1", "0"}, {"1>=2", "0"},
        {"1==1", "1"}, {"1!=1", "0"}, {"0&&1", "0"}, {"0||0", "0"}, {"2&&3", "1"}, {"-1||0", "1"},
        // signs belong to number literals only
        {"3*-2", "-6"}, {"3--2", "5"}, {"+5", "5"}, {"-5", "-5"}, {"- 5", "-5"}, {"1 + - 2", "-1"},
        {"1++2", "3"}, {"(-3)", "-3"}, {"-(2)", ""}, {"-x", ""}, {"*5", ""}, {"1*/2", ""},
        {"--5", ""}, {"1+-i", ""}, {"1+", ""}, {"*", ""},
        // number literals
        {"0x1F", "31"}, {"0XfF", "255"}, {"0x", "0"}, {"010", "10"}, {"99999999999", "2147483647"},
        {"0xFFFFFFFF", "2147483647"}, {"-2147483648", "-2147483647"}, {"1a", ""}, {"0x1g", ""},
        // strings: + concatenates unless both sides are numeric
        {"'1'+'2'", "3"}, {"'a'+1", "a1"}, {"'1'+'a'", "1a"}, {"'a'+-1", "a-1"}, {"s+s", "abcabc"},
        {"''+1", "1"}, {"'0x'+1", "1"}, {"neg+1", "-4"}, {"'It\\'s'", "It's"}, {"'a\\\\b'", "a\\b"},
        {"'abc'=='abc'", "1"}, {"'abc'!='abd'", "1"}, {"'ab'=='abc'", "0"}, {"''==''", "1"},
        {"'abc'<'abd'", "0"}, {"'10'>'9'", "1"}, {"'05'==5", "0"}, {"'3'==i", "1"}, {"i==3", "1"},
        {"'abc", ""}, {"1+'abc", ""}, {"'a''b'", ""},
        // a string variable compares as text, but counts as a number elsewhere
        {"x==1", "0"}, {"x=='01'", "1"}, {"x<2", "1"}, {"x+0", "1"}, {"x", "01"},
        // names, and names built from parentheses
        {"f.count>=3&&g.flag==1", "1"}, {"a.(i)", "three"}, {"x(1)y", "7"}, {"a.(i+1)", "0"},
        {"a.(i", "three"}, {"a.(1 2)", ""}, {"a.(", ""}, {"a.()", ""}, {"x=1", "0"}, {"a+=1", "0"},
        {"a&b", "0"}, {"!i", "0"}, {"i!", "0"}, {"i==3==1", "1"}, {"ab'c'", ""}, {"ab 'c'", ""},
        {"\x83\x7c||0", "1"},
        // two values or two names in a row
        {"1 2", ""}, {"a b", ""}, {"i (1)", ""}, {"(1)(2)", ""}, {"(1)i", ""},
        // parentheses
        {"(1+2", "3"}, {"1+2)+5", "3"}, {"((((7))))", "7"}, {"(((1+2)*(3+4)))", "21"},
        {"", ""}, {"   ", ""}, {"()", ""}, {"(", ""}, {")", ""}, {"1)", "1"}, {"(()", ""},
    };
    Check(std::begin(cases), std::end(cases), ScriptCharset::ShiftJis);
}

TEST(Compute, LiteralsCarryWholeCharactersOfTheScriptCharset)
{
    // ソ is 0x83 0x5C in Shift_JIS: its trail byte is a backslash.
    const Case sjis[] = {
        {"'\x83\x5c'", "\x83\x5c"},
        {"'\x83\x5c'+'\x83\x5c'", "\x83\x5c\x83\x5c"},
        {"'\x81''", "\x81'"},      // a lead byte takes the quote as its trail byte
        {"'\xc3'", "\xc3"},        // a half-width kana stands alone
        {"'\x83", ""},             // the text ends inside the character
    };
    Check(std::begin(sjis), std::end(sjis), ScriptCharset::ShiftJis);

    const Case utf8[] = {
        {"'\xe3\x81\x82'", "\xe3\x81\x82"},
        {"'\xe3\x81\x82'+1", "\xe3\x81\x82" "1"},
        {"'\x83\x5c'", ""},        // a stray trail byte, then a backslash escaping the quote
        {"'\xc3''", "\xc3'"},
        {"'\xf0\x9f\x98\x80'", "\xf0\x9f\x98\x80"},
        {"'\xff'", ""},            // eight leading ones: the character runs past the text
    };
    Check(std::begin(utf8), std::end(utf8), ScriptCharset::Utf8);

    const Case euc[] = {
        {"'\xa4\x5c'", "\xa4\x5c"},
        {"'\x8e\x27'", "\x8e\x27"},
        {"'\x83\x5c'", ""},
    };
    Check(std::begin(euc), std::end(euc), ScriptCharset::EucJp);
}

TEST(Compute, QuoteCharactersAreTheRegisteredOnes)
{
    CQuorvelVariables store;
    EXPECT_EQ(store.evaluate("'a'"), "0") << "before the engine registers one, an apostrophe is part of a name";
    EXPECT_NE(store.find("'a'"), nullptr);
    store.registerQuoteChar('\'');
    store.registerQuoteChar('"');
    EXPECT_EQ(store.evaluate("\"a\"+'b'"), "ab");
}

TEST(Compute, ReferencedNamesAreCreatedAsZero)
{
    CQuorvelVariables store;
    Prepare(store);
    EXPECT_EQ(store.evaluate("y"), "0");
    const CVariant* y = store.find("y");
    ASSERT_NE(y, nullptr);
    EXPECT_FALSE(y->isString());

    // Names read before a failure stay created; those after it are never read.
    EXPECT_EQ(store.evaluate("before+ 1 2 +after"), "");
    EXPECT_NE(store.find("before"), nullptr);
    EXPECT_EQ(store.find("after"), nullptr);
    EXPECT_EQ(store.evaluate("1)+ignored"), "1");
    EXPECT_EQ(store.find("ignored"), nullptr);
    EXPECT_EQ(store.evaluate("b.(k)"), "0");
    EXPECT_NE(store.find("k"), nullptr);
    EXPECT_NE(store.find("b.0"), nullptr);
}

TEST(Compute, EvaluationChangesNoValue)
{
    CQuorvelVariables store;
    Prepare(store);
    EXPECT_EQ(store.evaluate("x+i*2==7||s+1"), "1");
    EXPECT_EQ(store.evaluate("i+1"), "4");
    EXPECT_EQ(store.evaluate("i"), "3");
    EXPECT_EQ(store.getString("x"), "01");
    EXPECT_TRUE(store.find("x")->isString());
    EXPECT_FALSE(store.find("i")->isString());
    EXPECT_EQ(store.getString("s"), "abc");
}

TEST(Compute, ParametersEvaluateOncePerDollar)
{
    CQuorvelVariables store;
    Prepare(store);
    store.setString("p", "q");
    store.setInt("q", 3);
    store.setString("sum", "1+2");
    const Case cases[] = {
        {"plain", "plain"}, {"$p", "q"}, {"$$p", "3"}, {"$f.count", "3"}, {"$sum", "1+2"},
        {"$$sum", "3"}, {"$'1+2'", "1+2"}, {"$$'1+2'", "3"}, {"$", ""}, {"$i*2", "6"}, {"a$b", "a$b"},
    };
    for (const auto& c : cases) EXPECT_EQ(store.evaluateParameter(c.expression), c.value) << c.expression;
}

// The form check used by tools: a division by a variable that happens to be 0
// is still an expression, a dangling operator is not (the evaluator closes
// parentheses left open, so they are no mistake to it).
TEST(Compute, FormCheckIgnoresValuesButNotMistakes)
{
    const struct {
        const char* text;
        bool wellFormed;
    } cases[] = {
        {"1+2", true}, {"a/b", true}, {"10%n", true}, {"x==1 && (y<2 || z)", true}, {"'text'+a", true},
        {"", true}, {"  ", true}, {"1+", false}, {"*3", false}, {"a==", false},
        {"'open", false},
    };
    for (const auto& c : cases) {
        CQuorvelVariables store;
        store.registerQuoteChar('\'');
        EXPECT_EQ(store.isWellFormed(c.text), c.wellFormed) << c.text;
    }
    // The check leaves evaluation as it was: a real division by zero fails.
    CQuorvelVariables store;
    store.isWellFormed("1/0");
    EXPECT_EQ(store.evaluate("1/0"), "");
    bool failed = false;
    store.evaluateParameter("$1/0", &failed);
    EXPECT_TRUE(failed);
}

TEST(Compute, DeepNestingNeedsNoStack)
{
    CQuorvelVariables store;
    Prepare(store);
    const size_t depth = 200000;
    EXPECT_EQ(store.evaluate(std::string(depth, '(') + "1+2" + std::string(depth, ')')), "3");
    EXPECT_EQ(store.evaluate(std::string(depth, '(')), "");
    std::string name = "a.";
    for (size_t k = 0; k < depth; ++k) name += "(";
    EXPECT_EQ(store.evaluate(name + "i"), "three");
    // The store still works afterwards, with its scratch trimmed.
    EXPECT_EQ(store.evaluate("1+2*3"), "7");
}

TEST(Compute, LongConcatenationsGrowOneString)
{
    CQuorvelVariables store;
    Prepare(store);
    std::string expression = "'x'";
    for (int k = 0; k < 20000; ++k) expression += "+s";
    const std::string value = store.evaluate(expression);
    EXPECT_EQ(value.size(), 1u + 3u * 20000u);
    EXPECT_EQ(value.substr(0, 7), "xabcabc");
}

}  // namespace
}  // namespace quorvel
