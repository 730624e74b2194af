// The JPEG decoder against files written by libjpeg, compared with libjpeg's
// own decoding of the same bytes.
#include "image/jpg.h"

#include <gtest/gtest.h>

#include <random>

#include "gfx/surface.h"
#include "image/image_fixtures.h"

namespace quorvel {
namespace {

using test::CMemoryFile;
using test::DecodeJpegReference;
using test::MakeJpeg;

// Seeded, so every run sees the same bytes; each byte is the low 8 bits of one draw. Noise loses
// detail in JPEG, so exact checks go against libjpeg's own decode.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) b = uint8_t(random());
    return bytes;
}

// The decoders take byte pointers; the string keeps ownership.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(JpgDecode, ColourGivesFormat1InBlueGreenRedOrder)
{
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        // 13 by 7 is a multiple of 8 in neither direction, so the edge blocks are partial in both
        // baseline and progressive files.
        const std::string jpeg = MakeJpeg(13, 7, 3, RandomBytes(13 * 7 * 3, 1), 90, progressive);
        const test::CDecodedJpeg reference = DecodeJpegReference(jpeg, 3);
        CMemoryFile file(jpeg);
        CJpg jpg;
        CSurface surface;
        ASSERT_FALSE(jpg.load(surface, file));
        ASSERT_EQ(surface.getFormat(), ISurface::PIXEL_32);
        ASSERT_EQ(surface.getWidth(), 13);
        ASSERT_EQ(surface.getHeight(), 7);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 13; ++x) {
                // The reference is packed RGB at 3 bytes a pixel. The surface uses 4 bytes a
                // pixel, blue first, and its fourth byte is not checked.
                const uint8_t* rgb = &reference.pixels[(size_t(y) * 13 + x) * 3];
                const uint8_t* got = surface.getRow(y) + x * 4;
                ASSERT_EQ(got[0], rgb[2]);
                ASSERT_EQ(got[1], rgb[1]);
                ASSERT_EQ(got[2], rgb[0]);
            }
        }
    }
}

TEST(JpgDecode, AFlatColourComesBackClose)
{
    // Independent of any decoder: a flat field survives JPEG almost exactly.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16 * 16; ++i) pixels.insert(pixels.end(), {200, 100, 30});
    // Quality 100 and a centre pixel away from the edges let a tolerance of 2 be used below.
    const std::string jpeg = MakeJpeg(16, 16, 3, pixels, 100);
    CJpg jpg;
    CSurface surface;
    ASSERT_FALSE(jpg.decodeMemory(surface, Bytes(jpeg), jpeg.size()));
    const uint8_t* pixel = surface.getRow(8) + 8 * 4;
    // Surface byte 0 is blue, so it should hold the 30 of the input.
    EXPECT_NEAR(pixel[0], 30, 2);
    EXPECT_NEAR(pixel[1], 100, 2);
    EXPECT_NEAR(pixel[2], 200, 2);
}

TEST(JpgDecode, GreyGivesFormat0)
{
    const std::string jpeg = MakeJpeg(9, 5, 1, RandomBytes(45, 2));
    const test::CDecodedJpeg reference = DecodeJpegReference(jpeg, 1);
    CMemoryFile file(jpeg);
    CJpg jpg;
    CSurface surface;
    ASSERT_FALSE(jpg.load(surface, file));
    ASSERT_EQ(surface.getFormat(), ISurface::PIXEL_8);
    // 9 by 5 one-byte pixels make 45 bytes, so the surface has no row padding at this width and
    // the whole buffer can be compared at once.
    ASSERT_EQ(surface.getByteSize(), 45);
    EXPECT_EQ(std::vector<uint8_t>(surface.data(), surface.data() + 45), reference.pixels);
}

TEST(JpgDecode, ColourWithAGreyAlphaImageGivesFormat2WithTheAlphaBytes)
{
    const std::string colour = MakeJpeg(10, 6, 3, RandomBytes(180, 3));
    const std::string alpha = MakeJpeg(10, 6, 1, RandomBytes(60, 4));
    const test::CDecodedJpeg rgb = DecodeJpegReference(colour, 3);
    const test::CDecodedJpeg grey = DecodeJpegReference(alpha, 1);
    CJpg jpg;
    CSurface surface;
    // The colour JPEG gives red, green and blue, and a grey JPEG of the same 10 by 6 size gives
    // byte 3.
    ASSERT_FALSE(jpg.decodeMemory(surface, Bytes(colour), colour.size(), Bytes(alpha), alpha.size()));
    ASSERT_EQ(surface.getFormat(), ISurface::PIXEL_32_ALPHA);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
            const size_t i = size_t(y) * 10 + x;
            const uint8_t* got = surface.getRow(y) + x * 4;
            // Red goes to byte 2 and blue to byte 0, as in the format 1 test.
            ASSERT_EQ(got[2], rgb.pixels[i * 3]);
            ASSERT_EQ(got[0], rgb.pixels[i * 3 + 2]);
            ASSERT_EQ(got[3], grey.pixels[i]) << "at " << x << "," << y;
        }
    }

    // The same decoder without alpha next: the kept alpha buffer plays no part.
    ASSERT_FALSE(jpg.decodeMemory(surface, Bytes(colour), colour.size()));
    EXPECT_EQ(surface.getFormat(), ISurface::PIXEL_32);
}

TEST(JpgDecode, RefusesWhatItCannotPairOrRead)
{
    const std::string colour = MakeJpeg(10, 6, 3, RandomBytes(180, 5));
    const std::string grey = MakeJpeg(10, 6, 1, RandomBytes(60, 6));
    const std::string smallAlpha = MakeJpeg(5, 6, 1, RandomBytes(30, 7));
    const std::string cmyk = MakeJpeg(4, 4, 4, RandomBytes(64, 8));
    CJpg jpg;

    struct Case {
        const char* name;
        std::string data;
        std::string alpha;
        bool withAlpha;
    };
    // Every case must fail, meaning decodeMemory returns true. The causes are a bad pairing (grey
    // main image, alpha of 5 by 6 against 10 by 6, alpha that is not a JPEG), four components, or
    // input that is missing or stops inside the header.
    const Case cases[] = {
        {"grey with alpha", grey, grey, true},
        {"alpha of another size", colour, smallAlpha, true},
        {"alpha that is no JPEG", colour, "not a jpeg", true},
        {"four components", cmyk, "", false},
        {"no start marker", colour.substr(2), "", false},
        {"one byte", colour.substr(0, 1), "", false},
        {"start marker only", colour.substr(0, 2), "", false},
        {"header cut short", colour.substr(0, 40), "", false},
        {"png bytes", "\x89PNG\r\n\x1A\n" + std::string(40, '\0'), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSurface surface;
        // Without alpha, a null pointer is passed; c.alpha is empty then, so its size is 0.
        EXPECT_TRUE(jpg.decodeMemory(surface, Bytes(c.data), c.data.size(), c.withAlpha ? Bytes(c.alpha) : nullptr,
                                     c.alpha.size()));
    }
    CSurface surface;
    CMemoryFile empty("");
    // An empty file gives nothing to read, so the load fails.
    EXPECT_TRUE(jpg.load(surface, empty));
}

TEST(JpgDecode, ImageDataCutShortStillGivesAWholeSurface)
{
    // libjpeg pads missing image data and only warns; the image keeps its size.
    const std::string jpeg = MakeJpeg(64, 64, 3, RandomBytes(64 * 64 * 3, 9));
    CJpg jpg;
    CSurface surface;
    // Success here shows the cut falls after the header, so only image data is lost.
    ASSERT_FALSE(jpg.decodeMemory(surface, Bytes(jpeg), jpeg.size() * 2 / 3));
    EXPECT_EQ(surface.getWidth(), 64);
    EXPECT_EQ(surface.getHeight(), 64);
}

TEST(JpgExtensions, AreInTheirFixedOrder)
{
    std::vector<std::string> extensions;
    CJpg().getExtensions(extensions);
    // jpg comes before jpeg and lower case before upper. The registry test relies on this order
    // for bare names.
    EXPECT_EQ(extensions, (std::vector<std::string>{"jpg", "jpeg", "JPG", "JPEG"}));
}

}  // namespace
}  // namespace quorvel
