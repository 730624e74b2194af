// Transformed images: tiny pictures through translation, rotation and scaling
// with hand-computed bytes, and the fast builder against the reference one.
#include "gfx/transformed_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

using quorvel::BuildTransformedImage;
using quorvel::BuildTransformedImageReference;
using quorvel::CMatrix2D;
using quorvel::CRectF;
using quorvel::CSurface;

// A surface whose pixel (x, y) has blue = green = red = grey[y][x] and the given alpha.
CSurface Grey(int width, int height, const std::vector<int>& grey, int format, int alpha = 255)
{
    CSurface s;
    EXPECT_FALSE(s.create(width, height, format, 0));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int v = grey[y * width + x];
            if (format == 0) s.getRow(y)[x] = static_cast<uint8_t>(v);
            else {
                uint8_t* p = s.getRow(y) + x * 4;
                p[0] = p[1] = p[2] = static_cast<uint8_t>(v);
                p[3] = static_cast<uint8_t>(alpha);
            }
        }
    }
    return s;
}

int Blue(CSurface& s, int x, int y) { return s.getRow(y)[x * 4]; }
int Alpha(CSurface& s, int x, int y) { return s.getRow(y)[x * 4 + 3]; }

std::vector<int> Blues(CSurface& s)
{
    std::vector<int> v;
    for (int y = 0; y < s.getHeight(); ++y)
        for (int x = 0; x < s.getWidth(); ++x) v.push_back(Blue(s, x, y));
    return v;
}

// Both builders must agree; the test then looks at the fast one's result.
bool BuildBoth(CSurface& image, CSurface* mask, const CRectF& clip, const CMatrix2D& world, int tw, int th,
               CSurface& out, int& x, int& y)
{
    CSurface reference;
    int rx = -7, ry = -7;
    const bool referenceFailed = BuildTransformedImageReference(image, mask, clip, world, tw, th, reference, rx, ry);
    const bool failed = BuildTransformedImage(image, mask, clip, world, tw, th, out, x, y);
    EXPECT_EQ(failed, referenceFailed);
    if (!failed && !referenceFailed) {
        EXPECT_EQ(x, rx);
        EXPECT_EQ(y, ry);
        EXPECT_EQ(out.getFormat(), reference.getFormat());
        EXPECT_EQ(0, std::memcmp(out.data(), reference.data(), static_cast<size_t>(out.getByteSize())));
    }
    return failed;
}

TEST(TransformedImage, TranslationWithClipCopiesThePixels)
{
    CSurface image = Grey(4, 3, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}, 2, 77);
    CSurface out;
    int x = 0, y = 0;
    // The clip's fractional edges round half up to pixels 1..2, 1..2; the
    // translation 5.5, 7.4 puts the copy at 6, 7.
    ASSERT_FALSE(BuildBoth(image, nullptr, CRectF(0.5f, 1.f, 2.f, 2.4f), CMatrix2D(1, 0, 5.5f, 0, 1, 7.4f), 100, 100, out, x, y));
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(out.getFormat(), 2);
    EXPECT_EQ(Blues(out), (std::vector<int>{11, 12, 21, 22}));
    EXPECT_EQ(Alpha(out, 1, 1), 77);
}

TEST(TransformedImage, TranslationWithMaskScalesAlpha)
{
    CSurface image = Grey(2, 2, {1, 2, 3, 4}, 1);
    CSurface mask = Grey(2, 2, {0, 127, 255, 63}, 0);
    CSurface out;
    int x = 0, y = 0;
    ASSERT_FALSE(BuildBoth(image, &mask, CRectF(), CMatrix2D(1, 0, 0, 0, 1, 0), 10, 10, out, x, y));
    EXPECT_EQ(out.getFormat(), 2);
    // A format 1 image counts as alpha 255: 255 * (m + 1) >> 8.
    EXPECT_EQ(Alpha(out, 0, 0), 0);
    EXPECT_EQ(Alpha(out, 1, 0), 127);
    EXPECT_EQ(Alpha(out, 0, 1), 255);
    EXPECT_EQ(Alpha(out, 1, 1), 63);
    EXPECT_EQ(Blues(out), (std::vector<int>{1, 2, 3, 4}));
}

TEST(TransformedImage, QuarterTurnOfATinyImage)
{
    // Source 2 x 3; x' = -y + 3, y' = x. Output pixel (X, Y) samples source
    // (Y, 2 - X) exactly (fractions 0): interior pixels mix with weights 256, 1,
    // 1, 1; the last column and row copy.
    CSurface image = Grey(2, 3, {10, 200, 40, 100, 60, 250}, 1);
    CSurface out;
    int x = -1, y = -1;
    ASSERT_FALSE(BuildBoth(image, nullptr, CRectF(), CMatrix2D(0, -1, 3, 1, 0, 0), 50, 50, out, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ASSERT_EQ(out.getWidth(), 3);
    ASSERT_EQ(out.getHeight(), 2);
    // (X=1, Y=0): (256*40 + 100 + 60 + 250) >> 8 = 10650 >> 8 = 41;
    // (X=2, Y=0): (256*10 + 200 + 40 + 100) >> 8 = 2900 >> 8 = 11.
    EXPECT_EQ(Blues(out), (std::vector<int>{60, 41, 11, 250, 100, 200}));
    EXPECT_EQ(Alpha(out, 1, 0), 255);
}

TEST(TransformedImage, DoubleSizeMixesWithTheEightBitWeights)
{
    // p = X/2 - 0.25: columns 0 and 3 (and rows) copy the nearest pixel,
    // columns 1 and 2 mix with fx = 64 and 192.
    CSurface image = Grey(2, 2, {0, 100, 200, 40}, 2);
    CSurface out;
    int x = -1, y = -1;
    ASSERT_FALSE(BuildBoth(image, nullptr, CRectF(), CMatrix2D(2, 0, 0, 0, 2, 0), 50, 50, out, x, y));
    ASSERT_EQ(out.getWidth(), 4);
    ASSERT_EQ(out.getHeight(), 4);
    // fx = fy = 64: weights 144, 49, 49, 17 -> (100*49 + 200*49 + 40*17) >> 8 = 15380 >> 8 = 60
    // fx 192, fy 64: 48, 145, 16, 49 -> (14500 + 3200 + 1960) >> 8 = 76
    // fx 64, fy 192: 48, 17, 144, 49 -> (1700 + 28800 + 1960) >> 8 = 126
    // fx = fy = 192: 16, 49, 48, 145 -> (4900 + 9600 + 5800) >> 8 = 79
    EXPECT_EQ(Blues(out), (std::vector<int>{0, 0, 100, 100,
                                            0, 60, 76, 100,
                                            200, 126, 79, 40,
                                            200, 200, 40, 40}));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Alpha(out, i % 4, i / 4), 255);
}

TEST(TransformedImage, OpaqueWhiteStaysWhite)
{
    // The weights sum to 257..259, so the mix of four 255s exceeds 255 before the clamp.
    CSurface image = Grey(5, 5, std::vector<int>(25, 255), 2, 255);
    CSurface out;
    int x = 0, y = 0;
    CMatrix2D world(1.37f, 0.31f, 2.2f, -0.29f, 1.41f, 3.3f);
    ASSERT_FALSE(BuildBoth(image, nullptr, CRectF(), world, 50, 50, out, x, y));
    int inside = 0;
    for (int py = 0; py < out.getHeight(); ++py) {
        for (int px = 0; px < out.getWidth(); ++px) {
            uint32_t v;
            std::memcpy(&v, out.getRow(py) + px * 4, 4);
            EXPECT_TRUE(v == 0xFFFFFFFFu || v == 0) << px << "," << py;
            inside += v != 0;
        }
    }
    EXPECT_GT(inside, 25);
}

TEST(TransformedImage, MaskIsReadAtThePixelHoldingThePoint)
{
    CSurface image = Grey(2, 2, {0, 100, 200, 40}, 2);
    CSurface mask = Grey(2, 2, {0, 127, 255, 63}, 0);
    CSurface out;
    int x = 0, y = 0;
    ASSERT_FALSE(BuildBoth(image, &mask, CRectF(), CMatrix2D(2, 0, 0, 0, 2, 0), 50, 50, out, x, y));
    EXPECT_EQ(out.getFormat(), 2);
    // Output (1, 1) maps to 0.75, 0.75 in pixel (0, 0); (2, 1) to pixel (1, 0);
    // (1, 2) to (0, 1); (3, 3) to (1, 1). Alpha 255 * (m + 1) >> 8.
    EXPECT_EQ(Alpha(out, 1, 1), 0);
    EXPECT_EQ(Alpha(out, 2, 1), 127);
    EXPECT_EQ(Alpha(out, 1, 2), 255);
    EXPECT_EQ(Alpha(out, 3, 3), 63);
    EXPECT_EQ(Blue(out, 2, 1), 76);  // colour is mixed as without the mask
}

TEST(TransformedImage, GreyImageBecomesOpaqueFormat1)
{
    CSurface image = Grey(2, 2, {0, 100, 200, 40}, 0);
    CSurface out;
    int x = 0, y = 0;
    ASSERT_FALSE(BuildBoth(image, nullptr, CRectF(), CMatrix2D(2, 0, 0, 0, 2, 0), 50, 50, out, x, y));
    EXPECT_EQ(out.getFormat(), 1);
    EXPECT_EQ(Blue(out, 1, 1), 60);
    EXPECT_EQ(out.getRow(1)[4 + 1], 60);
    EXPECT_EQ(out.getRow(1)[4 + 2], 60);
    EXPECT_EQ(Alpha(out, 1, 1), 255);
}

TEST(TransformedImage, NothingVisibleLeavesTheOutputAlone)
{
    CSurface image = Grey(2, 2, {1, 2, 3, 4}, 1);
    CSurface out;
    ASSERT_FALSE(out.create(3, 3, 1, 0));
    int x = 42, y = 43;
    EXPECT_TRUE(BuildBoth(image, nullptr, CRectF(), CMatrix2D(2, 0, -10, 0, 2, 0), 50, 50, out, x, y));
    EXPECT_TRUE(BuildBoth(image, nullptr, CRectF(), CMatrix2D(0.5f, 0.5f, 60, -0.5f, 0.5f, 10), 50, 50, out, x, y));
    EXPECT_TRUE(BuildBoth(image, nullptr, CRectF(), CMatrix2D(1, 0, 50, 0, 1, 0), 50, 50, out, x, y));
    EXPECT_TRUE(BuildBoth(image, nullptr, CRectF(), CMatrix2D(2, 4, 0, 1, 2, 0), 50, 50, out, x, y));  // flat
    EXPECT_TRUE(BuildBoth(image, nullptr, CRectF(5, 5, 2, 2), CMatrix2D(2, 0, 0, 0, 2, 0), 50, 50, out, x, y));
    CSurface empty;
    EXPECT_TRUE(BuildBoth(empty, nullptr, CRectF(), CMatrix2D(2, 0, 0, 0, 2, 0), 50, 50, out, x, y));
    EXPECT_EQ(x, 42);
    EXPECT_EQ(y, 43);
    EXPECT_EQ(out.getWidth(), 3);
}

TEST(TransformedImage, BoxIsCutToTheTarget)
{
    CSurface image = Grey(2, 2, {0, 100, 200, 40}, 2);
    CSurface out;
    int x = -1, y = -1;
    // The double-size picture above moved up-left by one pixel, in a 2 x 2 target.
    ASSERT_FALSE(BuildBoth(image, nullptr, CRectF(), CMatrix2D(2, 0, -1, 0, 2, -1), 2, 2, out, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ASSERT_EQ(out.getWidth(), 2);
    ASSERT_EQ(out.getHeight(), 2);
    EXPECT_EQ(Blues(out), (std::vector<int>{60, 76, 126, 79}));
}

// FNV-1a, 64 bits, fed one byte or one little-endian 32-bit number at a time.
constexpr uint64_t kFnvOffset = 14695981039346656037u;
uint64_t Fnv1a(uint64_t hash, uint8_t byte) { return (hash ^ byte) * 1099511628211u; }
uint64_t Fnv1a(uint64_t hash, int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) hash = Fnv1a(hash, static_cast<uint8_t>(uint32_t(value) >> shift));
    return hash;
}

// Random matrices, images, clips and masks through both builders; answers the
// number of results that differ in any byte, size, position or failure. When
// asked, referenceChecksum gets a checksum of everything the reference builder
// answered: each round's "nothing visible" answer and, when something is,
// the position, size, format and bytes of the image.
int Mismatches(int rounds, uint32_t seed, uint64_t* referenceChecksum = nullptr)
{
    uint64_t checksum = kFnvOffset;
    std::mt19937 random(seed);
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(random() % 100000) / 100000.f; };
    int mismatches = 0;
    for (int round = 0; round < rounds; ++round) {
        const int format = static_cast<int>(random() % 3);
        const int w = 1 + static_cast<int>(random() % 40), h = 1 + static_cast<int>(random() % 40);
        CSurface image;
        image.create(w, h, format, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < image.getPitch(); ++x) image.getRow(y)[x] = static_cast<uint8_t>(random() >> 24);
        CSurface mask;
        const bool masked = random() % 3 == 0;
        if (masked) {
            mask.create(w, h, random() % 2 ? 0 : 2, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < mask.getPitch(); ++x) mask.getRow(y)[x] = static_cast<uint8_t>(random() >> 24);
        }
        CRectF clip;
        if (random() % 3 == 0) clip = CRectF(uniform(-2, 10), uniform(-2, 10), uniform(0, 30), uniform(0, 30));
        const float angle = uniform(-3.2f, 3.2f);
        const float sx = uniform(0.2f, 3.f) * (random() % 5 == 0 ? -1.f : 1.f), sy = uniform(0.2f, 3.f);
        const float shear = random() % 4 == 0 ? uniform(-1, 1) : 0.f;
        const float ca = std::cos(angle), sa = std::sin(angle);
        CMatrix2D world(ca * sx, -sa * sy + shear, uniform(-20, 80), sa * sx, ca * sy, uniform(-20, 80));
        if (random() % 6 == 0) world = CMatrix2D(sx, 0, uniform(-20, 80), 0, sy, uniform(-20, 80));
        else if (random() % 5 == 0) world = CMatrix2D(1, 0, uniform(-20, 80), 0, 1, uniform(-20, 80));
        CSurface fast, reference;
        int fx = 0, fy = 0, rx = 0, ry = 0;
        const bool fastFailed = BuildTransformedImage(image, masked ? &mask : nullptr, clip, world, 64, 48, fast, fx, fy);
        const bool referenceFailed =
            BuildTransformedImageReference(image, masked ? &mask : nullptr, clip, world, 64, 48, reference, rx, ry);
        const bool same = fastFailed == referenceFailed &&
                          (fastFailed || (fx == rx && fy == ry && fast.getWidth() == reference.getWidth() &&
                                          fast.getHeight() == reference.getHeight() &&
                                          fast.getFormat() == reference.getFormat() &&
                                          std::memcmp(fast.data(), reference.data(), size_t(fast.getByteSize())) == 0));
        mismatches += same ? 0 : 1;
        checksum = Fnv1a(checksum, static_cast<uint8_t>(referenceFailed));
        if (!referenceFailed) {
            for (int32_t value : {rx, ry, reference.getWidth(), reference.getHeight(), reference.getFormat()})
                checksum = Fnv1a(checksum, value);
            for (int64_t i = 0; i < reference.getByteSize(); ++i) checksum = Fnv1a(checksum, reference.data()[i]);
        }
    }
    if (referenceChecksum) *referenceChecksum = checksum;
    return mismatches;
}

// The checksum of the reference builder's answers over the 600 rounds of seed
// 77 below. It pins the pictures themselves, so a change to the builder that
// alters them is caught even when the fast builder changes alike. A new value
// here means the transformed images changed, which must be a deliberate
// decision (and the hand-computed cases above with it). The rounds use
// std::mt19937's raw numbers, no distributions, so they are the same with every
// standard library; the angles go through std::cos and std::sin in single
// precision, which we take from glibc. The reference builder is plain code
// whatever SIMD the machine has (QUORVEL_NO_SIMD changes nothing).
constexpr uint64_t kReferenceChecksum = 0x202f03d6b839bd0bu;

// The fast builder gives the reference bytes everywhere, edges and interiors
// alike, and the reference gives the pinned pictures.
TEST(TransformedImage, FastBuilderMatchesTheReference)
{
    uint64_t checksum = 0;
    EXPECT_EQ(Mismatches(600, 77, &checksum), 0);
    EXPECT_EQ(checksum, kReferenceChecksum);
}

// The same without SIMD (the switch is read once, so in a fresh copy of the program).
TEST(TransformedImage, PlainLoopsMatchTheReference)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("QUORVEL_NO_SIMD", "1", 1);
            std::exit(Mismatches(300, 78) == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Matrices far from the usual: tiny and huge scales, nearly flat shears, far
// translations. Nothing may read outside the image, and both builders agree.
TEST(TransformedImage, ExtremeMatricesStayInside)
{
    CSurface image = Grey(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 2);
    const CMatrix2D worlds[] = {
        CMatrix2D(1e-4f, 0, 5, 0, 1e-4f, 5),       CMatrix2D(5000, 1, -7000, 0.5f, 3000, -4000),
        CMatrix2D(1e6f, 0, -1e6f, 0, 1e6f, -1e6f), CMatrix2D(1, 1, 0, 1, 1.0001f, 0),
        CMatrix2D(0.7f, -0.7f, 3e8f, 0.7f, 0.7f, 10), CMatrix2D(-1, 0, 3, 0, -1, 3),
        CMatrix2D(1, 0, 1e20f, 0, 1, 0),            CMatrix2D(2, 0, -1e20f, 0, 2, 0),
    };
    for (const CMatrix2D& world : worlds) {
        CSurface out;
        int x = 0, y = 0;
        BuildBoth(image, nullptr, CRectF(), world, 64, 48, out, x, y);
    }
}

TEST(TransformedImage, HalfTurnLandsOnPixelCentres)
{
    // p = 2 - X: output (0, 0) reads source (2, 2), on the last row and column,
    // as a copy; output (2, 2) reads source (0, 0) mixed with weights 256, 1, 1, 1.
    CSurface image = Grey(3, 3, {200, 250, 3, 250, 250, 6, 7, 8, 9}, 2);
    CSurface out;
    int x = 0, y = 0;
    ASSERT_FALSE(BuildBoth(image, nullptr, CRectF(), CMatrix2D(-1, 0, 3, 0, -1, 3), 64, 48, out, x, y));
    EXPECT_EQ(Blues(out)[0], 9);
    EXPECT_EQ(Blues(out)[8], 202);  // (256*200 + 250 + 250 + 250) >> 8 = 51950 >> 8
}

}  // namespace
