// CSurface: pixels in one contiguous buffer.
#include "gfx/surface.h"

#include <cstring>

namespace quorvel {

bool CSurface::create(int32_t width, int32_t height, int32_t format, uint32_t flags)
{
    // Answering true leaves the surface as it was. For example, 32768 by 32768 at four bytes is 4
    // GiB, above kMaxBytes, so it is refused even though each side is allowed.
    if (format != PIXEL_8 && format != PIXEL_32 && format != PIXEL_32_ALPHA) return true;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return true;
    const int64_t bytes = int64_t{format == PIXEL_8 ? 1 : 4} * width * height;
    if (bytes > kMaxBytes) return true;
    // Swapping with an empty vector releases the old buffer before the new one is allocated, so
    // the two are never held at once.
    std::vector<uint8_t>().swap(m_pixels);
    m_width = width;
    m_height = height;
    m_format = format;
    m_flags = flags;
    m_pixels.resize(static_cast<size_t>(bytes));
    return false;
}

uint8_t* CSurface::getRow(int32_t y)
{
    if (m_pixels.empty()) return nullptr;
    // There is no bounds check on y. Rows lie back to back, each pitch bytes long.
    return m_pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(getPitch());
}

int64_t CSurface::getPixel(const CPoint& point)
{
    const uint8_t* row = getRow(point.getY());
    if (!row) return -1;
    if (m_format == PIXEL_8) return row[point.getX()];
    uint32_t value;
    std::memcpy(&value, row + static_cast<size_t>(point.getX()) * 4, 4);
    return value;
}

void CSurface::fill(uint32_t value)
{
    if (m_pixels.empty()) return;
    if (m_format == PIXEL_8) {
        // An 8-bit surface takes only the low byte of value.
        std::memset(m_pixels.data(), static_cast<int>(value & 0xFF), m_pixels.size());
        return;
    }
    uint32_t* pixels = reinterpret_cast<uint32_t*>(m_pixels.data());
    const size_t count = m_pixels.size() / 4;
    for (size_t i = 0; i < count; ++i) pixels[i] = value;
}

void CSurface::clear()
{
    if (!m_pixels.empty()) std::memset(m_pixels.data(), 0, m_pixels.size());
}

}  // namespace quorvel
