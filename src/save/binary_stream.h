// CBinaryStream: the growing byte stream the serializer writes into, and the
// bounded view it reads from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/memory.h"

namespace quorvel {

class CBinaryStream {
public:
    // A stream for writing. capacity is a hint: the size the caller expects the
    // data to reach, reserved at once.
    explicit CBinaryStream(size_t capacity = 0);
    // A stream for reading the payload; the bytes are shared, not copied.
    explicit CBinaryStream(const CMemory& payload);

    bool isReading() const { return m_reading; }

    // Writing: puts size bytes at the position (overwriting what is there,
    // extending the data past its end) and moves the position after them.
    void write(const void* data, size_t size);
    void writeU32(uint32_t value);
    // Writing: inserts size bytes at offset (clipped to the end), moving the
    // bytes after it; the position keeps pointing at the same byte.
    void insert(size_t offset, const void* data, size_t size);

    // Reading: copies size bytes at the position into out and moves past them.
    // True on failure (fewer bytes left); out and the position are then untouched.
    bool read(void* out, size_t size);
    bool readU32(uint32_t& value);
    // Reads at offset without moving. True on failure; value untouched.
    bool readU32At(size_t offset, uint32_t& value) const;

    size_t position() const { return m_position; }
    // Moves the position; true when it would leave the data (nothing moves).
    bool seek(size_t position);
    size_t size() const;
    size_t remaining() const { return size() - m_position; }
    // Bytes reserved for writing (grows geometrically).
    size_t capacity() const { return m_bytes.capacity(); }

    // Writing: hands out the data; the stream is empty afterwards.
    std::vector<uint8_t> release();

private:
    // Makes room for total bytes. The data lives in one contiguous buffer that
    // grows to at least 1024 bytes and at least twice its size each time it
    // fills, which keeps regrowths as rare as a list of doubling blocks would,
    // and lets release() hand the payload out without gathering blocks.
    void reserveFor(size_t total);

    bool m_reading = false;
    std::vector<uint8_t> m_bytes;  // writing
    CMemory m_payload;             // reading
    size_t m_position = 0;
};

}  // namespace quorvel
