// CSerializer: round trips in both framings, tag lookup rules, the exact
// payload layouts, and type-erased values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "save/serializer.h"
#include "support/byte_builder.h"

namespace quorvel {
namespace {

// A small two-item record used as a nested object, a list element and a map value. Both serialize
// and deserialize run io, so tags 1 and 2 are written and read in the same order.
struct Inner : ISerializable {
    int32_t a = 0;
    std::string b;
    Inner() = default;
    Inner(int32_t a, std::string b) : a(a), b(std::move(b)) {}
    bool operator==(const Inner& o) const { return a == o.a && b == o.b; }
    // The same calls serve both directions: on a writer, item stores the field, and on a reader it
    // fills it. The round-trip tests below rely on this.
    void io(CSerializer& s)
    {
        s.item(1, a);
        s.item(2, b);
    }
    void serialize(CSerializer& s) override { io(s); }
    void deserialize(CSerializer& s) override { io(s); }
};

// Point is not ISerializable, so it can only be stored as a std::any value through ShapeExtension.
struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Two value types: Point (code 1, an object of x and y) and std::string (code
// 2, an object holding the text). Payload items use tags 10 and 5 on purpose.
class ShapeExtension : public ISerializerExtension {
    // Point's fields go under tags 10 and 5. ValuesKeepTheirTagsToThemselves also uses those tags
    // for root items, so a value's items must stay inside its own payload object.
    struct PointPayload : ISerializable {
        Point p;
        void io(CSerializer& s)
        {
            s.item(10, p.x);
            s.item(5, p.y);
        }
        void serialize(CSerializer& s) override { io(s); }
        void deserialize(CSerializer& s) override { io(s); }
    };
    struct TextPayload : ISerializable {
        std::string text;
        void serialize(CSerializer& s) override { s.item(1, text); }
        void deserialize(CSerializer& s) override { s.item(1, text); }
    };

public:
    // Only exact held types match, because the pointer form of std::any_cast yields null for any
    // other type. A double such as 3.5 falls through to false, and ValuesOfUnknownTypeAreAbsent
    // expects value() to report that. A claimed value writes its code under kValueTypeTag first,
    // then its payload object under kValuePayloadTag.
    bool writeValue(CSerializer& s, const std::any& value) override
    {
        uint32_t code = 0;
        if (const Point* p = std::any_cast<Point>(&value)) {
            code = 1;
            PointPayload payload;
            payload.p = *p;
            s.item(CSerializer::kValueTypeTag, code);
            s.object(CSerializer::kValuePayloadTag, payload);
            return true;
        }
        if (const std::string* text = std::any_cast<std::string>(&value)) {
            code = 2;
            TextPayload payload;
            payload.text = *text;
            s.item(CSerializer::kValueTypeTag, code);
            s.object(CSerializer::kValuePayloadTag, payload);
            return true;
        }
        return false;
    }
    // The serializer has already read the type code and hands it in. Codes 1 and 2 read the
    // payload object and store its content; any other code returns false without touching value.
    bool readValue(CSerializer& s, uint32_t code, std::any& value) override
    {
        if (code == 1) {
            PointPayload payload;
            s.object(CSerializer::kValuePayloadTag, payload);
            value = payload.p;
            return true;
        }
        if (code == 2) {
            TextPayload payload;
            s.object(CSerializer::kValuePayloadTag, payload);
            value = payload.text;
            return true;
        }
        return false;
    }
};

// Every kind of item, with values at the edges of their ranges.
struct Everything : ISerializable {
    bool flag = false;
    int8_t small = 0;
    uint8_t byte = 0;
    int32_t number = 0;
    uint32_t word = 0;
    float real = 0;
    // -0.0f compares equal to 0, so only its sign bit shows whether the sign survived a round
    // trip.
    float negativeZero = 0;
    float infinity = 0;
    std::string text;
    // Starts non-empty so that reading back the empty string visibly overwrites it; a read that
    // skipped the item would leave "not empty".
    std::string empty = "not empty";
    std::vector<int32_t> numbers;
    std::list<std::string> words;
    std::deque<uint8_t> bytes;
    std::set<int32_t> keys;
    std::map<std::string, int32_t> table;
    Inner inner;
    std::vector<Inner> inners;
    std::map<std::string, std::vector<Inner>> groups;
    std::vector<std::vector<float>> grid;
    // Reading and writing this field needs ShapeExtension registered on both the writer and the
    // reader.
    std::vector<std::any> shapes;

    // Sets every field to an edge value: the lowest int8 and int32, the highest uint8 and uint32,
    // negative zero and infinity. The containers also hold empty elements: an empty word, an empty
    // grid row and an empty group.
    void Fill()
    {
        flag = true;
        small = -128;
        byte = 255;
        number = std::numeric_limits<int32_t>::min();
        word = 0xFFFFFFFF;
        real = -1.5f;
        negativeZero = -0.0f;
        infinity = std::numeric_limits<float>::infinity();
        // The explicit length of 20 keeps the embedded NUL and the bytes after it; the constructor
        // taking only a pointer would stop at the NUL.
        text = std::string("\x82\xa0 and a NUL \0 inside", 20);
        empty.clear();
        numbers = {1, -2, 3};
        words = {"one", "", "three"};
        bytes = {0, 127, 255};
        keys = {-5, 0, 5};
        table = {{"a", 1}, {"b", -1}};
        inner = {7, "inner"};
        inners = {{1, "x"}, {2, "y"}};
        groups = {{"empty", {}}, {"two", {{3, "p"}, {4, "q"}}}};
        grid = {{0.25f}, {}, {1, 2}};
        shapes = {Point{1, 2}, std::string("label"), Point{-3, 4}};
    }
    // Tags 1 to 20 in ascending order. RoundTrip writes these items directly at the root and
    // again, through serialize, inside object 21.
    void io(CSerializer& s)
    {
        s.item(1, flag);
        s.item(2, small);
        s.item(3, byte);
        s.item(4, number);
        s.item(5, word);
        s.item(6, real);
        s.item(7, negativeZero);
        s.item(8, infinity);
        s.item(9, text);
        s.item(10, empty);
        s.item(11, numbers);
        s.item(12, words);
        s.item(13, bytes);
        s.item(14, keys);
        s.item(15, table);
        s.item(16, inner);
        s.item(17, inners);
        s.item(18, groups);
        s.item(19, grid);
        s.item(20, shapes);
    }
    void serialize(CSerializer& s) override { io(s); }
    void deserialize(CSerializer& s) override { io(s); }
};

// The expectation comes from a freshly filled Everything rather than from constants, so a change
// to Fill carries over here.
void ExpectEverything(const Everything& got)
{
    Everything want;
    want.Fill();
    EXPECT_EQ(got.flag, want.flag);
    EXPECT_EQ(got.small, want.small);
    EXPECT_EQ(got.byte, want.byte);
    EXPECT_EQ(got.number, want.number);
    EXPECT_EQ(got.word, want.word);
    EXPECT_EQ(got.real, want.real);
    // EXPECT_EQ against want would also pass for +0, so the value is checked for zero and its sign
    // bit directly.
    EXPECT_TRUE(got.negativeZero == 0 && std::signbit(got.negativeZero));
    EXPECT_EQ(got.infinity, want.infinity);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.empty, "");
    EXPECT_EQ(got.numbers, want.numbers);
    EXPECT_EQ(got.words, want.words);
    EXPECT_EQ(got.bytes, want.bytes);
    EXPECT_EQ(got.keys, want.keys);
    EXPECT_EQ(got.table, want.table);
    EXPECT_EQ(got.inner, want.inner);
    EXPECT_EQ(got.inners, want.inners);
    EXPECT_EQ(got.groups, want.groups);
    EXPECT_EQ(got.grid, want.grid);
    // Asserting the size first keeps the indexing below in range. std::any has no equality, so
    // each element is cast to its expected type; a wrong held type makes any_cast throw, which
    // fails the test.
    ASSERT_EQ(got.shapes.size(), 3u);
    EXPECT_EQ(std::any_cast<Point>(got.shapes[0]), (Point{1, 2}));
    EXPECT_EQ(std::any_cast<std::string>(got.shapes[1]), "label");
    EXPECT_EQ(std::any_cast<Point>(got.shapes[2]), (Point{-3, 4}));
}

// One test parameter. tags false runs both writer and reader with setTagsEnabled(false), which the
// suite names call InOrder.
struct Mode {
    Framing framing;
    bool tags;
};

class RoundTrip : public ::testing::TestWithParam<Mode> {};

TEST_P(RoundTrip, EveryKindAtTheRootAndInsideAnObject)
{
    Mode mode = GetParam();
    CSerializer writer(mode.framing);
    writer.setTagsEnabled(mode.tags);
    writer.registerExtension(std::make_shared<ShapeExtension>());
    Everything out;
    out.Fill();
    // The same items are written twice, directly at the root and nested as object 21, so reading
    // the nested copy must not disturb the root scope.
    out.io(writer);
    writer.object(21, out);
    // Item 22 after the nested object checks that the root item following object 21 is still found
    // with its value.
    uint32_t tail = 0xC0FFEE;
    writer.item(22, tail);
    std::vector<uint8_t> payload = writer.finish();

    CSerializer reader;
    // attach returns false on success, as every test here asserts. The reader is given the same
    // framing and tag setting as the writer.
    ASSERT_FALSE(reader.attach(CMemory::FromBytes(payload), mode.framing));
    reader.setTagsEnabled(mode.tags);
    reader.registerExtension(std::make_shared<ShapeExtension>());
    Everything atRoot, nested;
    atRoot.io(reader);
    EXPECT_TRUE(reader.object(21, nested));
    uint32_t gotTail = 0;
    EXPECT_TRUE(reader.item(22, gotTail));
    EXPECT_EQ(gotTail, tail);
    ExpectEverything(atRoot);
    ExpectEverything(nested);
}

// Runs all four combinations of framing and tag setting. The name lambda joins the two parts, so
// Tabled with tags off becomes TabledInOrder.
INSTANTIATE_TEST_SUITE_P(Framings, RoundTrip,
                         ::testing::Values(Mode{Framing::Tabled, true}, Mode{Framing::Tabled, false},
                                           Mode{Framing::Sequential, true}, Mode{Framing::Sequential, false}),
                         [](const auto& info) {
                             return std::string(info.param.framing == Framing::Tabled ? "Tabled" : "Sequential") +
                                    (info.param.tags ? "Tags" : "InOrder");
                         });

// Fixture for tests parameterised on framing alone; neither side changes its tag setting.
class Framed : public ::testing::TestWithParam<Framing> {
protected:
    // Attaches a reader with tags on to what write() put in a writer.
    template <class F> void Attach(CSerializer& reader, F write)
    {
        CSerializer writer(GetParam());
        write(writer);
        ASSERT_FALSE(reader.attach(CMemory::FromBytes(writer.finish()), GetParam()));
    }
};

// The writer wrote 1, 90, 91, 3, 2 and the reader asks for 1, 3, 2. Lookups go by tag, so the
// unknown object and string are never read and the order of requests does not matter. A tag that
// was never written returns false and leaves the variable as it was, both for item 79 and for
// object 80.
TEST_P(Framed, UnknownItemsAreSkippedAndMissingOnesKeepTheirValues)
{
    // A newer build wrote items and an object this reader does not know,
    // between the ones it does.
    CSerializer reader;
    Attach(reader, [](CSerializer& w) {
        int32_t a = 1;
        w.item(1, a);
        Inner unknown{99, "unknown"};
        w.object(90, unknown);
        std::string extra = "extra";
        w.item(91, extra);
        Inner known{5, "known"};
        w.object(3, known);
        int32_t b = 2;
        w.item(2, b);
    });
    int32_t a = 0, b = 0, cursorHideTime = 1234;
    Inner known;
    EXPECT_TRUE(reader.item(1, a));
    EXPECT_TRUE(reader.object(3, known));
    EXPECT_TRUE(reader.item(2, b));
    EXPECT_FALSE(reader.item(79, cursorHideTime));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(known, (Inner{5, "known"}));
    EXPECT_EQ(cursorHideTime, 1234);
    Inner absent{8, "kept"};
    EXPECT_FALSE(reader.object(80, absent));
    EXPECT_EQ(absent, (Inner{8, "kept"}));
}

// Both items under tag 1 are written; lookup by tag returns the one written last, "second".
TEST_P(Framed, TheLaterOfTwoItemsWithOneTagWins)
{
    CSerializer reader;
    Attach(reader, [](CSerializer& w) {
        std::string first = "first", second = "second";
        w.item(1, first);
        w.item(1, second);
    });
    std::string got;
    EXPECT_TRUE(reader.item(1, got));
    EXPECT_EQ(got, "second");
}

// Object 2 is requested before object 1. The root, Outer and Outer's first Inner all begin at
// offset 0, and each must still resolve to its own object.
TEST_P(Framed, ObjectsAreFoundByTagInAnyOrderAndWhenNestedFirst)
{
    // Outer's first item is an object, and Outer is the root's first item:
    // three scopes open at offset 0.
    struct Outer : ISerializable {
        Inner first;
        int32_t after = 0;
        void io(CSerializer& s)
        {
            s.item(1, first);
            s.item(2, after);
        }
        void serialize(CSerializer& s) override { io(s); }
        void deserialize(CSerializer& s) override { io(s); }
    };
    CSerializer reader;
    Attach(reader, [](CSerializer& w) {
        Outer outer;
        outer.first = {1, "first"};
        outer.after = 2;
        w.object(1, outer);
        Inner second{3, "second"};
        w.object(2, second);
    });
    Inner second;
    Outer outer;
    EXPECT_TRUE(reader.object(2, second));
    EXPECT_TRUE(reader.object(1, outer));
    EXPECT_EQ(second, (Inner{3, "second"}));
    EXPECT_EQ(outer.first, (Inner{1, "first"}));
    EXPECT_EQ(outer.after, 2);
}

// The writer's value() returns true only for the Point its extension claims and refuses the double
// 3.5. The reader has no extension, so even the stored Point is absent, and got keeps its int 7
// through both failed reads.
TEST_P(Framed, ValuesOfUnknownTypeAreAbsent)
{
    CSerializer reader;
    Attach(reader, [](CSerializer& w) {
        w.registerExtension(std::make_shared<ShapeExtension>());
        std::any point = Point{1, 2};
        EXPECT_TRUE(w.value(1, point));
        std::any unclaimed = 3.5;
        EXPECT_FALSE(w.value(2, unclaimed));
    });
    std::any got = 7;
    EXPECT_FALSE(reader.value(1, got));  // no extension registered here
    EXPECT_FALSE(reader.value(2, got));
    EXPECT_EQ(std::any_cast<int>(got), 7);
}

INSTANTIATE_TEST_SUITE_P(Framings, Framed, ::testing::Values(Framing::Tabled, Framing::Sequential),
                         [](const auto& info) { return info.param == Framing::Tabled ? "Tabled" : "Sequential"; });

// The empty string is written as its four-byte length 0 and nothing more. The last four bytes hold
// 4, the offset where the index begins right after that item, as in TabledLayout.
TEST(Serializer, AnEmptyStringIsFourZeroBytes)
{
    CSerializer writer;
    std::string empty;
    writer.item(1, empty);
    std::vector<uint8_t> payload = writer.finish();
    ASSERT_GE(payload.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(payload.end() - 4, payload.end()), (std::vector<uint8_t>{4, 0, 0, 0}));
}

// root: item 1 = byte 7; item 2 = object { item 3 = u32 0x11223344 }; item 4 = "ab".
void WriteSmall(CSerializer& w)
{
    // Small only writes; its deserialize is empty because the layout tests never read it back.
    struct Small : ISerializable {
        void serialize(CSerializer& s) override
        {
            uint32_t v = 0x11223344;
            s.item(3, v);
        }
        void deserialize(CSerializer&) override {}
    } small;
    uint8_t byte = 7;
    std::string text = "ab";
    w.item(1, byte);
    w.object(2, small);
    w.item(4, text);
}

// Items lie back to back with no tags: byte 7 at 0, the object's u32 at 1, and the string's length
// and two bytes at 5, ending at 11. The index holds a scope count, then per scope its start, its
// entry count and tag-offset pairs. The object scope starts at 1 with tag 3 at 1. The root starts
// at 0 with tag 1 at 0, tag 2 at 1 (an object entry points at its scope's start) and tag 4 at 5.
// The final u32 is the index offset, 11.
TEST(Serializer, TabledLayout)
{
    CSerializer writer(Framing::Tabled);
    WriteSmall(writer);
    std::vector<uint8_t> want = Bytes()
                                    .u8(7)
                                    .u32(0x11223344)
                                    .u32(2).u8('a').u8('b')
                                    // index at 11: two scopes, the object first, the root last
                                    .u32(2)
                                    .u32(1).u32(1).u32(3).u32(1)
                                    .u32(0).u32(3).u32(1).u32(0).u32(2).u32(1).u32(4).u32(5)
                                    .u32(11);
    EXPECT_EQ(writer.finish(), want);
}

// Each scope opens with its table: a count, then tag-offset pairs. The root's offsets count from
// just after its table: byte 7 at 0, the object at 1 and the string at 21. The object is a u32
// length followed by that many bytes, so it spans 1 + 4 + 16 = 21, where "ab" begins as length 2
// and two bytes with no terminator. Its own table puts tag 3 at offset 0 of its fields.
TEST(Serializer, SequentialLayout)
{
    CSerializer writer(Framing::Sequential);
    WriteSmall(writer);
    std::vector<uint8_t> want = Bytes()
                                    // root table; offsets count from the root's fields
                                    .u32(3).u32(1).u32(0).u32(2).u32(1).u32(4).u32(21)
                                    .u8(7)
                                    // object: length 16 = its table (12) and its field (4)
                                    .u32(16).u32(1).u32(3).u32(0).u32(0x11223344)
                                    .u32(2).u8('a').u8('b');
    EXPECT_EQ(writer.finish(), want);
}

// Items are read in the order 2, 1, 10, 5 against the write order 5, 1, 2, 10. The vector mixes
// strings and Points, so each element must be decoded by its own type code.
TEST(Serializer, ValuesKeepTheirTagsToThemselves)
{
    // Every value writes tags 10 and 5; the items 10 and 5 of the scope that
    // holds the values, and values of different types, must survive that.
    CSerializer writer;
    writer.registerExtension(std::make_shared<ShapeExtension>());
    std::string five = "five", ten = "ten";
    std::vector<std::any> shapes = {std::string("a"), Point{1, 2}, std::string("b")};
    std::any alone = Point{5, 6};
    writer.item(5, five);
    writer.value(1, alone);
    writer.item(2, shapes);
    writer.item(10, ten);

    CSerializer reader;
    ASSERT_FALSE(reader.attach(CMemory::FromBytes(writer.finish())));
    reader.registerExtension(std::make_shared<ShapeExtension>());
    std::vector<std::any> got;
    std::any gotAlone;
    std::string gotFive, gotTen;
    EXPECT_TRUE(reader.item(2, got));
    EXPECT_TRUE(reader.value(1, gotAlone));
    EXPECT_TRUE(reader.item(10, gotTen));
    EXPECT_TRUE(reader.item(5, gotFive));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(std::any_cast<std::string>(got[0]), "a");
    EXPECT_EQ(std::any_cast<Point>(got[1]), (Point{1, 2}));
    EXPECT_EQ(std::any_cast<std::string>(got[2]), "b");
    EXPECT_EQ(std::any_cast<Point>(gotAlone), (Point{5, 6}));
    EXPECT_EQ(gotFive, "five");
    EXPECT_EQ(gotTen, "ten");
}

// Every item uses tag 0. With tags on, the later item under a tag wins
// (TheLaterOfTwoItemsWithOneTagWins), so only with tags off can the reader take the count, names
// and objects one after another. After the last pair, one more read returns false and leaves
// beyond as "kept".
TEST(Serializer, ArchiveIndexReadsInOrderWithTagsOff)
{
    // The archive reader's shape: a count, then per entry a name and an object
    // of untagged fields.
    for (Framing framing : {Framing::Tabled, Framing::Sequential}) {
        CSerializer writer(framing);
        std::vector<Inner> infos = {{10, "a.pfs"}, {20, "b.pfs"}};
        uint32_t count = 2;
        writer.item(0, count);
        for (Inner& info : infos) {
            std::string name = "name" + info.b;
            writer.item(0, name);
            writer.object(0, info);
        }
        CSerializer reader;
        ASSERT_FALSE(reader.attach(CMemory::FromBytes(writer.finish()), framing));
        reader.setTagsEnabled(false);
        uint32_t gotCount = 0;
        ASSERT_TRUE(reader.item(0, gotCount));
        ASSERT_EQ(gotCount, 2u);
        for (const Inner& info : infos) {
            std::string name;
            Inner got;
            EXPECT_TRUE(reader.item(0, name));
            EXPECT_TRUE(reader.object(0, got));
            EXPECT_EQ(name, "name" + info.b);
            EXPECT_EQ(got, info);
        }
        std::string beyond = "kept";
        EXPECT_FALSE(reader.item(0, beyond));
        EXPECT_EQ(beyond, "kept");
    }
}

// ---- hostile payloads ---------------------------------------------------------

TEST(SerializerHostile, MalformedIndexesAreRejected)
{
    // For each malformed index or root table, attach returns true. Afterwards item and object both
    // return false and leave their targets unchanged. Counts of 2^32-1, and more scopes than there
    // are bytes, are turned away by attach itself.
    struct Case {
        const char* what;
        Framing framing;
        std::vector<uint8_t> payload;
    };
    // In the tabled cases the final u32 is the index offset. "no scope at offset 0" has one byte
    // of items and a single scope starting at 1, so no scope begins where the root does.
    const Case cases[] = {
        {"shorter than the index offset", Framing::Tabled, {1, 2, 3}},
        {"index offset past the end", Framing::Tabled, Bytes().u8(1).u32(100)},
        {"index without its count", Framing::Tabled, Bytes().u32(0)},
        {"no scopes", Framing::Tabled, Bytes().u32(0).u32(0)},
        {"2^32-1 scopes", Framing::Tabled, Bytes().u32(0xFFFFFFFF).u32(0)},
        {"more scopes than bytes", Framing::Tabled, Bytes().u32(2).u32(0).u32(0).u32(0)},
        {"2^32-1 entries", Framing::Tabled, Bytes().u32(1).u32(0).u32(0xFFFFFFFF).u32(0)},
        {"scope starting past the items", Framing::Tabled, Bytes().u32(1).u32(5).u32(0).u32(0)},
        {"no scope at offset 0", Framing::Tabled, Bytes().u8(0).u32(1).u32(1).u32(0).u32(1)},
        {"shorter than the root table count", Framing::Sequential, {1, 0}},
        {"2^32-1 root entries", Framing::Sequential, Bytes().u32(0xFFFFFFFF).u32(1)},
        {"root table past the end", Framing::Sequential, Bytes().u32(2).u32(1).u32(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSerializer reader;
        EXPECT_TRUE(reader.attach(CMemory::FromBytes(c.payload), c.framing));
        uint8_t byte = 42;
        Inner inner{1, "kept"};
        EXPECT_FALSE(reader.item(0, byte));
        EXPECT_FALSE(reader.object(0, inner));
        EXPECT_EQ(byte, 42);
        EXPECT_EQ(inner, (Inner{1, "kept"}));
    }
}

// The items are three u32s at 0, 4 and 8 and two bytes at 12 and 13. The index at 14 holds one
// root scope with five entries. Tag 1 at 0 is a string length of 0xFFFFFFF0, and tags 2 and 3 at 4
// and 8 are counts of 2^32-1. Tag 4 at 12 is an int32 with only two bytes before the index, and
// tag 5 points at 0xFFFFFF00.
TEST(SerializerHostile, ItemsReachingPastTheItemsAreAbsent)
{
    // Items: a string length and two element counts far beyond the payload,
    // then an int32 cut by the index; entries point at them and past the end.
    std::vector<uint8_t> payload = Bytes()
                                       .u32(0xFFFFFFF0)
                                       .u32(0xFFFFFFFF)
                                       .u32(0xFFFFFFFF)
                                       .u8(1).u8(2)
                                       .u32(1).u32(0).u32(5)
                                       .u32(1).u32(0).u32(2).u32(4).u32(3).u32(8).u32(4).u32(12).u32(5).u32(0xFFFFFF00)
                                       .u32(14);
    CSerializer reader;
    ASSERT_FALSE(reader.attach(CMemory::FromBytes(payload)));
    std::string text = "kept";
    std::vector<int32_t> numbers = {1};
    std::vector<Inner> objects = {{1, "kept"}};
    int32_t cut = 3, beyond = 4;
    EXPECT_FALSE(reader.item(1, text));
    EXPECT_FALSE(reader.item(2, numbers));
    EXPECT_FALSE(reader.item(3, objects));  // objects take no bytes: the scopes run out first
    EXPECT_FALSE(reader.item(4, cut));
    EXPECT_FALSE(reader.item(5, beyond));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(numbers, std::vector<int32_t>{1});
    EXPECT_EQ(objects, (std::vector<Inner>{{1, "kept"}}));
    EXPECT_EQ(cut, 3);
    EXPECT_EQ(beyond, 4);
    // After all five failed reads, the reader's position still reports 0.
    EXPECT_EQ(reader.position(), 0u);
}

// Each payload is an empty root table (u32 0) followed by the case's bytes, read with tags off, so
// object 0 is the first field. In "table longer than the length", the length 12 cannot hold a
// count plus two 8-byte entries, which need 4 + 16 = 20 bytes.
TEST(SerializerHostile, SequentialObjectsMustFitTheirScope)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> fields;  // the root's fields, after an empty root table
    };
    const Case cases[] = {
        {"length past the end", Bytes().u32(1000).u32(0)},
        {"length shorter than its count", Bytes().u32(2).u32(0).u32(0)},
        {"table longer than the length", Bytes().u32(12).u32(2).u32(1).u32(0).u32(0).u32(0)},
        {"2^32-1 entries", Bytes().u32(8).u32(0xFFFFFFFF).u32(0)},
        // An object of 20 bytes holding one that claims 100 of the bytes after it.
        {"inner object leaving the outer one", Bytes().u32(20).u32(0).u32(100).u32(0).u32(0).u32(0)
                                                   .u32(0).u32(0).u32(0).u32(0).u32(0).u32(0)
                                                   .u32(0).u32(0).u32(0).u32(0).u32(0).u32(0)
                                                   .u32(0).u32(0).u32(0).u32(0).u32(0).u32(0)},
    };
    // Holder records whether its own inner read succeeded, so a case may fail at either level.
    struct Holder : ISerializable {
        Inner inner{1, "kept"};
        bool innerRead = true;
        void serialize(CSerializer&) override {}
        void deserialize(CSerializer& s) override { innerRead = s.object(0, inner); }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes payload;
        payload.u32(0);
        payload.bytes.insert(payload.bytes.end(), c.fields.begin(), c.fields.end());
        CSerializer reader;
        ASSERT_FALSE(reader.attach(payload.memory(), Framing::Sequential));
        reader.setTagsEnabled(false);
        Holder holder;
        // Either the outer object is refused, leaving the position at 4 just past the empty root
        // table, or it is accepted and the inner read must fail. Either way inner keeps its value.
        if (reader.object(0, holder)) EXPECT_FALSE(holder.innerRead);
        else EXPECT_EQ(reader.position(), 4u);
        EXPECT_EQ(holder.inner, (Inner{1, "kept"}));
    }
}

// For each framing and tag setting, every proper prefix of a valid payload is either refused by
// attach or yields at least one failed read.
TEST(SerializerHostile, TruncatedPayloadsNeverReadWhole)
{
    struct Record : ISerializable {
        Inner inner;
        std::vector<Inner> list;
        std::string text;
        // Uses & rather than && so that all three reads run even after one fails. The result is
        // true only if all three succeeded.
        bool io(CSerializer& s) { return s.item(1, inner) & s.item(2, list) & s.item(3, text); }
        void serialize(CSerializer& s) override { io(s); }
        void deserialize(CSerializer& s) override { io(s); }
    };
    for (Framing framing : {Framing::Tabled, Framing::Sequential}) {
        for (bool tags : {true, false}) {
            CSerializer writer(framing);
            writer.setTagsEnabled(tags);
            Record record;
            record.inner = {1, "one"};
            record.list = {{2, "two"}, {3, "three"}};
            record.text = "text";
            record.io(writer);
            std::vector<uint8_t> payload = writer.finish();
            for (size_t length = 0; length < payload.size(); ++length) {
                SCOPED_TRACE(testing::Message() << (framing == Framing::Tabled ? "tabled" : "sequential")
                                                << (tags ? " with tags" : " in order") << ", length " << length);
                CSerializer reader;
                // attach refusing a prefix is an acceptable outcome, so the loop moves on to the
                // next length.
                if (reader.attach(CMemory::FromBytes({payload.begin(), payload.begin() + length}), framing)) continue;
                reader.setTagsEnabled(tags);
                Record got;
                EXPECT_FALSE(got.io(reader));
            }
        }
    }
}

}  // namespace
}  // namespace quorvel
