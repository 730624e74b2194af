// Fuzzes the PNG decoder: any bytes decode or fail cleanly, and an image that
// decodes encodes again.
#include <cstddef>
#include <cstdint>

#include "gfx/surface.h"
#include "image/png.h"

namespace {

// A tiny input may declare a gigabyte image; the fuzzer's time is better
// spent in the decoder than in clearing memory.
class CSmallSurface : public quorvel::CSurface {
public:
    bool create(int32_t width, int32_t height, int32_t format, uint32_t flags) override
    {
        if (int64_t{width} * height > (int64_t{1} << 22)) return true;
        return CSurface::create(width, height, format, flags);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quorvel::CPng png;
    CSmallSurface surface;
    if (png.decodeMemory(surface, data, size)) return 0;
    auto counter = quorvel::CPng::CMemoryWriter::Counter();
    if (png.encodeToMemory(surface, counter)) __builtin_trap();  // a decoded surface always encodes
    return 0;
}
