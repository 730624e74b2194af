// Fuzzes the JPEG decoder: any bytes decode or fail cleanly, alone and as
// their own alpha image.
#include <cstddef>
#include <cstdint>

#include "gfx/surface.h"
#include "image/jpg.h"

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
    quorvel::CJpg jpg;
    CSmallSurface surface;
    if (jpg.decodeMemory(surface, data, size)) return 0;
    // A colour image read as its own greyscale alpha has the same size.
    jpg.decodeMemory(surface, data, size, data, size);
    return 0;
}
