// Blend kernels: the reference formula, per-combination generic kernels and
// SIMD kernels for format 1 targets, picked from tables built once.
#include "gfx/blend_kernels.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/platform.h"

// The SIMD families pass wide vectors only between inlined helpers of one
// family, so the calling-convention notes about them do not matter here.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quorvel::blend {

namespace {

constexpr int kModes = 5;

int32_t NormalizeMode(int32_t mode) { return mode >= 0 && mode < kModes ? mode : kNormal; }

// ---------------------------------------------------------------------------
// Reference: one pixel at a time, straight from the formulas, with every
// choice made per pixel. Slow on purpose; it is what the other paths answer to.

// The division of a format 2 target's channel: v / (r / 255) in single
// precision, truncated toward zero. (r / 255 is rounded to float first, then
// the quotient is rounded to float, then cut to an integer.)
int DivideByCoverage(int v, int r)
{
    const float coverage = static_cast<float>(r) / 255.0f;
    const int value = static_cast<int>(static_cast<float>(v) / coverage);
    return std::min(value, 255);
}

void ReferencePixel(int mode, int srcFormat, int dstFormat, bool withOpacity, int a, uint32_t key,
                    uint8_t* d, const uint8_t* s)
{
    const int sA = srcFormat == 2 ? s[3] : 255;
    if (dstFormat == 1) {
        if (mode == kColorKey) {
            const uint32_t colour = s[0] | (s[1] << 8) | (s[2] << 16);
            if (colour == (key & 0x00FFFFFFu)) return;
        }
        for (int c = 0; c < 3; ++c) {
            const int sc = s[c];
            const int dc = d[c];
            int out = dc;
            switch (mode) {
            case kNormal:
                if (srcFormat == 1 && !withOpacity) out = sc;
                else if (srcFormat == 1) out = dc + ((sc - dc) * a >> 8);
                else if (withOpacity) out = dc + (((sc - dc) * a >> 8) * sA >> 8);
                else out = dc + ((sc - dc) * sA >> 8);
                break;
            case kAdd:
                out = withOpacity ? std::min(255, dc + (sA * (a * sc >> 8) >> 8))
                                  : std::min(255, dc + (sA * sc >> 8));
                break;
            case kMultiply:
                out = withOpacity ? dc * ((sA * (a * (255 - sc) >> 8) >> 8) ^ 0xFF) >> 8
                                  : dc * ((sA * (255 - sc) >> 8) ^ 0xFF) >> 8;
                break;
            case kColorKey:
                out = withOpacity ? dc + ((sc - dc) * a >> 8) : sc;
                break;
            case kScreen: {
                const int u = withOpacity ? sA * (a * sc >> 8) >> 8 : sA * sc >> 8;
                out = std::min(255, u + dc - (dc * u >> 8));
                break;
            }
            }
            d[c] = static_cast<uint8_t>(out);
        }
        return;
    }

    // Format 2 target.
    const int dA = d[3];
    if (mode == kNormal && srcFormat == 2 && !withOpacity) {
        // Floating point throughout, single precision, evaluated left to right
        // as written: g = (255 - sA) / 255, r = dA * g + sA,
        // channel = (sA / 255 * s + dA / 255 * g * d) / (r / 255).
        const float g = (255.0f - static_cast<float>(sA)) / 255.0f;
        const float r = static_cast<float>(dA) * g + static_cast<float>(sA);
        if (r < 0.5f) return;
        const float coverage = r / 255.0f;
        for (int c = 0; c < 3; ++c) {
            const float value = (static_cast<float>(sA) / 255.0f * static_cast<float>(s[c]) +
                                 static_cast<float>(dA) / 255.0f * g * static_cast<float>(d[c])) /
                                coverage;
            d[c] = static_cast<uint8_t>(std::min(static_cast<int>(value), 255));
        }
        d[3] = static_cast<uint8_t>(std::min(static_cast<int>(r), 255));
        return;
    }
    if (mode == kColorKey) {
        const uint32_t colour = s[0] | (s[1] << 8) | (s[2] << 16);
        if (colour == (key & 0x00FFFFFFu)) return;
    }
    const int h = withOpacity ? a * sA >> 8 : sA;
    const int r = (dA * (255 - h) >> 8) + h;
    if (r == 0) return;
    for (int c = 0; c < 3; ++c) {
        const int sc = s[c];
        const int dc = d[c];
        const int kept = dc * dA / 256;  // the target's colour weighted by its alpha
        int v = 0;
        switch (mode) {
        case kNormal:
        case kColorKey:
            v = ((kept * (255 - h)) >> 8) + (h * sc >> 8);
            break;
        case kAdd:
            v = (h * (dA * std::min(255, sc + dc) >> 8) >> 8) + ((kept * (255 - h)) >> 8) +
                (((h * sc >> 8) * (255 - dA)) >> 8);
            break;
        case kMultiply:
            v = (h * (dA * (sc * dc >> 8) >> 8) >> 8) + ((kept * (255 - h)) >> 8) +
                (((h * sc >> 8) * (255 - dA)) >> 8);
            break;
        case kScreen:
            v = (((h * sc >> 8) * (255 - kept)) >> 8) + kept;
            break;
        }
        d[c] = static_cast<uint8_t>(DivideByCoverage(v, r));
    }
    d[3] = static_cast<uint8_t>(r);
}

template <int Mode, int Src, int Dst, bool Op>
void ReferenceKernel(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                     int32_t width, int32_t height, int32_t alpha, uint32_t colorKey)
{
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            ReferencePixel(Mode, Src, Dst, Op, alpha, colorKey, dst + y * dstPitch + x * 4,
                           src + y * srcPitch + x * 4);
        }
    }
}

// ---------------------------------------------------------------------------
// Generic kernels: the same arithmetic with every choice made at compile time.

template <int Mode, int Src, bool Op>
inline void GenericPixel1(uint8_t* d, const uint8_t* s, int a, uint32_t key)
{
    const int sA = Src == 2 ? s[3] : 255;
    if constexpr (Mode == kColorKey) {
        const uint32_t colour = s[0] | (s[1] << 8) | (s[2] << 16);
        if (colour == key) return;
    }
    // A transparent source pixel leaves the target exactly as it was in these
    // modes (multiply still darkens by its >> 8, so it has no such exit).
    if constexpr (Src == 2 && (Mode == kNormal || Mode == kAdd || Mode == kScreen)) {
        if (sA == 0) return;
    }
    for (int c = 0; c < 3; ++c) {
        const int sc = s[c];
        const int dc = d[c];
        int out;
        if constexpr (Mode == kNormal) {
            if constexpr (Src == 1 && !Op) out = sc;
            else if constexpr (Src == 1) out = dc + ((sc - dc) * a >> 8);
            else if constexpr (Op) out = dc + (((sc - dc) * a >> 8) * sA >> 8);
            else out = dc + ((sc - dc) * sA >> 8);
        } else if constexpr (Mode == kAdd) {
            const int x1 = Op ? a * sc >> 8 : sc;
            out = std::min(255, dc + (sA * x1 >> 8));
        } else if constexpr (Mode == kMultiply) {
            const int x1 = Op ? a * (255 - sc) >> 8 : 255 - sc;
            out = dc * ((sA * x1 >> 8) ^ 0xFF) >> 8;
        } else if constexpr (Mode == kColorKey) {
            out = Op ? dc + ((sc - dc) * a >> 8) : sc;
        } else {
            const int x1 = Op ? a * sc >> 8 : sc;
            const int u = sA * x1 >> 8;
            out = std::min(255, u + dc - (dc * u >> 8));
        }
        d[c] = static_cast<uint8_t>(out);
    }
}

template <int Mode, int Src, bool Op>
void GenericRow1(uint8_t* d, const uint8_t* s, int32_t width, int32_t alpha, uint32_t colorKey)
{
    const uint32_t key = colorKey & 0x00FFFFFFu;
    for (int32_t x = 0; x < width; ++x) GenericPixel1<Mode, Src, Op>(d + x * 4, s + x * 4, alpha, key);
}

template <int Mode, int Src, bool Op>
inline void GenericPixel2(uint8_t* d, const uint8_t* s, int a, uint32_t key)
{
    const int sA = Src == 2 ? s[3] : 255;
    const int dA = d[3];
    if constexpr (Mode == kNormal && Src == 2 && !Op) {
        const float g = (255.0f - static_cast<float>(sA)) / 255.0f;
        const float r = static_cast<float>(dA) * g + static_cast<float>(sA);
        if (r < 0.5f) return;
        const float coverage = r / 255.0f;
        const float sourceWeight = static_cast<float>(sA) / 255.0f;
        const float targetWeight = static_cast<float>(dA) / 255.0f * g;
        for (int c = 0; c < 3; ++c) {
            const float value = (sourceWeight * static_cast<float>(s[c]) +
                                 targetWeight * static_cast<float>(d[c])) /
                                coverage;
            d[c] = static_cast<uint8_t>(std::min(static_cast<int>(value), 255));
        }
        d[3] = static_cast<uint8_t>(std::min(static_cast<int>(r), 255));
        return;
    } else {
        if constexpr (Mode == kColorKey) {
            const uint32_t colour = s[0] | (s[1] << 8) | (s[2] << 16);
            if (colour == key) return;
        }
        const int h = Op ? a * sA >> 8 : sA;
        const int r = (dA * (255 - h) >> 8) + h;
        if (r == 0) return;
        const float coverage = static_cast<float>(r) / 255.0f;
        for (int c = 0; c < 3; ++c) {
            const int sc = s[c];
            const int dc = d[c];
            const int kept = dc * dA / 256;
            int v;
            if constexpr (Mode == kNormal || Mode == kColorKey) {
                v = ((kept * (255 - h)) >> 8) + (h * sc >> 8);
            } else if constexpr (Mode == kAdd || Mode == kMultiply) {
                const int mixed = Mode == kAdd ? std::min(255, sc + dc) : sc * dc >> 8;
                v = (h * (dA * mixed >> 8) >> 8) + ((kept * (255 - h)) >> 8) +
                    (((h * sc >> 8) * (255 - dA)) >> 8);
            } else {
                v = (((h * sc >> 8) * (255 - kept)) >> 8) + kept;
            }
            const int value = static_cast<int>(static_cast<float>(v) / coverage);
            d[c] = static_cast<uint8_t>(std::min(value, 255));
        }
        d[3] = static_cast<uint8_t>(r);
    }
}

template <int Mode, int Src, int Dst, bool Op>
void GenericKernel(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                   int32_t width, int32_t height, int32_t alpha, uint32_t colorKey)
{
    const uint32_t key = colorKey & 0x00FFFFFFu;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* d = dst + y * dstPitch;
        const uint8_t* s = src + y * srcPitch;
        if constexpr (Dst == 1) {
            GenericRow1<Mode, Src, Op>(d, s, width, alpha, key);
        } else {
            for (int32_t x = 0; x < width; ++x) GenericPixel2<Mode, Src, Op>(d + x * 4, s + x * 4, alpha, key);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// SIMD families. x86-64 always has SSE2; AVX2 is used when the processor
// reports it. (The kernels need no byte shuffles, so SSSE3 would add nothing.)
#if defined(__x86_64__)
#define QUORVEL_HAVE_X86_SIMD 1
namespace {

#pragma GCC push_options
#pragma GCC target("sse2")
#define QV_NS sse2
#define QV_BYTES 16
#include "gfx/blend_kernels_simd.inc"
#undef QV_NS
#undef QV_BYTES
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2")
#define QV_NS avx2
#define QV_BYTES 32
#include "gfx/blend_kernels_simd.inc"
#undef QV_NS
#undef QV_BYTES
#pragma GCC pop_options

}  // namespace
#endif

namespace {

// Tables indexed [mode][src - 1][dst - 1][withOpacity].
using Table = std::array<std::array<std::array<std::array<Kernel, 2>, 2>, 2>, kModes>;

template <template <int, int, int, bool> class Maker, int Mode = 0, int Src = 1, int Dst = 1, int Op = 0>
void Fill(Table& table)
{
    table[Mode][Src - 1][Dst - 1][Op] = Maker<Mode, Src, Dst, Op != 0>::get();
    if constexpr (Op == 0) Fill<Maker, Mode, Src, Dst, 1>(table);
    else if constexpr (Dst == 1) Fill<Maker, Mode, Src, 2, 0>(table);
    else if constexpr (Src == 1) Fill<Maker, Mode, 2, 1, 0>(table);
    else if constexpr (Mode + 1 < kModes) Fill<Maker, Mode + 1, 1, 1, 0>(table);
}

template <int Mode, int Src, int Dst, bool Op>
struct ReferenceMaker {
    static Kernel get() { return &ReferenceKernel<Mode, Src, Dst, Op>; }
};
template <int Mode, int Src, int Dst, bool Op>
struct GenericMaker {
    static Kernel get() { return &GenericKernel<Mode, Src, Dst, Op>; }
};
#ifdef QUORVEL_HAVE_X86_SIMD
template <int Mode, int Src, int Dst, bool Op>
struct Sse2Maker {
    static Kernel get() { return Dst == 1 ? &sse2::Kernel<Mode, Src, Op> : &GenericKernel<Mode, Src, Dst, Op>; }
};
template <int Mode, int Src, int Dst, bool Op>
struct Avx2Maker {
    static Kernel get() { return Dst == 1 ? &avx2::Kernel<Mode, Src, Op> : &GenericKernel<Mode, Src, Dst, Op>; }
};
#endif

struct Tables {
    Table reference{};
    Table generic{};
    Table sse2{};
    Table avx2{};
    bool hasAvx2 = false;
    Path active = Path::kGeneric;

    Tables()
    {
        Fill<ReferenceMaker>(reference);
        Fill<GenericMaker>(generic);
#ifdef QUORVEL_HAVE_X86_SIMD
        Fill<Sse2Maker>(sse2);
        Fill<Avx2Maker>(avx2);
        __builtin_cpu_init();
        hasAvx2 = __builtin_cpu_supports("avx2");
        const std::optional<std::string> off = platform::EnvironmentVariable("QUORVEL_NO_SIMD");
        const bool simdOff = off && !off->empty() && *off != "0";
        if (!simdOff) active = hasAvx2 ? Path::kAvx2 : Path::kSse2;
#endif
    }

    const Table* of(Path path) const
    {
        switch (path) {
        case Path::kReference: return &reference;
        case Path::kGeneric: return &generic;
#ifdef QUORVEL_HAVE_X86_SIMD
        case Path::kSse2: return &sse2;
        case Path::kAvx2: return hasAvx2 ? &avx2 : nullptr;
#else
        default: return nullptr;
#endif
        }
        return nullptr;
    }
};

const Tables& GetTables()
{
    static const Tables tables;
    return tables;
}

Kernel Pick(const Table& table, int32_t mode, int32_t srcFormat, int32_t dstFormat, int32_t alpha)
{
    const int s = srcFormat == 1 ? 0 : 1;
    const int d = dstFormat == 1 ? 0 : 1;
    return table[NormalizeMode(mode)][s][d][alpha < 255 ? 1 : 0];
}

}  // namespace

Kernel SelectKernel(int32_t mode, int32_t srcFormat, int32_t dstFormat, int32_t alpha)
{
    const Tables& tables = GetTables();
    return Pick(*tables.of(tables.active), mode, srcFormat, dstFormat, alpha);
}

Kernel SelectReferenceKernel(int32_t mode, int32_t srcFormat, int32_t dstFormat, int32_t alpha)
{
    return Pick(GetTables().reference, mode, srcFormat, dstFormat, alpha);
}

bool PathAvailable(Path path) { return GetTables().of(path) != nullptr; }

Kernel SelectKernelOf(Path path, int32_t mode, int32_t srcFormat, int32_t dstFormat, int32_t alpha)
{
    const Table* table = GetTables().of(path);
    return table ? Pick(*table, mode, srcFormat, dstFormat, alpha) : nullptr;
}

Path ActivePath() { return GetTables().active; }

void CopyRect(uint8_t* dst, ptrdiff_t dstPitch, int32_t dstFormat, const uint8_t* src,
              ptrdiff_t srcPitch, int32_t srcFormat, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* d = dst + y * dstPitch;
        const uint8_t* s = src + y * srcPitch;
        std::memcpy(d, s, rowBytes);
        if (srcFormat == 1 && dstFormat == 2) {
            for (int32_t x = 0; x < width; ++x) d[x * 4 + 3] = 0xFF;
        }
    }
}

}  // namespace quorvel::blend
