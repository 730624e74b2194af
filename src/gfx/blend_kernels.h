// Blend kernels of the software renderer: one function per blend mode, source
// format, target format and opacity class, chosen once per layer draw so that
// the inner loops never branch on those.
//
// Pixels are 0xAARRGGBB little-endian (bytes blue, green, red, alpha) with
// straight alpha. Every kernel reads only the two rectangles it is given
// (width x height pixels at the given pitches). Kernels parse no outside data,
// only pixels the renderer already holds, so they need no fuzzer.
//
// Arithmetic, exactly as the software renderer has always done it (integers,
// ">> 8" as an arithmetic shift, so negative values round toward minus
// infinity); a is the layer opacity 0..255, s and d a colour byte of the source
// and the target, sA the source alpha (255 for a format 1 source). At a = 255
// the terms with a disappear (the kernels "without opacity").
//
// Onto a format 1 target (no alpha; its fourth byte is never written):
//   normal    format 1 source, a = 255: the colour bytes are copied
//             format 1 source, a < 255: d += (s - d) * a >> 8
//             format 2 source:          d += ((s - d) * a >> 8) * sA >> 8
//   add       d = min(255, d + (sA * (a * s >> 8) >> 8))
//   multiply  d = d * ((sA * (a * (255 - s) >> 8) >> 8) ^ 0xFF) >> 8
//   colourkey pixels whose low 24 bits equal the key are skipped, the others
//             d += (s - d) * a >> 8 (source alpha is not used)
//   screen    u = sA * (a * s >> 8) >> 8; d = min(255, u + d - (d * u >> 8))
//
// Onto a format 2 target (offscreen images), h = a * sA >> 8 and the result
// alpha r = (dA * (255 - h) >> 8) + h; r = 0 leaves the pixel alone. Each
// channel value v is computed in integers, then divided by the single
// precision quotient r / 255.0f and truncated (see the reference kernel); the
// alpha byte becomes r. Normal mode at a = 255 with a format 2 source is done
// in single precision floating point throughout; the colour key keeps the
// integer form there, and a format 1 source (sA = 255) is blended, not copied.
// No pixel is skipped for h = 0: the target's alpha still becomes dA * 255 >> 8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel::blend {

enum Mode : int32_t { kNormal = 0, kAdd = 1, kMultiply = 2, kColorKey = 3, kScreen = 4 };

using Kernel = void (*)(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch,
                        int32_t width, int32_t height, int32_t alpha, uint32_t colorKey);

// The fastest kernel for a layer draw: mode 0..4 (any other value is normal),
// source and target formats 1 or 2, alpha 0..255 (255 selects the kernels
// without opacity terms; the same alpha is then passed to the kernel). The
// SIMD paths are chosen once per process from the processor's features, and
// are switched off when the environment variable QUORVEL_NO_SIMD is set to
// anything but "0" (QUORVEL_NO_SIMD=1).
Kernel SelectKernel(int32_t mode, int32_t srcFormat, int32_t dstFormat, int32_t alpha);

// The plain per-pixel formula, written for clarity; the fast kernels must give
// exactly its bytes.
Kernel SelectReferenceKernel(int32_t mode, int32_t srcFormat, int32_t dstFormat, int32_t alpha);

// Every implementation, so that tests and benchmarks can run each one.
enum class Path { kReference, kGeneric, kSse2, kAvx2 };
// True when this build and this processor can run the path.
bool PathAvailable(Path path);
// The kernel of one path; a path without its own kernel for this combination
// answers with the generic kernel, an unavailable path with nullptr.
Kernel SelectKernelOf(Path path, int32_t mode, int32_t srcFormat, int32_t dstFormat, int32_t alpha);
// The path SelectKernel uses for format 1 targets.
Path ActivePath();

// Draw mode 1: the target rectangle is replaced, no blending and no opacity.
// Same formats copy whole pixels; a format 2 source onto a format 1 target
// copies all four bytes (the fourth is unused there); a format 1 source onto
// a format 2 target gets alpha 255, since its fourth byte is not an opacity.
void CopyRect(uint8_t* dst, ptrdiff_t dstPitch, int32_t dstFormat, const uint8_t* src,
              ptrdiff_t srcPitch, int32_t srcFormat, int32_t width, int32_t height);

}  // namespace quorvel::blend
