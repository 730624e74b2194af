// ISurface and CSurface: a rectangular pixel image held in memory. A 32-bit
// pixel is the little-endian value 0xAARRGGBB, so its bytes are blue, green,
// red, alpha; rows are stored top row first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/rect.h"

namespace quorvel {

class ISurface {
public:
    // Pixel formats: one byte per pixel (masks, rule images, glyph coverage),
    // 32-bit colour without alpha, 32-bit colour with straight alpha.
    enum PIXEL_BITS : int32_t { PIXEL_8 = 0, PIXEL_32 = 1, PIXEL_32_ALPHA = 2 };
    // Flag bit 0 of create: the surface is drawn into.
    static constexpr uint32_t kRenderTarget = 1;

    virtual ~ISurface() = default;
    // Allocates width x height pixels of format (contents undefined). True on
    // failure: a bad format, a size below 1 or too large to hold.
    virtual bool create(int32_t width, int32_t height, int32_t format, uint32_t flags) = 0;
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    virtual int32_t getFormat() const = 0;
    virtual uint32_t getFlags() const = 0;
    virtual int32_t getBytesPerPixel() const = 0;
    virtual int32_t getPitch() const = 0;
    virtual int64_t getByteSize() const = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // Row y, or nullptr when there are no reachable pixels.
    virtual uint8_t* getRow(int32_t y) = 0;
    // The pixel at point (one byte zero-extended for format 0); -1 when its
    // row cannot be reached. No bounds check.
    virtual int64_t getPixel(const CPoint& point) = 0;
    virtual void fill(uint32_t value) = 0;
    virtual void clear() = 0;
    virtual void commitPixels() = 0;
    virtual void economize() = 0;
};

class CSurface : public ISurface {
public:
    // The largest side and the largest pixel buffer a surface accepts; an
    // image that declares more is refused instead of exhausting memory.
    static constexpr int32_t kMaxSide = 32768;
    static constexpr int64_t kMaxBytes = int64_t{1} << 30;

    bool create(int32_t width, int32_t height, int32_t format, uint32_t flags) override;
    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    int32_t getFormat() const override { return m_format; }
    uint32_t getFlags() const override { return m_flags; }
    int32_t getBytesPerPixel() const override { return m_format == PIXEL_8 ? 1 : 4; }
    int32_t getPitch() const override { return getBytesPerPixel() * m_width; }
    int64_t getByteSize() const override { return int64_t{getBytesPerPixel()} * m_width * m_height; }
    void lock() override {}
    void unlock() override {}
    uint8_t* getRow(int32_t y) override;
    int64_t getPixel(const CPoint& point) override;
    void fill(uint32_t value) override;
    void clear() override;
    void commitPixels() override {}
    void economize() override {}

    // The pixel buffer itself (nullptr when none).
    uint8_t* data() { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    const uint8_t* data() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }

protected:
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_format = PIXEL_32_ALPHA;
    uint32_t m_flags = 0;
    std::vector<uint8_t> m_pixels;
};

}  // namespace quorvel
