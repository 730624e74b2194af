// CBinaryStream: growth, bounded reads and little-endian words.
#include "save/binary_stream.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"

namespace quorvel {

CBinaryStream::CBinaryStream(size_t capacity)
{
    // Only a nonzero hint reserves; the stream starts empty either way.
    if (capacity) m_bytes.reserve(capacity);
}

CBinaryStream::CBinaryStream(const CMemory& payload) : m_reading(true), m_payload(payload) {}

size_t CBinaryStream::size() const { return m_reading ? m_payload.size() : m_bytes.size(); }

void CBinaryStream::reserveFor(size_t total)
{
    if (total <= m_bytes.capacity()) return;
    // Example: capacity 1500 and total 1600 reserve max(1600, 1024, 3000) = 3000 bytes.
    m_bytes.reserve(std::max({total, size_t(1024), m_bytes.capacity() * 2}));
}

void CBinaryStream::write(const void* data, size_t size)
{
    // A reading stream ignores writes, as does an empty write.
    if (m_reading || size == 0) return;
    size_t end = m_position + size;
    reserveFor(end);
    // After a seek back, bytes are overwritten in place, and the data grows only when the write
    // runs past its end.
    if (end > m_bytes.size()) m_bytes.resize(end);
    std::memcpy(m_bytes.data() + m_position, data, size);
    m_position = end;
}

void CBinaryStream::writeU32(uint32_t value)
{
    uint8_t bytes[4];
    StoreLe32(bytes, value);
    write(bytes, 4);
}

void CBinaryStream::insert(size_t offset, const void* data, size_t size)
{
    if (m_reading || size == 0) return;
    offset = std::min(offset, m_bytes.size());
    reserveFor(m_bytes.size() + size);
    const uint8_t* in = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), in, in + size);
    // A position at or after offset is shifted: position 10 with 4 bytes inserted at 6 becomes 14,
    // and a position equal to offset also moves, so later writes follow the inserted bytes.
    if (m_position >= offset) m_position += size;
}

bool CBinaryStream::read(void* out, size_t size)
{
    // A writing stream always fails to read.
    if (!m_reading || size > remaining()) return true;
    if (m_payload.Read(m_position, out, size)) return true;
    m_position += size;
    return false;
}

bool CBinaryStream::readU32(uint32_t& value)
{
    uint8_t bytes[4];
    if (read(bytes, 4)) return true;
    value = LoadLe32(bytes);
    return false;
}

bool CBinaryStream::readU32At(size_t offset, uint32_t& value) const
{
    uint8_t bytes[4];
    // Bounds are left to the payload's Read; the position is neither used nor moved.
    if (!m_reading || m_payload.Read(offset, bytes, 4)) return true;
    value = LoadLe32(bytes);
    return false;
}

bool CBinaryStream::seek(size_t position)
{
    // Seeking exactly to the end is allowed.
    if (position > size()) return true;
    m_position = position;
    return false;
}

std::vector<uint8_t> CBinaryStream::release()
{
    std::vector<uint8_t> out;
    if (m_reading) return out;
    // The swap leaves m_bytes empty, and a reading stream hands out an empty vector.
    out.swap(m_bytes);
    m_position = 0;
    return out;
}

}  // namespace quorvel
