// CMemory: a view on a shared, immutable byte block. The serializer and the
// archive index reader read through it; every read is checked against the view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace quorvel {

class CMemory {
public:
    CMemory() = default;
    CMemory(std::shared_ptr<const std::vector<uint8_t>> block, size_t start, size_t length)
        : m_block(std::move(block)), m_start(start), m_length(length)
    {
        size_t total = m_block ? m_block->size() : 0;
        if (m_start > total) m_start = total;
        if (m_length > total - m_start) m_length = total - m_start;
    }

    static CMemory FromBytes(std::vector<uint8_t> bytes)
    {
        auto block = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        size_t n = block->size();
        return CMemory(std::move(block), 0, n);
    }

    const uint8_t* data() const { return m_block ? m_block->data() + m_start : nullptr; }
    size_t size() const { return m_length; }
    bool empty() const { return m_length == 0; }

    // Copies width bytes at offset into out. True on failure (the range leaves
    // the view); out is then untouched.
    bool Read(size_t offset, void* out, size_t width) const
    {
        if (offset > m_length || width > m_length - offset) return true;
        if (width) std::memcpy(out, data() + offset, width);
        return false;
    }

    // A view on part of this one, clipped to it.
    CMemory Sub(size_t offset, size_t length) const
    {
        if (offset > m_length) offset = m_length;
        if (length > m_length - offset) length = m_length - offset;
        return CMemory(m_block, m_start + offset, length);
    }

private:
    std::shared_ptr<const std::vector<uint8_t>> m_block;
    size_t m_start = 0;
    size_t m_length = 0;
};

}  // namespace quorvel
