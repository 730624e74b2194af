// The thumbnail resampler: hand-computed bilinear bytes on tiny images, the
// repeated halving of large reductions, and rectangles it must refuse.
#include "gfx/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using quorvel::CSurface;
using quorvel::Resample;

// A format 0 surface with the given bytes, row by row.
CSurface Bytes(int width, int height, const std::vector<int>& values)
{
    CSurface s;
    EXPECT_FALSE(s.create(width, height, 0, 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) s.getRow(y)[x] = static_cast<uint8_t>(values[y * width + x]);
    return s;
}

std::vector<int> Values(CSurface& s)
{
    std::vector<int> v;
    for (int y = 0; y < s.getHeight(); ++y)
        for (int x = 0; x < s.getWidth(); ++x) v.push_back(s.getRow(y)[x * s.getBytesPerPixel()]);
    return v;
}

CSurface Blank(int width, int height, int format)
{
    CSurface s;
    EXPECT_FALSE(s.create(width, height, format, 0));
    s.fill(0);
    return s;
}

// floor(a + f * (b - a) / 256), the mix of two bytes.
int Mix(int a, int b, int f) { return a + static_cast<int>(std::floor(f * (b - a) / 256.0)); }

TEST(Resample, HalvingOneRowPicksWeightsFromTheFixedPointWalk)
{
    // 4 -> 2: step trunc(4 * 65535 / 2) = 131070. Pixel 0 at p = 0 (index 0,
    // weight 0); pixel 1 at p = 131070: index 1, weight (131070 >> 8) & 255 = 255.
    CSurface source = Bytes(4, 1, {10, 200, 30, 250});
    CSurface out = Blank(2, 1, 0);
    ASSERT_FALSE(Resample(source, 0, 0, 4, 1, out));
    EXPECT_EQ(Values(out), (std::vector<int>{10, Mix(200, 30, 255)}));
    EXPECT_EQ(Values(out)[1], 30);  // 200 + floor(255 * -170 / 256) = 200 - 170
}

TEST(Resample, EnlargingMixesBothDirectionsAndClampsAtTheLastRowAndColumn)
{
    // 2x2 -> 3x3: step trunc(2 * 65535 / 3) = 43690; positions 0, 43690, 87380.
    // Indices 0, 0, 1; weights 0, 170, (87380 >> 8) & 255 = 341 & 255 = 85.
    CSurface source = Bytes(2, 2, {0, 255, 100, 20});
    CSurface out = Blank(3, 3, 0);
    ASSERT_FALSE(Resample(source, 0, 0, 2, 2, out));
    const int index[3] = {0, 0, 1};
    const int weight[3] = {0, 170, 85};
    std::vector<int> expected;
    auto at = [](int x, int y) {
        static const int v[2][2] = {{0, 255}, {100, 20}};
        return v[std::min(y, 1)][std::min(x, 1)];
    };
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            const int ix = index[x], iy = index[y];
            const int upper = Mix(at(ix, iy), at(ix + 1, iy), weight[x]);
            const int lower = Mix(at(ix, iy + 1), at(ix + 1, iy + 1), weight[x]);
            expected.push_back(Mix(upper, lower, weight[y]));
        }
    }
    EXPECT_EQ(Values(out), expected);
    // The bottom-right pixel reads past the last column and row: the
    // neighbours are clamped, so it mixes 20 with itself.
    EXPECT_EQ(Values(out)[8], 20);
}

TEST(Resample, EveryByteOfAPixelIsMixed)
{
    CSurface source;
    ASSERT_FALSE(source.create(2, 1, 1, 0));
    const uint8_t left[4] = {0, 100, 200, 255}, right[4] = {255, 50, 0, 0};
    for (int c = 0; c < 4; ++c) {
        source.getRow(0)[c] = left[c];
        source.getRow(0)[4 + c] = right[c];
    }
    // 2 -> 3: the middle pixel at p = 43690, index 0, weight 170.
    CSurface out = Blank(3, 1, 1);
    ASSERT_FALSE(Resample(source, 0, 0, 2, 1, out));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out.getRow(0)[4 + c], Mix(left[c], right[c], 170)) << c;
}

// One bilinear pass written out from the formula, for the halving test.
std::vector<int> Pass(const std::vector<int>& v, int sw, int sh, int w, int h)
{
    const int64_t stepX = static_cast<int64_t>(sw * 65535.0 / w), stepY = static_cast<int64_t>(sh * 65535.0 / h);
    std::vector<int> out;
    for (int y = 0; y < h; ++y) {
        const int64_t py = y * stepY;
        const int iy = static_cast<int>(py >> 16), fy = static_cast<int>((py >> 8) & 255);
        const int iy1 = std::min(iy + 1, sh - 1);
        for (int x = 0; x < w; ++x) {
            const int64_t px = x * stepX;
            const int ix = static_cast<int>(px >> 16), fx = static_cast<int>((px >> 8) & 255);
            const int ix1 = std::min(ix + 1, sw - 1);
            const int upper = Mix(v[iy * sw + ix], v[iy * sw + ix1], fx);
            const int lower = Mix(v[iy1 * sw + ix], v[iy1 * sw + ix1], fx);
            out.push_back(Mix(upper, lower, fy));
        }
    }
    return out;
}

TEST(Resample, AQuarterIsMadeByTwoHalvings)
{
    std::vector<int> values;
    for (int i = 0; i < 64; ++i) values.push_back((i * 37 + 11) % 256);
    CSurface source = Bytes(8, 8, values);
    CSurface out = Blank(2, 2, 0);
    ASSERT_FALSE(Resample(source, 0, 0, 8, 8, out));
    const std::vector<int> expected = Pass(Pass(values, 8, 8, 4, 4), 4, 4, 2, 2);
    EXPECT_EQ(Values(out), expected);
    // A single pass would only read the pixels at the walk's positions.
    EXPECT_NE(Values(out), Pass(values, 8, 8, 2, 2));
}

TEST(Resample, AnOddRectangleHalvesToTheRoundedUpSize)
{
    // 5 -> 1 (a fifth): 5 -> ceil(2.5) = 3 -> ceil(1.5) = 2 -> 1.
    const std::vector<int> values = {0, 60, 120, 180, 240};
    CSurface source = Bytes(5, 1, values);
    CSurface out = Blank(1, 1, 0);
    ASSERT_FALSE(Resample(source, 0, 0, 5, 1, out));
    const std::vector<int> expected = Pass(Pass(Pass(values, 5, 1, 3, 1), 3, 1, 2, 1), 2, 1, 1, 1);
    EXPECT_EQ(Values(out), expected);
}

TEST(Resample, TheRectangleStartsAtItsOrigin)
{
    // Source x 2..5 of a row: starting at trunc(2 * 65535) = 131070, index 1
    // with weight 255, so the first pixel is mostly pixel 2.
    CSurface source = Bytes(6, 1, {0, 10, 200, 30, 40, 50});
    CSurface out = Blank(4, 1, 0);
    ASSERT_FALSE(Resample(source, 2, 0, 4, 1, out));
    EXPECT_EQ(Values(out)[0], Mix(10, 200, 255));
}

TEST(Resample, RefusesWhatItCannotDo)
{
    CSurface source = Bytes(4, 4, std::vector<int>(16, 9));
    CSurface out = Blank(2, 2, 0);
    EXPECT_TRUE(Resample(source, 0, 0, 0, 4, out));
    EXPECT_TRUE(Resample(source, 0, 0, 4, -1, out));
    EXPECT_TRUE(Resample(source, 0, 0, std::nanf(""), 4, out));
    CSurface wide = Blank(2, 2, 1);  // four bytes per pixel against one
    EXPECT_TRUE(Resample(source, 0, 0, 4, 4, wide));
    CSurface empty;
    EXPECT_TRUE(Resample(source, 0, 0, 4, 4, empty));
    EXPECT_EQ(Values(out), std::vector<int>(4, 0));
}

TEST(Resample, ARectangleOutsideTheSourceReadsItsEdges)
{
    // Far outside to the right and below: every index clamps to the last
    // pixel, nothing is read outside the rows.
    CSurface source = Bytes(2, 2, {1, 2, 3, 4});
    CSurface out = Blank(3, 3, 0);
    ASSERT_FALSE(Resample(source, 100, 100, 3, 3, out));
    EXPECT_EQ(Values(out), std::vector<int>(9, 4));
    ASSERT_FALSE(Resample(source, -50, -50, 3, 3, out));
    EXPECT_EQ(Values(out), std::vector<int>(9, 1));
}

}  // namespace
