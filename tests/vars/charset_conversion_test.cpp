// Conversions between Shift_JIS, EUC-JP, JIS, UTF-8 and UTF-16: the byte
// cases scripts rely on, the replacement and dropping rules, and a round trip
// of every code page 932 character.
#include "vars/charset_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::charset {
namespace {

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

const std::string kA = Bytes({0x82, 0xA0});  // あ in Shift_JIS

TEST(CharsetConversion, ShiftJisToUtf8ByteCases)
{
    struct Case {
        std::string in, expected;
    } cases[] = {
        {kA, "\xE3\x81\x82"},
        {"a" + kA + "\x82", "a\xE3\x81\x82?"},                        // a lone lead byte at the end
        {Bytes({0x82, 0x20, 0x41}), "? A"},                            // lead without a trail byte
        {Bytes({0xB1}), "\xEF\xBD\xB1"},                               // half-width ｱ
        {Bytes({0x80, 0xA0, 0xFD}), "\xC2\x80\xC2\xA0\xC3\xBD"},       // stray bytes keep their value
        {Bytes({0x85, 0x40}), "?"},                                    // a valid pair with no character
        {Bytes({0x87, 0x40}), "\xE2\x91\xA0"},                         // ① from the NEC row
        {Bytes({0x81, 0x5F}), "\xEF\xBC\xBC"},                         // full-width backslash
    };
    for (const Case& c : cases) EXPECT_EQ(ShiftJisToUtf8(c.in), c.expected) << c.in;
}

TEST(CharsetConversion, Utf8ToShiftJisReplacesOrDrops)
{
    struct Case {
        std::string in, expected;
    } cases[] = {
        {"\xE3\x81\x82", kA},
        {"x\xC3\xA9y", "x?y"},                // é is not in code page 932
        {"x\xEE\x80\x80y", "xy"},             // private use disappears
        {Bytes({0x80, 0x41}), "?A"},          // a continuation byte first
        {"\xF0\x9F\x98\x80", "?"},            // one "?" for a character above U+FFFF
        {"\xE3\x81", "??"},                   // cut off: one "?" per byte left
        {"\xEF\xBD\xB1", Bytes({0xB1})},      // half-width katakana back to one byte
        {"\xE2\x85\xB0", Bytes({0xFA, 0x40})},  // ⅰ as the published mapping writes it
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToShiftJis(c.in), c.expected) << c.in;
}

TEST(CharsetConversion, Utf8ToUtf16IsLenient)
{
    EXPECT_EQ(Utf8ToUtf16("A\xC3\xA9"), u"A\u00E9");
    // The second byte's top bits are ignored: C3 29 reads as U+00E9.
    EXPECT_EQ(Utf8ToUtf16("\xC3\x29"), u"\u00E9");
    EXPECT_EQ(Utf8ToUtf16("\xFE\xFF" "A"), u"??A");
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(Utf8ToUtf16("\xF4\x90\x80\x80"), u"?");  // above U+10FFFF
    EXPECT_EQ(Utf8ToUtf16("\xF8\x80\x80\x81\x81"), std::u16string(1, char16_t{0x41}));  // five bytes, small value
    EXPECT_EQ(Utf8ToUtf16("\xFC\x80\x80\x80\x80"), u"?????");  // six-byte lead, five bytes left
}

TEST(CharsetConversion, Utf16ToUtf8Surrogates)
{
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    const char16_t trailingHigh[] = {u'a', 0xD83D};
    EXPECT_EQ(Utf16ToUtf8(std::u16string_view(trailingHigh, 2)), "a?");
    const char16_t loneHigh[] = {0xD83D, u'a'};
    EXPECT_EQ(Utf16ToUtf8(std::u16string_view(loneHigh, 2)), "\xED\xA0\xBD" "a");
    const char16_t loneLow[] = {0xDE00};
    EXPECT_EQ(Utf16ToUtf8(std::u16string_view(loneLow, 1)), "\xED\xB8\x80");
}

TEST(CharsetConversion, JisEscapesChangeOnlyWithTheMode)
{
    EXPECT_EQ(ShiftJisToJis("a" + kA + "a"), "a\x1B$B\x24\x22\x1B(Ba");
    // Ends in ASCII mode; katakana are the byte minus 0x80.
    EXPECT_EQ(ShiftJisToJis(kA + kA + Bytes({0xB1, 0xB2})), "\x1B$B\x24\x22\x24\x22\x1B(I\x31\x32\x1B(B");
    EXPECT_EQ(ShiftJisToJis("abc"), "abc");
    EXPECT_EQ(JisToShiftJis("a\x1B$B\x24\x22\x1B(I\x31\x1B(Ba"), "a" + kA + Bytes({0xB1}) + "a");
    EXPECT_EQ(JisToShiftJis("\x1B$@\x24\x22\x1B(J!"), kA + "!");
    EXPECT_EQ(JisToShiftJis("\x1B$B\x24"), "?");    // half a character
    EXPECT_EQ(JisToShiftJis("\x1B%Gx"), "?%Gx");    // an escape we do not know
    EXPECT_EQ(Convert("a\x1B$B\x24\x22\x1B(B", Encoding::Jis, Encoding::Utf8), "a\xE3\x81\x82");
    EXPECT_EQ(Convert("a\xE3\x81\x82", Encoding::Utf8, Encoding::Jis), "a\x1B$B\x24\x22\x1B(B");
}

TEST(CharsetConversion, DirectConversionsByRowAndCell)
{
    // 亜 (row 16 cell 1), 腕 (row 47 cell 51), 熙 (row 84 cell 6), ｱ.
    const std::string sjis = Bytes({0x88, 0x9F, 0x98, 0x72, 0xEA, 0xA4, 0xB1});
    const std::string euc = Bytes({0xB0, 0xA1, 0xCF, 0xD3, 0xF4, 0xA6, 0x8E, 0xB1});
    EXPECT_EQ(ShiftJisToEucJp(sjis), euc);
    EXPECT_EQ(EucJpToShiftJis(euc), sjis);
    EXPECT_EQ(Convert(euc, Encoding::EucJp, Encoding::Utf8), ShiftJisToUtf8(sjis));
    EXPECT_EQ(Convert(ShiftJisToUtf8(sjis), Encoding::Utf8, Encoding::EucJp), euc);
    // The IBM rows go through the table to their NEC twins: ⅰ is 0xEEEF in the NEC rows (row 92).
    EXPECT_EQ(ShiftJisToEucJp(Bytes({0xFA, 0x40})), Bytes({0xFC, 0xF1}));
    EXPECT_EQ(ShiftJisToEucJp(Bytes({0xFC, 0xFC})), "?");    // a pair with no entry
    EXPECT_EQ(ShiftJisToEucJp(Bytes({0xF0, 0x40})), "?");    // user-defined rows lie past row 94
    EXPECT_EQ(ShiftJisToEucJp(Bytes({0x82, 0x20})), "? ");   // no trail byte
    EXPECT_EQ(EucJpToShiftJis(Bytes({0x8F, 0xB0, 0xA1, 0xB0})), "??");  // JIS X 0212, then a cut pair
}

TEST(CharsetConversion, SameSetIsUnchanged)
{
    for (Encoding e : {Encoding::ShiftJis, Encoding::EucJp, Encoding::Jis, Encoding::Utf8})
        EXPECT_EQ(Convert("\x82\xA0\xFF", e, e), "\x82\xA0\xFF");
}

TEST(CharsetConversion, EncodingNames)
{
    Encoding e{};
    EXPECT_FALSE(ParseEncodingName("sjis", e));
    EXPECT_EQ(e, Encoding::ShiftJis);
    EXPECT_FALSE(ParseEncodingName("jis", e));
    EXPECT_EQ(e, Encoding::Jis);
    EXPECT_TRUE(ParseEncodingName("SJIS", e));
    EXPECT_TRUE(ParseEncodingName("", e));
}

// Every pair code page 932 maps comes back to itself, or, where the NEC and
// IBM rows hold the same character twice, to the pair that carries the same
// character. The private-use rows (0xF0-0xF9) are dropped on the way back.
TEST(CharsetConversion, EveryCodePage932CharacterRoundTrips)
{
    int mapped = 0, twins = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const std::string pair = Bytes({lead, trail});
            const std::u16string units = ShiftJisToUtf16(pair);
            ASSERT_EQ(units.size(), 1u) << lead << " " << trail;
            if (units == u"?") continue;
            ++mapped;
            const std::string back = Utf16ToShiftJis(units);
            if (lead >= 0xF0 && lead <= 0xF9) {
                EXPECT_EQ(back, "");
                continue;
            }
            ASSERT_EQ(back.size(), 2u) << lead << " " << trail;
            if (back != pair) {
                ++twins;
                EXPECT_EQ(ShiftJisToUtf16(back), units) << lead << " " << trail;
            }
        }
    }
    // JIS X 0208 (6879), the NEC rows and both copies of the IBM rows, the
    // 1880 user-defined pairs.
    EXPECT_GT(mapped, 9000);
    EXPECT_LT(twins, 500);
}

TEST(CharsetConversion, SingleBytesRoundTrip)
{
    for (int b = 0; b < 0x100; ++b) {
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) continue;
        const std::string one = Bytes({b});
        const std::string back = Utf16ToShiftJis(ShiftJisToUtf16(one));
        if (b == 0xA0 || b >= 0xFD)
            EXPECT_EQ(back, "?") << b;  // U+00A0 and U+00FD-U+00FF are Latin letters the set lacks
        else
            EXPECT_EQ(back, one) << b;
    }
}

TEST(CharsetConversion, CharacterReferences)
{
    struct Case {
        std::string in, expected;
    } cases[] = {
        {"&#x41;B", "AB"},
        {"&#65x", "A"},
        {"&#12354;", "\xE3\x81\x82"},
        {"&#X3042;!", "\xE3\x81\x82!"},
        {"&#65", "A"},
        {"&#65601;", "A"},            // 0x10041 cut to 16 bits
        {"&#;&#x;&amp;&", "&#;&#x;&amp;&"},
        {"a&#x2665;b", "a\xE2\x99\xA5" "b"},
    };
    for (const Case& c : cases) EXPECT_EQ(CharacterReferenceToUtf8(c.in), c.expected) << c.in;
}

}  // namespace
}  // namespace quorvel::charset
