// The compiled form: its byte layout, round trips that load exactly as the
// source does, and damaged files that fail without reading or allocating
// past the data.
#include <gtest/gtest.h>

#include "script/compiled_script.h"
#include "script_test_support.h"

namespace quorvel::test {
namespace {

using Rule = CScriptParser::CharRule;

// Encodes v little-endian, low byte first, so 3 becomes 03 00 00 00.
std::string U32(uint32_t v)
{
    return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}
// A text is its byte count, the bytes, then a NUL that the count leaves out: "top" is 03 00 00 00
// 't' 'o' 'p' 00.
std::string Str(std::string_view s) { return U32(static_cast<uint32_t>(s.size())) + std::string(s) + '\0'; }

TEST(CompiledScript, Layout)
{
    const Parsed parsed = ParseScript("*top\n[w k=v]\n*end\n");
    ScriptLabels labels(parsed.labels.begin(), parsed.labels.end());
    // After the five-byte header comes the record count, 3, and each record starts with its type.
    // Type 1 is a label carrying only its name. Type 0 is a block carrying its name, a number (2
    // here), the parameter count and key-value texts.
    const std::string expected = std::string("QSB\x01\x00", 5) + U32(3) +          //
                                 U32(1) + Str("top") +                              //
                                 U32(0) + Str("w") + U32(2) + U32(1) + Str("k") + Str("v") +  //
                                 U32(1) + Str("end");
    EXPECT_EQ(CCompiledScript::Write(parsed.raw, labels), expected);
}

TEST(CompiledScript, ReaderRules)
{
    // The fourth byte is not looked at; a repeated key keeps its first value;
    // records of unknown types are passed over; a text ends at its first zero.
    const std::string bytes = std::string("QSB\x7F\x00", 5) + U32(4) +           //
                              U32(7) + Str("ignored") +                           //
                              U32(0) + Str("a") + U32(9) + U32(3) + Str("k") + Str("1") + Str("k") + Str("2") +
                              U32(4) + std::string("x\0y\0", 5) + Str("v") +      //
                              U32(1) + Str("l") +                                 //
                              U32(1) + Str("l2");
    std::vector<CScriptBlock> blocks;
    ScriptLabels labels;
    // Read returns false on success. Record type 7 is passed over. The block's key "k" appears
    // twice and keeps 1. The third key has length 4 with bytes x, NUL, y, so it reads as "x".
    // Labels carry no index in the file; both follow the single block and get 1.
    ASSERT_FALSE(CCompiledScript::Read(bytes, blocks, labels));
    EXPECT_EQ(Describe(blocks), std::vector<std::string>({"9 a k=1 x=v"}));
    EXPECT_EQ(labels, (ScriptLabels{{"l", 1}, {"l2", 1}}));
}

class CompiledRoundTrip : public testing::TestWithParam<std::pair<const char*, Rule>> {};

TEST_P(CompiledRoundTrip, LoadsAsTheSource)
{
    const auto& [text, rule] = GetParam();
    const Parsed parsed = ParseScript(text, rule);
    ScriptLabels labels(parsed.labels.begin(), parsed.labels.end());
    const std::string compiled = CCompiledScript::Write(parsed.raw, labels);
    // IsCompiled must accept what Write produced, or the round trip stops here.
    ASSERT_TRUE(CCompiledScript::IsCompiled(compiled));

    std::vector<CScriptBlock> blocks;
    ScriptLabels readLabels;
    ASSERT_FALSE(CCompiledScript::Read(compiled, blocks, readLabels));
    EXPECT_EQ(Describe(blocks), parsed.blocks);
    EXPECT_EQ(readLabels, labels);
}

// Cases cover an empty script, a lone label, a repeated label *a and nested if and loop. They also
// cover lua blocks with brackets in their text and one left open. The last case has Shift_JIS
// pairs whose trail bytes 0x5C, 0x5B and 0x5D equal ASCII backslash and brackets.
INSTANTIATE_TEST_SUITE_P(
    Scripts, CompiledRoundTrip,
    testing::Values(std::make_pair("", Rule::Utf8), std::make_pair("*only\n", Rule::Utf8),
                    std::make_pair("*a\n*b\n[t x y=\"1 2\"]\n「text@more\n*a\n*c\n", Rule::Utf8),
                    std::make_pair("[if estimate=0]1[elseif]2[else]3[/if][loop]4[/loop]", Rule::Utf8),
                    std::make_pair("[lua]\nx = '[a]'\n[/lua]\n[lua]\n", Rule::Utf8),
                    std::make_pair("\x83\x5C\x83\x5B[t v=\x83\x5D]\n*\x83\x5C\n\n", Rule::ShiftJis)));

TEST(CompiledScript, DamagedFilesFailCleanly)
{
    const Parsed parsed = ParseScript("*a\n[t k=v w=\"x y\"]\n「text\n*b\n");
    ScriptLabels labels(parsed.labels.begin(), parsed.labels.end());
    const std::string good = CCompiledScript::Write(parsed.raw, labels);

    // Both outputs start with one entry, so any partial write by a failed Read would change their
    // sizes.
    std::vector<CScriptBlock> blocks{CScriptBlock("kept")};
    ScriptLabels kept{{"kept", 0}};
    auto failsUntouched = [&](const std::string& bytes) {
        std::string error;
        // Read returns true on failure and must fill in the error text.
        const bool failed = CCompiledScript::Read(bytes, blocks, kept, &error);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(blocks.size(), 1u);
        EXPECT_EQ(kept.size(), 1u);
        return failed;
    };

    // Every cut of a good file runs out of data somewhere.
    for (size_t cut = 0; cut < good.size(); ++cut) EXPECT_TRUE(failsUntouched(good.substr(0, cut))) << cut;

    const std::string header = std::string("QSB\x01\x00", 5);
    EXPECT_TRUE(failsUntouched(header + U32(0xFFFFFFFF)));                               // count beyond the data
    EXPECT_TRUE(failsUntouched(header + U32(1) + U32(0) + U32(0xFFFFFFFF) + "abc"));      // name length
    EXPECT_TRUE(failsUntouched(header + U32(1) + U32(0) + U32(0xFFFFFFFE) + "abc"));      // length + 1 wraps
    EXPECT_TRUE(failsUntouched(header + U32(1) + U32(0) + Str("n") + U32(1) + U32(0x7FFFFFFF)));  // parameter count
    EXPECT_TRUE(failsUntouched(std::string("QSB\x01\x01", 5) + U32(0)));                  // not the magic
}

}  // namespace
}  // namespace quorvel::test
