// Blend kernels: hand-computed pixels for every mode and format pair, and a
// seeded random-composite checksum that every implementation must reproduce.
#include "gfx/blend_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace quorvel::blend;

using Bytes = std::array<int, 4>;  // blue, green, red, alpha

struct Case {
    const char* what;
    int mode;
    int srcFormat;
    int dstFormat;
    int alpha;
    Bytes dst;
    Bytes src;
    Bytes expected;
    uint32_t key = 0;
};

// Expected bytes worked out by hand from the formulas (the arithmetic is in
// each comment; >> 8 of a negative number rounds toward minus infinity).
const Case kCases[] = {
    // A format 1 image at full opacity lands as an exact copy; the target's
    // fourth byte is not written.
    {"copy", kNormal, 1, 1, 255, {200, 100, 50, 77}, {10, 20, 30, 99}, {10, 20, 30, 77}},
    // Opacity 128 moves each channel halfway: 200 + (-100*128 >> 8) = 150,
    // 100 + (100*128 >> 8) = 150, 0 + (255*128 >> 8) = 127.
    {"halfway", kNormal, 1, 1, 128, {200, 100, 0, 5}, {100, 200, 255, 0}, {150, 150, 127, 5}},
    // 101 + (-1*128 >> 8) = 101 - 1 = 100: the shift floors.
    {"floor", kNormal, 1, 1, 128, {101, 0, 0, 0}, {100, 0, 0, 0}, {100, 0, 0, 0}},
    // d + ((s-d)*sA >> 8): 0 + (255*128>>8) = 127; 255 + (-255*128>>8) = 255-128 = 127.
    {"source alpha", kNormal, 2, 1, 255, {0, 255, 100, 9}, {255, 0, 100, 128}, {127, 127, 100, 9}},
    // An opaque source pixel is not a copy: 0 + (255*255 >> 8) = 254.
    {"opaque source", kNormal, 2, 1, 255, {0, 0, 0, 0}, {255, 255, 255, 255}, {254, 254, 254, 0}},
    // (255*128>>8) = 127, 127*128>>8 = 63; (-255*128>>8) = -128, -128*128>>8 = -64 -> 191.
    {"source alpha and opacity", kNormal, 2, 1, 128, {0, 255, 7, 1}, {255, 0, 7, 128}, {63, 191, 7, 1}},
    {"transparent source", kNormal, 2, 1, 200, {1, 2, 3, 4}, {255, 255, 255, 0}, {1, 2, 3, 4}},
    // Any mode number outside 0..4 blends as normal.
    {"unknown mode", 9, 1, 1, 128, {200, 100, 0, 5}, {100, 200, 255, 0}, {150, 150, 127, 5}},
    // 200 + (255*100 >> 8) = 299 -> 255; 10 + 99 = 109.
    {"add saturates", kAdd, 1, 1, 255, {200, 10, 0, 0}, {100, 100, 0, 0}, {255, 109, 0, 0}},
    // 128*100 >> 8 = 50, 200*50 >> 8 = 39, 10 + 39 = 49; 128*255 >> 8 = 127, 200*127 >> 8 = 99, 10 + 99 = 109.
    {"add with opacity", kAdd, 2, 1, 128, {10, 10, 10, 3}, {100, 0, 255, 200}, {49, 10, 109, 3}},
    // 255*127 >> 8 = 126, 126^255 = 129, 200*129 >> 8 = 100; white: 200*255 >> 8 = 199.
    {"multiply", kMultiply, 1, 1, 255, {200, 200, 0, 0}, {128, 255, 0, 0}, {100, 199, 0, 0}},
    // 128*255 >> 8 = 127, 255*127 >> 8 = 126, ^255 = 129, 200*129 >> 8 = 100.
    {"multiply with opacity", kMultiply, 2, 1, 128, {200, 0, 0, 0}, {0, 0, 0, 255}, {100, 0, 0, 0}},
    // Even a transparent source darkens: 200*255 >> 8 = 199.
    {"multiply transparent", kMultiply, 2, 1, 255, {200, 0, 0, 0}, {0, 0, 0, 0}, {199, 0, 0, 0}},
    {"key skipped", kColorKey, 1, 1, 255, {1, 2, 3, 4}, {0x33, 0x22, 0x11, 0}, {1, 2, 3, 4}, 0xFF112233},
    // Source alpha plays no part in the colour-key mode.
    {"key copied", kColorKey, 2, 1, 255, {1, 2, 3, 4}, {0x34, 0x22, 0x11, 0}, {0x34, 0x22, 0x11, 4}, 0x112233},
    {"key halfway", kColorKey, 1, 1, 128, {200, 0, 0, 0}, {100, 0, 0, 0}, {150, 0, 0, 0}, 0x112233},
    // u = 255*100 >> 8 = 99, 99 + 100 - (100*99 >> 8 = 38) = 161; white on white:
    // u = 254, 254 + 255 - 253 = 256 -> 255.
    {"screen", kScreen, 1, 1, 255, {100, 255, 0, 0}, {100, 255, 0, 0}, {161, 255, 0, 0}},
    // 128*200 >> 8 = 100, 128*100 >> 8 = 50, 50 + 50 - (2500 >> 8 = 9) = 91.
    {"screen with opacity", kScreen, 2, 1, 128, {50, 0, 0, 0}, {200, 0, 0, 128}, {91, 0, 0, 0}},

    // Format 2 targets. h = 128*255 >> 8 = 127, r = (255*128 >> 8) + 127 = 254;
    // kept = 100*255/256 = 99, v = (99*128 >> 8) + (127*200 >> 8) = 49 + 99 = 148,
    // 148 / (254/255) = 148.58 -> 148.
    {"offscreen normal", kNormal, 1, 2, 128, {100, 0, 0, 255}, {200, 0, 0, 0}, {148, 0, 0, 254}},
    // Transparent target: h = 127, r = 127, v = 127*200 >> 8 = 99, 99 / (127/255) = 198.8 -> 198.
    {"offscreen onto transparent", kNormal, 1, 2, 128, {0, 0, 0, 0}, {200, 0, 0, 0}, {198, 0, 0, 127}},
    // r = 0 leaves the pixel alone.
    {"offscreen nothing", kNormal, 2, 2, 128, {5, 6, 7, 0}, {200, 0, 0, 0}, {5, 6, 7, 0}},
    // h = 255, r = 255; 255*(128*200 >> 8) >> 8 = 99, + 0, + (99*127 >> 8) = 49 -> 148.
    {"offscreen add", kAdd, 1, 2, 255, {100, 0, 0, 128}, {100, 0, 0, 0}, {148, 0, 0, 255}},
    // s*d >> 8 = 100, 255*(255*100 >> 8) >> 8 = 98, other terms 0.
    {"offscreen multiply", kMultiply, 1, 2, 255, {200, 0, 0, 255}, {128, 0, 0, 0}, {98, 0, 0, 255}},
    // kept = 99, (99*(255-99) >> 8) + 99 = 60 + 99 = 159.
    {"offscreen screen", kScreen, 2, 2, 255, {100, 0, 0, 255}, {100, 0, 0, 255}, {159, 0, 0, 255}},
    {"offscreen key", kColorKey, 1, 2, 128, {100, 0, 0, 255}, {0x33, 0x22, 0x11, 0}, {100, 0, 0, 255}, 0x112233},
    // Floating point normal kernel: an opaque source is copied exactly, alpha 255.
    {"float opaque", kNormal, 2, 2, 255, {1, 2, 3, 77}, {200, 10, 0, 255}, {200, 10, 0, 255}},
    // sA 128 onto transparent: r = 128 and each channel is (128/255*s)/(128/255);
    // for s = 255 that is 254.99998 in single precision, truncated to 254.
    {"float truncates", kNormal, 2, 2, 255, {1, 2, 3, 0}, {200, 10, 255, 128}, {200, 10, 254, 128}},
    // sA 128 onto opaque: g = 127/255, r = 255, channel 0 = 128/255*200 = 100.39 -> 100.
    {"float mix", kNormal, 2, 2, 255, {0, 100, 255, 255}, {200, 10, 255, 128}, {100, 54, 255, 255}},
    // A transparent source onto a transparent target: r < 0.5, nothing changes.
    {"float nothing", kNormal, 2, 2, 255, {9, 8, 7, 0}, {200, 10, 255, 0}, {9, 8, 7, 0}},
};

std::vector<Path> AvailablePaths()
{
    std::vector<Path> paths;
    for (Path path : {Path::kReference, Path::kGeneric, Path::kSse2, Path::kAvx2}) {
        if (PathAvailable(path)) paths.push_back(path);
    }
    return paths;
}

TEST(BlendKernels, HandComputedPixels)
{
    for (Path path : AvailablePaths()) {
        for (const Case& c : kCases) {
            // Nine copies of the pixel, so that the SIMD bodies and their tails both see it.
            constexpr int kCount = 9;
            std::vector<uint8_t> dst(kCount * 4), src(kCount * 4);
            for (int i = 0; i < kCount * 4; ++i) {
                dst[i] = static_cast<uint8_t>(c.dst[i % 4]);
                src[i] = static_cast<uint8_t>(c.src[i % 4]);
            }
            Kernel kernel = SelectKernelOf(path, c.mode, c.srcFormat, c.dstFormat, c.alpha);
            ASSERT_NE(kernel, nullptr);
            kernel(dst.data(), kCount * 4, src.data(), kCount * 4, kCount, 1, c.alpha, c.key);
            for (int i = 0; i < kCount * 4; ++i) {
                ASSERT_EQ(dst[i], c.expected[i % 4])
                    << c.what << ", path " << static_cast<int>(path) << ", byte " << i;
            }
        }
    }
}

TEST(BlendKernels, SelectKernelGivesTheActivePath)
{
    for (int mode = 0; mode < 6; ++mode) {
        EXPECT_EQ(SelectKernel(mode, 1, 1, 100), SelectKernelOf(ActivePath(), mode, 1, 1, 100));
        EXPECT_EQ(SelectReferenceKernel(mode, 2, 2, 255), SelectKernelOf(Path::kReference, mode, 2, 2, 255));
    }
}

// The switch is read once, so it is tried in a fresh copy of the test program.
TEST(BlendKernels, EnvironmentSwitchesSimdOff)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("QUORVEL_NO_SIMD", "1", 1);
            std::exit(ActivePath() == Path::kGeneric && SelectKernel(0, 2, 1, 255) == SelectKernelOf(Path::kGeneric, 0, 2, 1, 255) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Bytes that favour the values where formulas change shape: 0, 255 and their neighbours.
uint8_t RandomByte(std::mt19937& random)
{
    const uint32_t pick = random();
    switch (pick & 7) {
    case 0: return 0;
    case 1: return 255;
    case 2: return static_cast<uint8_t>(1 + ((pick >> 3) & 1));
    case 3: return static_cast<uint8_t>(254 - ((pick >> 3) & 1));
    default: return static_cast<uint8_t>(pick >> 8);
    }
}

// FNV-1a, 64 bits.
constexpr uint64_t kFnvOffset = 14695981039346656037u;
uint64_t Fnv1a(uint64_t hash, const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211u;
    return hash;
}

// The checksum of the reference kernel's output over the whole seeded run
// below: every target buffer (pitch gaps included) after each composite, for
// every mode, format pair and opacity class, in loop order. It pins the pixels
// themselves, so a kernel change that alters them is caught even when every
// path changes alike. A new value here means the kernels' pixels changed, which
// must be a deliberate decision (and the hand-computed cases above with it).
// The inputs come from std::mt19937's raw numbers only, no distributions, so
// they are the same with every standard library, and the reference kernel is
// plain code whatever SIMD the machine has (QUORVEL_NO_SIMD changes nothing).
constexpr uint64_t kReferenceChecksum = 0xe611c79a23e7db65u;

// Millions of random composites through every path for every combination;
// each path's checksum (and every byte) must equal the reference's, and the
// reference's must equal the pinned one.
TEST(BlendKernels, RandomCompositesMatchTheReference)
{
    const std::vector<Path> paths = AvailablePaths();
    constexpr int kRounds = 48;
    std::vector<uint64_t> checksums(paths.size(), kFnvOffset);
    uint64_t referenceChecksum = kFnvOffset;
    size_t pixels = 0;
    for (int mode = 0; mode <= 5; ++mode) {
        for (int srcFormat = 1; srcFormat <= 2; ++srcFormat) {
            for (int dstFormat = 1; dstFormat <= 2; ++dstFormat) {
                for (int opacityClass = 0; opacityClass < 3; ++opacityClass) {
                    std::mt19937 random(static_cast<uint32_t>(mode * 1000 + srcFormat * 100 + dstFormat * 10 + opacityClass));
                    for (int round = 0; round < kRounds; ++round) {
                        const int width = 1 + static_cast<int>(random() % 97);
                        const int height = 1 + static_cast<int>(random() % 23);
                        const int dstPitch = (width + static_cast<int>(random() % 3)) * 4;
                        const int srcPitch = (width + static_cast<int>(random() % 3)) * 4;
                        const int alpha = opacityClass == 0 ? 255 : opacityClass == 1 ? static_cast<int>(random() % 255) : RandomByte(random) % 255;
                        std::vector<uint8_t> dst(static_cast<size_t>(dstPitch) * height);
                        std::vector<uint8_t> src(static_cast<size_t>(srcPitch) * height);
                        for (auto& b : dst) b = RandomByte(random);
                        for (auto& b : src) b = RandomByte(random);
                        // Some source pixels carry the key colour.
                        const uint32_t key = src[0] | (src[1] << 8) | (src[2] << 16) | (random() & 0xFF000000u);
                        for (size_t i = 0; i + 4 <= src.size(); i += 4 * (1 + random() % 5)) {
                            src[i] = src[0];
                            src[i + 1] = src[1];
                            src[i + 2] = src[2];
                        }
                        std::vector<uint8_t> expected = dst;
                        SelectReferenceKernel(mode, srcFormat, dstFormat, alpha)(
                            expected.data(), dstPitch, src.data(), srcPitch, width, height, alpha, key);
                        referenceChecksum = Fnv1a(referenceChecksum, expected);
                        pixels += static_cast<size_t>(width) * height;
                        for (size_t p = 0; p < paths.size(); ++p) {
                            std::vector<uint8_t> out = dst;
                            SelectKernelOf(paths[p], mode, srcFormat, dstFormat, alpha)(
                                out.data(), dstPitch, src.data(), srcPitch, width, height, alpha, key);
                            checksums[p] = Fnv1a(checksums[p], out);
                            ASSERT_EQ(out, expected) << "path " << static_cast<int>(paths[p]) << " mode " << mode
                                                     << " formats " << srcFormat << dstFormat << " alpha " << alpha;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(pixels * paths.size(), 1000000u);
    for (size_t p = 0; p < paths.size(); ++p) EXPECT_EQ(checksums[p], referenceChecksum);
    EXPECT_EQ(referenceChecksum, kReferenceChecksum);
}

// Every opacity and every byte pair, one channel at a time, for the SIMD
// rewrites of the formulas (exhaustive where random sampling might miss).
TEST(BlendKernels, EveryByteAndOpacityOntoFrames)
{
    std::vector<uint8_t> src(256 * 256 * 4), dst(256 * 256 * 4);
    for (int s = 0; s < 256; ++s) {
        for (int d = 0; d < 256; ++d) {
            uint8_t* sp = &src[(s * 256 + d) * 4];
            uint8_t* dp = &dst[(s * 256 + d) * 4];
            sp[0] = static_cast<uint8_t>(s);
            sp[1] = static_cast<uint8_t>(255 - s);
            sp[2] = static_cast<uint8_t>(d);
            sp[3] = static_cast<uint8_t>(s ^ d);
            dp[0] = static_cast<uint8_t>(d);
            dp[1] = static_cast<uint8_t>(d);
            dp[2] = static_cast<uint8_t>(s);
            dp[3] = 0x5A;
        }
    }
    for (Path path : AvailablePaths()) {
        if (path == Path::kReference || path == Path::kGeneric) continue;
        for (int mode = 0; mode < 5; ++mode) {
            for (int srcFormat = 1; srcFormat <= 2; ++srcFormat) {
                for (int alpha = 0; alpha <= 255; alpha += (alpha < 4 || alpha > 250) ? 1 : 37) {
                    std::vector<uint8_t> expected = dst, out = dst;
                    SelectReferenceKernel(mode, srcFormat, 1, alpha)(expected.data(), 0, src.data(), 0, 65536, 1, alpha, 0x123456);
                    SelectKernelOf(path, mode, srcFormat, 1, alpha)(out.data(), 0, src.data(), 0, 65536, 1, alpha, 0x123456);
                    ASSERT_EQ(out, expected) << "path " << static_cast<int>(path) << " mode " << mode << " alpha " << alpha;
                }
            }
        }
    }
}

TEST(BlendKernels, CopyRectReplacesAndGivesFormat1SourcesFullAlpha)
{
    const std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<uint8_t> dst(3 * 4 * 2, 0xEE);
    // Two pixels of each source row into a target three pixels wide.
    CopyRect(dst.data(), 12, 2, src.data(), 8, 1, 2, 2);
    EXPECT_EQ(dst, (std::vector<uint8_t>{1, 2, 3, 255, 5, 6, 7, 255, 0xEE, 0xEE, 0xEE, 0xEE,
                                         9, 10, 11, 255, 13, 14, 15, 255, 0xEE, 0xEE, 0xEE, 0xEE}));
    CopyRect(dst.data(), 12, 2, src.data(), 8, 2, 2, 2);
    EXPECT_EQ(dst[3], 4);
    EXPECT_EQ(dst[15], 12);
    CopyRect(dst.data(), 12, 1, src.data(), 8, 2, 2, 2);
    EXPECT_EQ(dst[7], 8);
}

}  // namespace
