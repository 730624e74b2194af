// The PNG decoder against pictures written by libpng itself, and the encoder
// read back by plain libpng.
#include "image/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "gfx/surface.h"
#include "image/image_fixtures.h"

namespace quorvel {
namespace {

using test::CMemoryFile;
using test::CPngPicture;
using test::MakePng;

// The bytes one pixel should have in the surface, from the PNG sample rules:
// low depths scale up to 0..255, 16-bit samples keep their high byte, memory
// order is blue, green, red, alpha.
std::vector<uint8_t> ExpectedPixel(const CPngPicture& picture, size_t pixel)
{
    // Same channel rule as the fixtures, with one sample per pixel for palette and grey.
    const int channels = test::ChannelCount(picture.colorType);
    const uint16_t* s = picture.samples.data() + pixel * channels;
    auto eight = [&](uint16_t v) -> uint8_t {
        if (picture.depth == 16) return uint8_t(v >> 8);
        // Depth 2 value 1 gives 1 * 255 / 3 = 85, and depth 4 value 7 gives 7 * 255 / 15 = 119. A
        // 16-bit 0x1234 gives 0x12.
        return uint8_t(v * 255 / ((1 << picture.depth) - 1));
    };
    switch (picture.colorType) {
    // Grey yields one byte per pixel, format 0.
    case 0: return {eight(s[0])};
    // RGB has no alpha, so the fourth byte is expected to be 255.
    case 2: return {eight(s[2]), eight(s[1]), eight(s[0]), 255};
    case 3: {
        const uint8_t* rgb = &picture.palette[size_t(s[0]) * 3];
        uint8_t alpha = 255;
        // tRNS may be shorter than the palette, so indices past its end stay opaque.
        if (s[0] < picture.transparency.size()) alpha = picture.transparency[s[0]];
        return {rgb[2], rgb[1], rgb[0], alpha};
    }
    // Grey with alpha is repeated into blue, green and red alike.
    case 4: return {eight(s[0]), eight(s[0]), eight(s[0]), eight(s[1])};
    default: return {eight(s[2]), eight(s[1]), eight(s[0]), eight(s[3])};
    }
}

CPngPicture RandomPicture(int colorType, int depth, bool withTransparency, bool interlaced, uint32_t seed)
{
    std::mt19937 random(seed);
    CPngPicture picture;
    // An 11 by 9 interlaced picture has pixels in all seven Adam7 passes. At 5 by 3 the pass
    // starting at row 4 would be empty.
    picture.width = interlaced ? 11 : 5;
    picture.height = interlaced ? 9 : 3;
    picture.colorType = colorType;
    picture.depth = depth;
    picture.interlaced = interlaced;
    const int maxSample = (1 << depth) - 1;
    const size_t count = size_t(picture.width) * picture.height * test::ChannelCount(colorType);
    if (colorType == 3) {
        // A full palette for the depth, such as 16 entries at depth 4, so every random index has a
        // colour.
        const int entries = maxSample + 1;
        for (int i = 0; i < entries * 3; ++i) picture.palette.push_back(uint8_t(random()));
        // Shorter than the palette: the entries past it are opaque.
        if (withTransparency)
            for (int i = 0; i < (entries + 1) / 2; ++i) picture.transparency.push_back(uint8_t(random()));
    }
    // % (maxSample + 1) keeps each sample within depth bits, as PackRow requires.
    for (size_t i = 0; i < count; ++i) picture.samples.push_back(uint16_t(random() % (maxSample + 1)));
    // Make sure both extremes appear.
    picture.samples[0] = 0;
    // count - 1 is the last channel of the last pixel. count is never 0 here because width and
    // height are at least 3.
    picture.samples[count - 1] = uint16_t(maxSample);
    return picture;
}

struct CDecodeCase {
    int colorType;
    int depth;
    bool transparency;
    int format;
};

// Palette pictures with tRNS and both alpha types expect format 2. Grey stays format 0 even at
// depth 16. There is no 16-bit palette case because PNG allows palette depths only up to 8.
const CDecodeCase kDecodeCases[] = {
    {0, 1, false, 0}, {0, 2, false, 0}, {0, 4, false, 0}, {0, 8, false, 0}, {0, 16, false, 0},
    {2, 8, false, 1}, {2, 16, false, 1},
    {3, 1, false, 1}, {3, 2, false, 1}, {3, 4, false, 1}, {3, 8, false, 1},
    {3, 1, true, 2},  {3, 4, true, 2},  {3, 8, true, 2},
    {4, 8, false, 2}, {4, 16, false, 2},
    {6, 8, false, 2}, {6, 16, false, 2},
};

TEST(PngDecode, EveryColourTypeAndDepthGivesItsFormatAndExactBytes)
{
    uint32_t seed = 1;
    for (const CDecodeCase& c : kDecodeCases) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE("colour type " + std::to_string(c.colorType) + " depth " + std::to_string(c.depth) +
                         (c.transparency ? " tRNS" : "") + (interlaced ? " interlaced" : ""));
            // seed grows with every case and interlace choice, so each picture differs from the
            // others yet repeats on every run.
            const CPngPicture picture = RandomPicture(c.colorType, c.depth, c.transparency, interlaced, seed++);
            CMemoryFile file(MakePng(picture));
            CPng png;
            CSurface surface;
            ASSERT_FALSE(png.load(surface, file));
            ASSERT_EQ(surface.getFormat(), c.format);
            ASSERT_EQ(surface.getWidth(), picture.width);
            ASSERT_EQ(surface.getHeight(), picture.height);
            // Format 0 has one byte per pixel; the others have four.
            const size_t pixelBytes = c.format == 0 ? 1 : 4;
            for (int y = 0; y < picture.height; ++y) {
                for (int x = 0; x < picture.width; ++x) {
                    const std::vector<uint8_t> expected = ExpectedPixel(picture, size_t(y) * picture.width + x);
                    const uint8_t* got = surface.getRow(y) + x * pixelBytes;
                    ASSERT_EQ(std::vector<uint8_t>(got, got + pixelBytes), expected) << "at " << x << "," << y;
                }
            }
        }
    }
}

TEST(PngDecode, KeepsTheTextChunksOfTheLastImageOnly)
{
    CPngPicture picture = RandomPicture(6, 8, false, false, 7);
    picture.text = {{"Title", "a room"}, {"Comment", "made by the test"}};
    CPng png;
    CSurface surface;
    CMemoryFile withText(MakePng(picture));
    ASSERT_FALSE(png.load(surface, withText));
    EXPECT_EQ(png.getText(), picture.text);

    picture.text.clear();
    CMemoryFile without(MakePng(picture));
    ASSERT_FALSE(png.load(surface, without));
    // The second file carries no text and getText is empty, so the earlier load's text is not
    // kept.
    EXPECT_TRUE(png.getText().empty());
}

TEST(PngDecode, ReadsFromTheStartWhereverTheFileWasLeft)
{
    CMemoryFile file(MakePng(RandomPicture(2, 8, false, false, 3)));
    // Position 10 is past the 8-byte signature; load still succeeds, so it reads from byte 0
    // regardless.
    file.Seek(10, 0);
    CPng png;
    CSurface surface;
    EXPECT_FALSE(png.load(surface, file));
}

// Sets the size in IHDR and fixes its CRC, so only the size is wrong.
std::string WithDeclaredSize(std::string bytes, uint32_t width, uint32_t height)
{
    // The 8-byte signature is followed by IHDR's 4-byte length and 4-byte type. So the width is at
    // bytes 16..19 and the height at 20..23, both big-endian.
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = char(width >> (24 - 8 * i));
        bytes[20 + i] = char(height >> (24 - 8 * i));
    }
    // The CRC covers the chunk type and the 13 data bytes, 17 bytes from offset 12, and is stored
    // just after them at 29..32.
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17));
    for (int i = 0; i < 4; ++i) bytes[29 + i] = char(crc >> (24 - 8 * i));
    return bytes;
}

// Counts the surfaces it was asked to make.
class CCountingSurface : public CSurface {
public:
    bool create(int32_t width, int32_t height, int32_t format, uint32_t flags) override
    {
        // Counted before the real create, so any attempt shows, even one that fails.
        ++creates;
        return CSurface::create(width, height, format, flags);
    }
    int creates = 0;
};

TEST(PngDecode, DamagedOrForeignBytesFailWithoutMakingTheSurface)
{
    const std::string good = MakePng(RandomPicture(6, 8, false, false, 11));
    std::string wrongChunk = good;
    // The first chunk's type sits at bytes 12..15; the CRC no longer matches either.
    std::memcpy(&wrongChunk[12], "IDAT", 4);
    std::string badCrc = good;
    badCrc[good.size() - 20] ^= 0x55;  // inside the image data

    // 33 bytes is the 8-byte signature plus IHDR's 4 + 4 + 13 + 4; fifteen bytes stop inside IHDR.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"signature only", good.substr(0, 8)},
        {"fifteen bytes", good.substr(0, 15)},
        {"first chunk not IHDR", wrongChunk},
        {"garbage", std::string(200, '\x42')},
        {"jpeg bytes", "\xFF\xD8\xFF\xE0" + std::string(100, '\0')},
        {"header only", good.substr(0, 33)},
        {"too wide for a surface", WithDeclaredSize(good, 40000, 1)},
        {"more than a gigabyte", WithDeclaredSize(good, 20000, 20000)},
        {"zero width", WithDeclaredSize(good, 0, 5)},
        // Found by fuzzing: a text chunk whose length claims 160 MB in a file of a few bytes.
        {"text chunk longer than the file", good.substr(0, 33) + std::string("\x0A\0\0\0tEXtTitle\0seed", 18) +
                                                good.substr(33)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        CMemoryFile file(bytes);
        CPng png;
        CCountingSurface surface;
        EXPECT_TRUE(png.load(surface, file));
        // Each case must fail before any surface is made, from what precedes the image data.
        EXPECT_EQ(surface.creates, 0);
    }

    // Damage inside the image data shows only once rows are read.
    for (const std::string& bytes : {badCrc, good.substr(0, good.size() - 30)}) {
        // These two fail only while rows are read, so the surface may already exist; only the
        // result is checked.
        CMemoryFile file(bytes);
        CPng png;
        CSurface surface;
        EXPECT_TRUE(png.load(surface, file));
    }
}

// A picture over the byte limit fails from its header, with nothing made.
TEST(PngDecode, APictureOverTheByteLimitFailsFromItsHeader)
{
    const std::string good = MakePng(RandomPicture(6, 8, false, false, 11));
    // 16384 by 16384 at four bytes a pixel is 1073741824 bytes, twice the 536870912 of 512 << 20.
    const std::string huge = WithDeclaredSize(good, 16384, 16384);
    CPng png;
    png.setByteLimit(512 << 20);
    CCountingSurface surface;
    CMemoryFile file(huge);
    EXPECT_TRUE(png.load(surface, file));
    EXPECT_EQ(surface.creates, 0);
    // The same limit lets a small picture through.
    CMemoryFile small(good);
    CSurface fits;
    EXPECT_FALSE(png.load(fits, small));
    // The 5 by 3 RGBA picture has 15 pixels, 60 bytes at four each, which is more than this limit
    // of 47.
    png.setByteLimit(6 * 8 - 1);
    CMemoryFile again(good);
    CCountingSurface refused;
    EXPECT_TRUE(png.load(refused, again));
    EXPECT_EQ(refused.creates, 0);
}

TEST(PngDecode, DecodesFromMemoryLikeFromAFile)
{
    // An interlaced grey + alpha picture; memory and file decoding must produce byte-identical
    // surfaces.
    const std::string bytes = MakePng(RandomPicture(4, 8, false, true, 5));
    CPng png;
    CSurface fromMemory, fromFile;
    ASSERT_FALSE(png.decodeMemory(fromMemory, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    CMemoryFile file(bytes);
    ASSERT_FALSE(png.load(fromFile, file));
    ASSERT_EQ(fromMemory.getByteSize(), fromFile.getByteSize());
    EXPECT_EQ(std::memcmp(fromMemory.data(), fromFile.data(), size_t(fromFile.getByteSize())), 0);
    // A null buffer of size 0 must fail.
    EXPECT_TRUE(png.decodeMemory(fromMemory, nullptr, 0));
}

// A surface with every pixel distinct: byte i of row y is (y * 31 + i * 7) & 0xFF.
CSurface PatternSurface(int width, int height, int format)
{
    CSurface surface;
    // false from create means success.
    EXPECT_FALSE(surface.create(width, height, format, 0));
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < surface.getPitch(); ++i) surface.getRow(y)[i] = uint8_t(y * 31 + i * 7);
    return surface;
}

TEST(PngEncode, Format1WritesRgbWithoutTheFourthByte)
{
    CSurface surface = PatternSurface(4, 3, ISurface::PIXEL_32);
    CPng png;
    CPng::CMemoryWriter writer;
    ASSERT_FALSE(png.encodeToMemory(surface, writer));
    const test::CDecodedPng decoded = test::DecodePngRaw(std::string(reinterpret_cast<char*>(writer.data.get()), writer.used));
    EXPECT_EQ(decoded.colorType, 2);
    EXPECT_EQ(decoded.depth, 8);
    ASSERT_EQ(decoded.width, 4);
    ASSERT_EQ(decoded.height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(decoded.rows[size_t(y) * 12 + x * 3 + c], surface.getRow(y)[x * 4 + (2 - c)]);
}

TEST(PngEncode, Format2WritesRgbaWithTextAndDecodesBackToTheSameBytes)
{
    CSurface surface = PatternSurface(5, 2, ISurface::PIXEL_32_ALPHA);
    CPng png;
    CPng::CMemoryWriter writer;
    const CPng::TextMap text = {{"Software", "Quorvel"}, {"Title", "screenshot"}};
    ASSERT_FALSE(png.encode(surface, writer, text));
    const std::string bytes(reinterpret_cast<char*>(writer.data.get()), writer.used);
    const test::CDecodedPng decoded = test::DecodePngRaw(bytes);
    EXPECT_EQ(decoded.colorType, 6);
    EXPECT_EQ(decoded.text, text);
    // The chunk text appears verbatim, so it was written as tEXt rather than compressed.
    EXPECT_NE(bytes.find(std::string("tEXtTitle\0screenshot", 20)), std::string::npos) << "stored uncompressed";

    CSurface back;
    ASSERT_FALSE(png.decodeMemory(back, writer.data.get(), writer.used));
    EXPECT_EQ(back.getFormat(), ISurface::PIXEL_32_ALPHA);
    // The round trip keeps every byte, alpha included.
    EXPECT_EQ(std::memcmp(back.data(), surface.data(), size_t(surface.getByteSize())), 0);
    EXPECT_EQ(png.getText(), text);
}

TEST(PngEncode, Format0WritesGreyAndRefusesAnEmptySurface)
{
    CSurface surface = PatternSurface(3, 3, ISurface::PIXEL_8);
    CPng png;
    CPng::CMemoryWriter writer;
    ASSERT_FALSE(png.encodeToMemory(surface, writer));
    const test::CDecodedPng decoded = test::DecodePngRaw(std::string(reinterpret_cast<char*>(writer.data.get()), writer.used));
    EXPECT_EQ(decoded.colorType, 0);
    // 3 by 3 grey is 9 bytes; the PNG rows must equal the surface bytes one to one.
    EXPECT_EQ(decoded.rows, std::vector<uint8_t>(surface.data(), surface.data() + 9));

    CSurface empty;
    CPng::CMemoryWriter unused;
    // An empty surface cannot be encoded.
    EXPECT_TRUE(png.encodeToMemory(empty, unused));
}

// Accepts a set number of bytes, then fails.
class CShortWriter : public CPng::IWriter {
public:
    explicit CShortWriter(size_t room) : m_room(room) {}
    bool write(const uint8_t*, size_t length) override
    {
        // true means failure here too. A write larger than the room left fails as a whole.
        if (length > m_room) return true;
        m_room -= length;
        return false;
    }

private:
    size_t m_room;
};

TEST(PngEncode, AWriterThatFailsFailsTheEncoding)
{
    CSurface surface = PatternSurface(16, 16, ISurface::PIXEL_32_ALPHA);
    CPng png;
    // Any PNG needs the 33 bytes of signature and IHDR plus 12 of IEND, 45 in all. 40 bytes cannot
    // hold that, so some write must fail.
    CShortWriter writer(40);
    EXPECT_TRUE(png.encode(surface, writer, {}));
}

TEST(PngMemoryWriter, DoublesItsCapacityUntilTheBytesFit)
{
    CPng::CMemoryWriter writer;
    EXPECT_EQ(writer.capacity, 102400u);
    std::vector<uint8_t> bytes(250000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13);
    // 100000 fits the starting 102400, so the capacity does not change.
    ASSERT_FALSE(writer.write(bytes.data(), 100000));
    EXPECT_EQ(writer.capacity, 102400u);
    ASSERT_FALSE(writer.write(bytes.data() + 100000, 150000));
    EXPECT_EQ(writer.capacity, 409600u);  // 102400 -> 204800 -> 409600 holds 250000
    EXPECT_EQ(writer.used, 250000u);
    EXPECT_EQ(std::memcmp(writer.data.get(), bytes.data(), bytes.size()), 0);
}

TEST(PngMemoryWriter, WithoutABlockItOnlyCounts)
{
    CSurface surface = PatternSurface(40, 30, ISurface::PIXEL_32_ALPHA);
    CPng png;
    // Counter() gives a writer with no block that only adds to used.
    CPng::CMemoryWriter counter = CPng::CMemoryWriter::Counter();
    ASSERT_FALSE(png.encodeToMemory(surface, counter));
    EXPECT_EQ(counter.data, nullptr);
    EXPECT_EQ(counter.capacity, 0u);

    CPng::CMemoryWriter stored;
    ASSERT_FALSE(png.encodeToMemory(surface, stored));
    // Counting and storing report the same length, so a count predicts the stored size.
    EXPECT_EQ(counter.used, stored.used);
    EXPECT_GT(counter.used, 33u) << "at least the signature and IHDR";
}

TEST(PngExtensions, AreLowerThenUpperCase)
{
    std::vector<std::string> extensions{"before"};
    CPng().getExtensions(extensions);
    // getExtensions appends to what the vector already holds.
    EXPECT_EQ(extensions, (std::vector<std::string>{"before", "png", "PNG"}));
}

}  // namespace
}  // namespace quorvel
