// CSerializer: the tagged writer and reader behind every save file and every
// archive index.
//
// Writing appends typed items to a stream and records, per scope, where each
// tagged item starts. Two framings exist:
//  - tabled: the items, then an index of scopes (u32 count; per scope: u32
//    start, u32 entry count, entries of u32 tag and u32 offset), then the u32
//    offset of that index as the last 4 bytes. Scopes are listed in the order
//    they closed: inner objects before the objects holding them, the root
//    last. Entry offsets count from the start of the payload. Save files and
//    archive indexes of versions 6 to 9 use it.
//  - sequential: each scope starts with its own entry table (u32 count, pairs of
//    u32 tag and u32 offset); the offsets count from the first byte after that
//    table, where the scope's fields begin. An object is prefixed by the u32
//    length of its table and fields. The root is its table, then its fields.
//    Archive indexes of versions 1 to 5 use it.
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

#include "base/memory.h"
#include "save/binary_stream.h"

namespace quorvel {

class CSerializer;

class ISerializable {
public:
    virtual ~ISerializable() = default;
    virtual void serialize(CSerializer& serializer) = 0;
    virtual void deserialize(CSerializer& serializer) = 0;
};

// Writes and reads values held in type-erased holders. A value is a scope of
// its own, like a saved object: inside it the extension writes the u32 type
// code under CSerializer::kValueTypeTag and then its payload, by convention
// one object under CSerializer::kValuePayloadTag. On reading the serializer
// reads the code itself and the extension reads the payload.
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
    static constexpr uint32_t kValueTypeTag = 10;
    static constexpr uint32_t kValuePayloadTag = 5;

    // A serializer for writing, in the given framing.
    explicit CSerializer(Framing framing = Framing::Tabled, size_t capacity = 0);

    // Switches to reading: takes the payload, reads its index (tabled) or the
    // root entry table (sequential), enters the root scope at offset 0.
    // True on failure (a malformed index); the serializer then reads nothing.
    bool attach(const CMemory& payload, Framing framing = Framing::Tabled);

    bool isWriting() const { return m_writing; }
    Framing framing() const { return m_framing; }

    // Tag handling off: every read decodes at the current position, and
    // writing records no entries (such a payload reads back only in order).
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
    // A value no extension claims writes nothing and answers false.
    // Having its own scope keeps the tags 10 and 5 of every value from
    // replacing the items of those tags in the scope that holds the value.
    bool value(uint32_t tag, std::any& value);
    // Type-erased values through item() too, so containers of them work.
    bool item(uint32_t tag, std::any& v) { return value(tag, v); }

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
    struct Entry {
        uint32_t tag = 0;
        uint32_t offset = 0;
    };

    // Writing: a scope still open. Entries keep the order their tags were
    // first written in; a tag written again takes its new offset in place.
    struct OpenScope {
        uint32_t start = 0;  // stream offset of its first item
        std::vector<Entry> entries;
        std::unordered_map<uint32_t, size_t> slots;  // tag -> index in entries
    };
    struct ClosedScope {
        uint32_t start = 0;
        std::vector<Entry> entries;
    };

    // Reading, tabled: a scope of the index. Its entries are m_entries[first,
    // first + count), sorted by tag.
    struct IndexedScope {
        uint32_t start = 0;
        uint32_t first = 0;
        uint32_t count = 0;
    };
    // Reading: a scope being read.
    struct Frame {
        uint32_t base = 0;  // added to entry offsets
        uint32_t end = 0;   // reads stay below this
        uint32_t first = 0;
        uint32_t count = 0;
    };

    template <class C> bool sequence(uint32_t tag, C& container);
    template <class T> bool element(T& value) { return item(0, value); }
    // The fewest bytes an element of type T can take, to bound counts.
    template <class T> static constexpr size_t minimumSize();

    // Positions the reader for an item of tag; false when absent.
    bool seekItem(uint32_t tag);
    // Writing: records tag at the current position of the current scope.
    void recordTag(uint32_t tag);
    void recordTagAt(uint32_t tag, size_t position);
    // Reading, within the current scope; false (nothing moved) when short.
    bool readBytes(void* out, size_t n);
    bool readU32(uint32_t& value);
    void writeBytes(const void* in, size_t n);
    template <class T> bool primitive(uint32_t tag, T& value);
    // Caps element counts by what the rest of the current scope could hold.
    bool plausibleCount(uint32_t count, size_t minimumSize) const;
    bool lookup(uint32_t tag, uint32_t& offset) const;
    size_t remainingInScope() const;
    // Moves the reader back to position on destruction unless kept.
    class PositionGuard;

    void openScope();
    void closeScope();
    // Reading: enters the scope of the object of tag, runs body, leaves.
    template <class F> bool readScope(uint32_t tag, F&& body);
    bool enterTabled(uint32_t tag);
    bool enterSequential(uint32_t tag, uint32_t& end);
    // Tabled: the first scope not entered yet at index >= from.
    size_t nextFree(size_t from);
    void markEntered(size_t index);
    void appendSortedEntries(std::vector<Entry>& entries);
    void resetReading();

    bool m_writing = true;
    Framing m_framing = Framing::Tabled;
    bool m_tagsEnabled = true;
    CBinaryStream m_stream;
    std::vector<OpenScope> m_open;      // writing: the open scopes, root first
    std::vector<ClosedScope> m_closed;  // writing, tabled: closed scopes in close order
    std::vector<IndexedScope> m_scopes; // reading, tabled: ascending start
    std::vector<uint32_t> m_free;       // reading, tabled: next-not-entered links
    size_t m_cursor = 0;                // reading, tabled: after the last scope entered
    uint32_t m_itemsEnd = 0;            // reading, tabled: where the index begins
    std::vector<Entry> m_entries;       // reading: entry tables, per scope sorted by tag
    std::vector<Frame> m_frames;        // reading: the open scopes, root first
    std::vector<std::shared_ptr<ISerializerExtension>> m_extensions;
};

// ---- container templates ----------------------------------------------------

template <class T> constexpr size_t CSerializer::minimumSize()
{
    if constexpr (std::is_arithmetic_v<T>) return sizeof(T) == 1 ? 1 : 4;
    else if constexpr (std::is_base_of_v<ISerializable, T>) return 0;  // bounded by the scopes instead
    else return 4;  // strings, containers and values start with a u32
}

template <class C> bool CSerializer::sequence(uint32_t tag, C& container)
{
    if (m_writing) {
        recordTag(tag);
        uint32_t count = static_cast<uint32_t>(container.size());
        item(0, count);
        for (auto& e : container) element(e);
        return true;
    }
    uint32_t start = position();
    if (!seekItem(tag)) return false;
    uint32_t count = 0;
    bool ok = item(0, count) && plausibleCount(count, minimumSize<typename C::value_type>());
    C result;
    for (uint32_t i = 0; ok && i < count; ++i) {
        typename C::value_type e{};
        ok = element(e);
        if (ok) result.push_back(std::move(e));
    }
    if (!ok) {
        m_stream.seek(start);
        return false;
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
    uint32_t start = position();
    if (!seekItem(tag)) return false;
    uint32_t count = 0;
    bool ok = item(0, count) && plausibleCount(count, minimumSize<T>());
    std::set<T> result;
    for (uint32_t i = 0; ok && i < count; ++i) {
        T e{};
        ok = element(e);
        if (ok) result.insert(std::move(e));
    }
    if (!ok) {
        m_stream.seek(start);
        return false;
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
    uint32_t start = position();
    if (!seekItem(tag)) return false;
    uint32_t count = 0;
    bool ok = item(0, count) && plausibleCount(count, minimumSize<K>() + minimumSize<V>());
    std::map<K, V> result;
    for (uint32_t i = 0; ok && i < count; ++i) {
        K key{};
        V v{};
        ok = element(key) && element(v);
        if (ok) result[std::move(key)] = std::move(v);  // a repeated key: the later one counts
    }
    if (!ok) {
        m_stream.seek(start);
        return false;
    }
    m = std::move(result);
    return true;
}

}  // namespace quorvel
