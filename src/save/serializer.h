// CSerializer: the tagged writer and reader behind every save file and every
// archive index.
//
// Writing appends typed items to a stream and records, per scope, where each
// tagged item starts. Two framings exist:
//  - tabled: the items, then an index of scopes (u32 count; per scope: u32
//    start, u32 entry count, entries of u32 tag and u32 offset), then the u32
//    offset of that index as the last 4 bytes. Save files and archive indexes
//    of versions 6 to 9 use it.
//  - sequential: each scope starts with its own entry table (u32 count, pairs of
//    u32 tag and u32 offset relative to the scope's fields); an object is
//    prefixed by the u32 length of its table and fields. Archive indexes of
//    versions 1 to 5 use it.
// Reading with tags on looks each item up by tag in the current scope (an
// absent item leaves its target untouched); reading with tags off, and reading
// any item of tag 0 (container elements), decodes at the current position.
// Reading never leaves the payload: a read that would answers "absent".
#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "fs/memory.h"
#include "save/binary_stream.h"

namespace quorvel {

class CSerializer;

class ISerializable {
public:
    virtual ~ISerializable() = default;
    virtual void serialize(CSerializer& serializer) = 0;
    virtual void deserialize(CSerializer& serializer) = 0;
};

// Writes and reads values held in type-erased holders.
class ISerializerExtension {
public:
    virtual ~ISerializerExtension() = default;
    // True when the value's type is this extension's and it was written.
    virtual bool writeValue(CSerializer& serializer, const std::any& value) = 0;
    // True when typeCode is this extension's; value then holds what was read.
    virtual bool readValue(CSerializer& serializer, uint32_t typeCode, std::any& value) = 0;
};

enum class Framing { Tabled, Sequential };

class CSerializer {
public:
    // A serializer for writing, in the given framing.
    explicit CSerializer(Framing framing = Framing::Tabled, size_t capacity = 0);

    // Switches to reading: takes the payload, reads its index (tabled) or the
    // root entry table (sequential), enters the root scope at offset 0.
    // True on failure (a malformed index); the serializer then reads nothing.
    bool attach(const CMemory& payload, Framing framing = Framing::Tabled);

    bool isWriting() const { return m_writing; }
    Framing framing() const { return m_framing; }

    // Tag handling off: every read decodes at the current position.
    void setTagsEnabled(bool enabled) { m_tagsEnabled = enabled; }
    bool tagsEnabled() const { return m_tagsEnabled; }

    void registerExtension(std::shared_ptr<ISerializerExtension> extension);

    // Item operations. Writing: writes the value under tag and answers true.
    // Reading: answers true when the item was present and read whole; otherwise
    // the value is untouched and the answer is false.
    bool item(uint32_t tag, bool& value);
    bool item(uint32_t tag, int8_t& value);
    bool item(uint32_t tag, uint8_t& value);
    bool item(uint32_t tag, int32_t& value);
    bool item(uint32_t tag, uint32_t& value);
    bool item(uint32_t tag, float& value);
    bool item(uint32_t tag, std::string& value);
    bool object(uint32_t tag, ISerializable& value);
    bool value(uint32_t tag, std::any& value);

    // Sequences and maps: a u32 count, then the elements with tag 0. Elements
    // may be primitives, strings, objects (types derived from ISerializable)
    // or nested containers.
    template <class T> bool item(uint32_t tag, std::vector<T>& v) { return sequence(tag, v); }
    template <class T> bool item(uint32_t tag, std::list<T>& v) { return sequence(tag, v); }
    template <class T> bool item(uint32_t tag, std::deque<T>& v) { return sequence(tag, v); }
    template <class T> bool item(uint32_t tag, std::set<T>& v);
    template <class K, class V> bool item(uint32_t tag, std::map<K, V>& v);

    // Objects through item() too, so containers of objects work.
    template <class T>
        requires std::is_base_of_v<ISerializable, T>
    bool item(uint32_t tag, T& v) { return object(tag, v); }

    // Writing: appends the index (tabled) or the root table (sequential) and
    // hands out the whole payload. The serializer is spent afterwards.
    std::vector<uint8_t> finish();

    // Position in the payload (reading) or bytes written so far (writing).
    uint32_t position() const;

private:
    struct Scope {
        uint32_t start = 0;
        std::unordered_map<uint32_t, uint32_t> entries;  // tag -> item offset
        std::vector<std::pair<uint32_t, uint32_t>> order; // write order, for the index
        // Sequential writing: the scope's own fields, assembled apart.
        CBinaryStream fields;
    };

    template <class C> bool sequence(uint32_t tag, C& container);
    template <class T> bool element(T& value);

    // Positions the reader for an item of tag; false when absent.
    bool seekItem(uint32_t tag);
    // Writing: records tag at the current position of the current scope.
    void recordTag(uint32_t tag);
    bool readBytes(void* out, size_t n);
    void writeBytes(const void* in, size_t n);
    template <class T> bool primitive(uint32_t tag, T& value);
    // Caps element counts by what the rest of the payload could hold.
    bool plausibleCount(uint32_t count) const;

    CBinaryStream& out();

    bool m_writing = true;
    Framing m_framing = Framing::Tabled;
    bool m_tagsEnabled = true;
    CBinaryStream m_stream;
    std::vector<Scope> m_open;        // the open scopes, root first
    std::vector<Scope> m_closed;      // writing, tabled: closed scopes in close order
    std::vector<Scope> m_pending;     // reading, tabled: scopes still to enter, ascending start
    size_t m_nextPending = 0;
    std::vector<std::shared_ptr<ISerializerExtension>> m_extensions;
};

// ---- container templates ----------------------------------------------------

template <class T> bool CSerializer::element(T& value) { return item(0, value); }

template <class C> bool CSerializer::sequence(uint32_t tag, C& container)
{
    if (m_writing) {
        recordTag(tag);
        uint32_t count = static_cast<uint32_t>(container.size());
        item(0, count);
        for (auto& e : container) element(e);
        return true;
    }
    if (!seekItem(tag)) return false;
    uint32_t count = 0;
    if (!item(0, count) || !plausibleCount(count)) return false;
    C result;
    for (uint32_t i = 0; i < count; ++i) {
        typename C::value_type e{};
        if (!element(e)) return false;
        result.push_back(std::move(e));
    }
    container = std::move(result);
    return true;
}

template <class T> bool CSerializer::item(uint32_t tag, std::set<T>& s)
{
    if (m_writing) {
        recordTag(tag);
        uint32_t count = static_cast<uint32_t>(s.size());
        item(0, count);
        for (const auto& e : s) {
            T copy = e;
            element(copy);
        }
        return true;
    }
    if (!seekItem(tag)) return false;
    uint32_t count = 0;
    if (!item(0, count) || !plausibleCount(count)) return false;
    std::set<T> result;
    for (uint32_t i = 0; i < count; ++i) {
        T e{};
        if (!element(e)) return false;
        result.insert(std::move(e));
    }
    s = std::move(result);
    return true;
}

template <class K, class V> bool CSerializer::item(uint32_t tag, std::map<K, V>& m)
{
    if (m_writing) {
        recordTag(tag);
        uint32_t count = static_cast<uint32_t>(m.size());
        item(0, count);
        for (auto& [k, v] : m) {
            K key = k;
            element(key);
            element(v);
        }
        return true;
    }
    if (!seekItem(tag)) return false;
    uint32_t count = 0;
    if (!item(0, count) || !plausibleCount(count)) return false;
    std::map<K, V> result;
    for (uint32_t i = 0; i < count; ++i) {
        K key{};
        V v{};
        if (!element(key) || !element(v)) return false;
        result[std::move(key)] = std::move(v);
    }
    m = std::move(result);
    return true;
}

}  // namespace quorvel
