// CVariant: both conversions, what counts as numeric, and the cached forms.
#include <gtest/gtest.h>

#include <string>

#include "vars/variant.h"

namespace quorvel {
namespace {

// A default-built variant is the integer 0 rather than text, yet reading its string still gives
// "0".
TEST(Variant, FreshValueIsIntegerZero)
{
    CVariant v;
    EXPECT_FALSE(v.isString());
    EXPECT_EQ(v.getInt(), 0);
    EXPECT_EQ(v.getString(), "0");
}

TEST(Variant, IntegersWriteSignedDecimal)
{
    const struct {
        int32_t value;
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {-7, "-7"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
    // INT32_MIN is the one value whose magnitude has no positive int32, so its text has to come
    // out whole.
    for (const auto& c : cases) {
        CVariant v(c.value);
        EXPECT_EQ(v.getString(), c.text);
        EXPECT_FALSE(v.isString()) << "reading the text keeps the integer authoritative";
    }
}

// Hex is read only when the text itself begins with 0x or 0X. After whitespace or a sign, reading
// is decimal and stops at the x, so " 0x10" and "-0x10" give 0, and "010" is ten. Magnitudes past
// 32 bits give -1 whatever the sign, while "-4294967295" wraps to 1.
TEST(Variant, StringsReadByTheStrtoulRule)
{
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"0x1F", 31},         {"0X1f", 31},        {"1F", 1},           {"abc", 0},
        {"-7", -7},           {"4294967295", -1},  {"4294967296", -1},  {"99999999999", -1},
        {"-4294967295", 1},   {"-4294967296", -1}, {"", 0},             {"  12", 12},
        {"\t\n+12", 12},      {"-", 0},            {"0x", 0},           {"0xg", 0},
        {"-0x10", 0},         {" 0x10", 0},        {"010", 10},         {"12abc", 12},
        {"2147483648", INT32_MIN}, {"0x-5", 0},    {"0x0x5", 0},        {"1.5", 1},
    };
    for (const auto& c : cases) {
        CVariant v{std::string(c.text)};
        EXPECT_EQ(v.getInt(), c.value) << '"' << c.text << '"';
        EXPECT_TRUE(v.isString());
        EXPECT_EQ(v.getString(), c.text) << "the text stays as stored";
    }
}

// A '-' or a 0x prefix with no digits after it still counts, while '+', spaces, a dot or "-0x"
// fail.
TEST(Variant, IsNumeric)
{
    const struct {
        const char* text;
        bool numeric;
    } cases[] = {
        {"", false},   {"0", true},    {"05", true},    {"-7", true},   {"-", true},    {"0x", true},
        {"0x1F", true}, {"0Xab", true}, {"0x1G", false}, {"-0x10", false}, {"+5", false}, {"1.5", false},
        {" 5", false}, {"5 ", false},  {"--5", false},  {"abc", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CVariant{std::string(c.text)}.isNumeric(), c.numeric) << '"' << c.text << '"';
    EXPECT_TRUE(CVariant(-3).isNumeric());
}

// Text must be numeric as well as read right: "abc" and "" both read as 0 and still fail.
TEST(Variant, EqualsIntNeedsANumericText)
{
    EXPECT_TRUE(CVariant{std::string("05")}.equalsInt(5));
    EXPECT_TRUE(CVariant{std::string("0x")}.equalsInt(0));
    EXPECT_FALSE(CVariant{std::string("abc")}.equalsInt(0)) << "converts to 0 but is not numeric";
    EXPECT_FALSE(CVariant{std::string("")}.equalsInt(0));
    EXPECT_TRUE(CVariant(5).equalsInt(5));
    EXPECT_FALSE(CVariant(5).equalsInt(6));
}

// Each setter replaces the stored form, so the 12 read earlier is not returned after setString.
// append works on the text "4" and turns the value into a string.
TEST(Variant, SettingDropsTheCachedForm)
{
    CVariant v{std::string("12")};
    EXPECT_EQ(v.getInt(), 12);
    v.setString("0x10");
    EXPECT_EQ(v.getInt(), 16);
    v.setInt(-3);
    EXPECT_FALSE(v.isString());
    EXPECT_EQ(v.getString(), "-3");
    v.setInt(4);
    EXPECT_EQ(v.getString(), "4");
    v.append("2");
    EXPECT_TRUE(v.isString());
    EXPECT_EQ(v.getString(), "42");
    EXPECT_EQ(v.getInt(), 42);
}

// The NUL does not cut the text short, and 'a' is no digit, so the text reads as 0.
TEST(Variant, StringsKeepEveryByte)
{
    const std::string bytes("a\0b\x82\xa0", 5);
    CVariant v(bytes);
    EXPECT_EQ(v.getString(), bytes);
    EXPECT_EQ(v.getInt(), 0);
}

}  // namespace
}  // namespace quorvel
