// CSerializer: item encodings, scopes, the two framings and hostile-payload checks.
#include "save/serializer.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <limits>

#include "base/endian.h"

namespace quorvel {

namespace {

// The unsigned word a primitive is stored as.
template <class T> struct Word {
    using type = std::make_unsigned_t<T>;
};
// A bool is stored as one byte; on reading, any nonzero byte gives true.
template <> struct Word<bool> {
    using type = uint8_t;
};
// A float is stored as its 32-bit pattern through bit_cast, so the exact bits come back on
// reading.
template <> struct Word<float> {
    using type = uint32_t;
};

}  // namespace

// Each reader that may move the position and then give up creates one of these. A failed or absent
// item then leaves the reader where it was, which matters for tag-0 items that decode at the
// current position.
class CSerializer::PositionGuard {
public:
    explicit PositionGuard(CSerializer& serializer) : m_stream(serializer.m_stream), m_start(m_stream.position()) {}
    ~PositionGuard()
    {
        if (!m_kept) m_stream.seek(m_start);
    }
    bool keep()
    {
        m_kept = true;
        // Answers true so that a reader can end with "return guard.keep();" as its success answer.
        return true;
    }

private:
    CBinaryStream& m_stream;
    size_t m_start;
    bool m_kept = false;
};

// capacity presizes the stream. Writing starts with one open scope, and finish expects the root to
// be the only one left.
CSerializer::CSerializer(Framing framing, size_t capacity) : m_framing(framing), m_stream(capacity)
{
    m_open.emplace_back();  // the root, starting at offset 0
}

void CSerializer::registerExtension(std::shared_ptr<ISerializerExtension> extension)
{
    // A null extension is dropped, so value() can call every entry without checking.
    if (extension) m_extensions.push_back(std::move(extension));
}

// While writing, the stream's size is where the next item goes; while reading, it is the read
// position. attach refuses payloads above the u32 range, so the cast loses nothing.
uint32_t CSerializer::position() const { return static_cast<uint32_t>(m_writing ? m_stream.size() : m_stream.position()); }

// ---- writing ----------------------------------------------------------------

void CSerializer::recordTag(uint32_t tag) { recordTagAt(tag, m_stream.size()); }

void CSerializer::recordTagAt(uint32_t tag, size_t position)
{
    // Nothing is recorded for tag 0 (container elements), with tags off, or once finish has
    // emptied m_open.
    if (!m_writing || !m_tagsEnabled || tag == 0 || m_open.empty()) return;
    OpenScope& scope = m_open.back();
    // Sequential offsets count from the scope's fields; its table is put in
    // front of them only when it closes.
    uint32_t offset = static_cast<uint32_t>(m_framing == Framing::Tabled ? position : position - scope.start);
    // An unseen tag takes the next index in entries. A repeated tag keeps its first place but
    // points at the later item. Example: sequential, a scope starting at 100, an item at 112 gives
    // offset 12; tabled gives 112.
    auto [slot, added] = scope.slots.try_emplace(tag, scope.entries.size());
    if (added)
        scope.entries.push_back({tag, offset});
    else
        scope.entries[slot->second].offset = offset;
}

void CSerializer::writeBytes(const void* in, size_t n) { m_stream.write(in, n); }

std::vector<uint8_t> CSerializer::finish()
{
    // Answers empty when reading or when already spent.
    if (!m_writing || m_open.empty()) return {};
    assert(m_open.size() == 1 && "finish inside an object");
    OpenScope root = std::move(m_open.front());
    m_open.clear();
    // Sequential: the root table (4 + 8 per entry) is inserted at offset 0. With 2 entries the
    // table is 20 bytes, so a field recorded at offset 0 ends up at byte 20, which is the base
    // attach gives the root frame.
    if (m_framing == Framing::Sequential) {
        CBinaryStream table(4 + 8 * root.entries.size());
        table.writeU32(static_cast<uint32_t>(root.entries.size()));
        for (const Entry& e : root.entries) {
            table.writeU32(e.tag);
            table.writeU32(e.offset);
        }
        std::vector<uint8_t> bytes = table.release();
        m_stream.insert(0, bytes.data(), bytes.size());
    } else {
        // Tabled: the index follows all items, and its offset becomes the last word so that a
        // reader can find it from the end.
        uint32_t indexOffset = static_cast<uint32_t>(m_stream.size());
        // The root closes last, so it is listed last in the index.
        m_closed.push_back({root.start, std::move(root.entries)});
        m_stream.writeU32(static_cast<uint32_t>(m_closed.size()));
        for (const ClosedScope& scope : m_closed) {
            m_stream.writeU32(scope.start);
            m_stream.writeU32(static_cast<uint32_t>(scope.entries.size()));
            for (const Entry& e : scope.entries) {
                m_stream.writeU32(e.tag);
                m_stream.writeU32(e.offset);
            }
        }
        // Example: 40 bytes of items and only the root with 2 entries give an index at 40 of 4 + 8
        // + 16 = 28 bytes, the word 40 at byte 68, and a payload of 72 bytes.
        m_stream.writeU32(indexOffset);
        m_closed.clear();
    }
    return m_stream.release();
}

// ---- reading ----------------------------------------------------------------

void CSerializer::resetReading()
{
    // Clears every reading and writing structure. After a failed attach m_frames is empty, so
    // seekItem and readScope answer false for everything.
    m_writing = false;
    m_stream = CBinaryStream(CMemory());
    m_open.clear();
    m_closed.clear();
    m_scopes.clear();
    m_free.clear();
    m_cursor = 0;
    m_itemsEnd = 0;
    m_entries.clear();
    m_frames.clear();
}

void CSerializer::appendSortedEntries(std::vector<Entry>& entries)
{
    // A tag listed twice in one scope: the later entry counts, as on writing.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // stable_sort keeps the listed order within a run of equal tags, and only the last of each run
    // is kept. Example: tags 5, 3, 5 at offsets 0, 4, 8 give 3→4 and 5→8.
    for (size_t i = 0; i < entries.size(); ++i)
        if (i + 1 == entries.size() || entries[i + 1].tag != entries[i].tag) m_entries.push_back(entries[i]);
}

bool CSerializer::attach(const CMemory& payload, Framing framing)
{
    resetReading();
    m_framing = framing;
    size_t size = payload.size();
    // Anything shorter cannot hold the count or index word, and anything longer could not be
    // addressed by 32-bit offsets.
    if (size < 4 || size > std::numeric_limits<uint32_t>::max()) return true;
    CBinaryStream stream(payload);
    std::vector<Entry> entries;
    // Reads count entries at pos; counts are checked against the bytes left
    // before anything is allocated for them.
    auto readEntries = [&](size_t& pos, size_t limit, uint32_t count) {
        // Dividing instead of multiplying by 8 cannot overflow. Example: 20 bytes left allow at
        // most 2 entries.
        if (count > (limit - pos) / 8) return false;
        entries.clear();
        entries.reserve(count);
        for (uint32_t i = 0; i < count; ++i, pos += 8) {
            Entry e;
            stream.readU32At(pos, e.tag);
            stream.readU32At(pos + 4, e.offset);
            entries.push_back(e);
        }
        return true;
    };

    if (framing == Framing::Sequential) {
        uint32_t count = 0;
        size_t pos = 4;
        stream.readU32At(0, count);
        // The sequential root frame's base is the first byte after its table, and it reads up to
        // the payload's end.
        if (!readEntries(pos, size, count)) return true;
        appendSortedEntries(entries);
        m_stream = stream;
        m_frames.push_back({static_cast<uint32_t>(pos), static_cast<uint32_t>(size), 0,
                            static_cast<uint32_t>(m_entries.size())});
        m_stream.seek(pos);
        return false;
    }

    uint32_t indexOffset = 0;
    stream.readU32At(size - 4, indexOffset);
    size_t limit = size - 4;
    // Example: size 72 gives limit 68. An indexOffset of 40 passes, but 66 leaves 2 bytes, too few
    // for the scope count.
    if (indexOffset > limit || limit - indexOffset < 4) return true;
    size_t pos = indexOffset;
    uint32_t scopeCount = 0;
    stream.readU32At(pos, scopeCount);
    pos += 4;
    // A scope count of zero would have no root, and each scope header needs at least 8 bytes.
    if (scopeCount == 0 || scopeCount > (limit - pos) / 8) return true;
    // By this point m_entries may hold earlier scopes' entries, so a failure has to clear them.
    auto fail = [this] {
        resetReading();
        return true;
    };
    std::vector<IndexedScope> scopes;
    scopes.reserve(scopeCount);
    for (uint32_t i = 0; i < scopeCount; ++i) {
        uint32_t start = 0, count = 0;
        if (limit - pos < 8) return fail();
        stream.readU32At(pos, start);
        stream.readU32At(pos + 4, count);
        pos += 8;
        // start may equal indexOffset: an empty object written last starts there.
        if (start > indexOffset || !readEntries(pos, limit, count)) return fail();
        uint32_t first = static_cast<uint32_t>(m_entries.size());
        appendSortedEntries(entries);
        scopes.push_back({start, first, static_cast<uint32_t>(m_entries.size()) - first});
    }
    // Scopes are listed as they closed, so a scope opening where another opens
    // (an object whose first item is an object, or any object at offset 0
    // beside the root) closes before it: among equal starts the later listed
    // is entered first, which also makes the root the first scope.
    std::reverse(scopes.begin(), scopes.end());
    std::stable_sort(scopes.begin(), scopes.end(),
                     [](const IndexedScope& a, const IndexedScope& b) { return a.start < b.start; });
    // After sorting, the lowest start comes first; with no scope at 0 there is no root.
    if (scopes.front().start != 0) return fail();

    m_stream = stream;
    m_itemsEnd = indexOffset;
    m_scopes = std::move(scopes);
    // The extra last slot links to itself and marks "none left" for nextFree.
    m_free.resize(m_scopes.size() + 1);
    for (size_t i = 0; i < m_free.size(); ++i) m_free[i] = static_cast<uint32_t>(i);
    markEntered(0);
    m_cursor = 1;
    const IndexedScope& root = m_scopes.front();
    // Tabled offsets are absolute, so the base is 0. Frames end at the index, because the index
    // records no scope lengths.
    m_frames.push_back({0, m_itemsEnd, root.first, root.count});
    return false;
}

// m_free[i] == i means scope i has not been entered yet; markEntered links i to i + 1. Example:
// with scopes 0, 1 and 2 of four entered, nextFree(0) walks 0→1→2→3 and answers 3.
size_t CSerializer::nextFree(size_t from)
{
    if (from >= m_free.size()) return m_scopes.size();
    size_t i = from;
    while (m_free[i] != i) i = m_free[i];
    // Path compression keeps repeated searches over entered scopes short.
    for (size_t j = from; m_free[j] != j;) {
        size_t next = m_free[j];
        m_free[j] = static_cast<uint32_t>(i);
        j = next;
    }
    return i;
}

void CSerializer::markEntered(size_t index) { m_free[index] = static_cast<uint32_t>(index + 1); }

bool CSerializer::lookup(uint32_t tag, uint32_t& offset) const
{
    const Frame& frame = m_frames.back();
    auto begin = m_entries.begin() + frame.first;
    auto end = begin + frame.count;
    // A binary search over the current frame's slice of m_entries, which appendSortedEntries
    // sorted by tag.
    auto it = std::lower_bound(begin, end, tag, [](const Entry& e, uint32_t t) { return e.tag < t; });
    if (it == end || it->tag != tag) return false;
    offset = it->offset;
    return true;
}

bool CSerializer::seekItem(uint32_t tag)
{
    if (m_writing || m_frames.empty()) return false;
    // With tags off, or for tag 0, the item is decoded at the current position and nothing moves.
    if (!m_tagsEnabled || tag == 0) return true;
    uint32_t offset = 0;
    if (!lookup(tag, offset)) return false;
    const Frame& frame = m_frames.back();
    // The sum is computed in 64 bits so that a forged offset cannot wrap past the frame's end.
    uint64_t target = uint64_t(frame.base) + offset;
    if (target > frame.end) return false;
    m_stream.seek(static_cast<size_t>(target));
    return true;
}

size_t CSerializer::remainingInScope() const
{
    if (m_frames.empty()) return 0;
    size_t end = m_frames.back().end;
    return m_stream.position() < end ? end - m_stream.position() : 0;
}

bool CSerializer::readBytes(void* out, size_t n)
{
    // Bounded by the current scope's end, not the payload's, so an item cannot be read from beyond
    // its object. The negation turns the stream's failure-as-true answer into success-as-true.
    if (m_writing || n > remainingInScope()) return false;
    return !m_stream.read(out, n);
}

bool CSerializer::readU32(uint32_t& value)
{
    uint8_t bytes[4];
    if (!readBytes(bytes, 4)) return false;
    value = LoadLittleEndian<uint32_t>(bytes);
    return true;
}

bool CSerializer::plausibleCount(uint32_t count, size_t minimumSize) const
{
    // The product is taken in 64 bits. Example: a count of 1,000,000 u32 elements needs 4,000,000
    // bytes left. Objects count as 0 bytes and are never refused here.
    return uint64_t(count) * minimumSize <= remainingInScope();
}

// ---- items ------------------------------------------------------------------

template <class T> bool CSerializer::primitive(uint32_t tag, T& value)
{
    using W = typename Word<T>::type;
    uint8_t bytes[sizeof(W)];
    if (m_writing) {
        recordTag(tag);
        StoreLittleEndian(bytes, std::bit_cast<W>(value));
        writeBytes(bytes, sizeof(W));
        return true;
    }
    PositionGuard guard(*this);
    if (!seekItem(tag) || !readBytes(bytes, sizeof(W))) return false;
    W word = LoadLittleEndian<W>(bytes);
    if constexpr (std::is_same_v<T, bool>)
        value = word != 0;
    else
        value = std::bit_cast<T>(word);
    return guard.keep();
}

bool CSerializer::item(uint32_t tag, bool& value) { return primitive(tag, value); }
bool CSerializer::item(uint32_t tag, int8_t& value) { return primitive(tag, value); }
bool CSerializer::item(uint32_t tag, uint8_t& value) { return primitive(tag, value); }
bool CSerializer::item(uint32_t tag, int32_t& value) { return primitive(tag, value); }
bool CSerializer::item(uint32_t tag, uint32_t& value) { return primitive(tag, value); }
bool CSerializer::item(uint32_t tag, float& value) { return primitive(tag, value); }

bool CSerializer::item(uint32_t tag, std::string& value)
{
    if (m_writing) {
        recordTag(tag);
        // A u32 length, then the raw bytes, with no terminator.
        m_stream.writeU32(static_cast<uint32_t>(value.size()));
        writeBytes(value.data(), value.size());
        return true;
    }
    PositionGuard guard(*this);
    uint32_t length = 0;
    // The length is checked against the bytes left before the string is allocated, so a forged
    // length allocates nothing.
    if (!seekItem(tag) || !readU32(length) || length > remainingInScope()) return false;
    std::string text(length, '\0');
    if (!readBytes(text.data(), length)) return false;
    value = std::move(text);
    return guard.keep();
}

void CSerializer::openScope()
{
    OpenScope scope;
    scope.start = static_cast<uint32_t>(m_stream.size());
    m_open.push_back(std::move(scope));
}

void CSerializer::closeScope()
{
    OpenScope done = std::move(m_open.back());
    m_open.pop_back();
    if (m_framing == Framing::Tabled) {
        m_closed.push_back({done.start, std::move(done.entries)});
        return;
    }
    // Sequential: the object's length and table go in front of its fields.
    size_t fields = m_stream.size() - done.start;
    CBinaryStream header(8 + 8 * done.entries.size());
    // The length covers the count word, the table and the fields, but not itself. Example: 2
    // entries and 10 bytes of fields give 4 + 16 + 10 = 30, a 24-byte header and a 34-byte object.
    // The entry offsets were taken from done.start, so after the insert they count from the end of
    // the table.
    header.writeU32(static_cast<uint32_t>(4 + 8 * done.entries.size() + fields));
    header.writeU32(static_cast<uint32_t>(done.entries.size()));
    for (const Entry& e : done.entries) {
        header.writeU32(e.tag);
        header.writeU32(e.offset);
    }
    std::vector<uint8_t> bytes = header.release();
    m_stream.insert(done.start, bytes.data(), bytes.size());
}

template <class F> bool CSerializer::readScope(uint32_t tag, F&& body)
{
    if (m_frames.empty()) return false;
    if (m_framing == Framing::Tabled) {
        if (!enterTabled(tag)) return false;
        bool ok = body();
        m_frames.pop_back();
        return ok;  // the reader goes on where the object's fields ended
    }
    uint32_t end = 0;
    if (!enterSequential(tag, end)) return false;
    bool ok = body();
    // Sequential entries of an object are appended at the end of m_entries, and objects nest as a
    // stack, so truncating drops exactly this object's entries.
    m_entries.resize(m_frames.back().first);
    m_frames.pop_back();
    // Skips any fields the body did not read.
    m_stream.seek(end);
    return ok;
}

bool CSerializer::object(uint32_t tag, ISerializable& value)
{
    if (!m_writing) {
        return readScope(tag, [&] {
            // What deserialize manages to read does not matter; finding the object is enough for
            // true.
            value.deserialize(*this);
            return true;
        });
    }
    // Recorded before openScope, so the tag points at the scope's start (tabled) or where the
    // sequential header will be inserted.
    recordTag(tag);
    openScope();
    value.serialize(*this);
    closeScope();
    return true;
}

bool CSerializer::enterTabled(uint32_t tag)
{
    // The scope of an object starts where its tag points (or, untagged, at the
    // current position). Finding it by that start, rather than just taking the
    // next scope, keeps an object the reader skips or reads out of order from
    // shifting every later object onto the wrong scope. When no unread scope
    // starts there the next unread scope is taken, which is all a payload read
    // with tags off can offer.
    uint32_t start = 0;
    bool located = true;
    if (!m_tagsEnabled) {
        located = false;
    } else if (tag == 0) {
        start = static_cast<uint32_t>(m_stream.position());
    } else if (!lookup(tag, start)) {
        return false;
    }
    size_t index = m_scopes.size();
    if (located) {
        auto it = std::lower_bound(m_scopes.begin(), m_scopes.end(), start,
                                   [](const IndexedScope& s, uint32_t p) { return s.start < p; });
        // nextFree skips scopes already entered. When two scopes share a start, the holding object
        // is entered first and its first-item object next.
        size_t candidate = nextFree(static_cast<size_t>(it - m_scopes.begin()));
        if (candidate < m_scopes.size() && m_scopes[candidate].start == start) index = candidate;
    }
    if (index == m_scopes.size()) index = nextFree(m_cursor);
    if (index >= m_scopes.size()) return false;
    markEntered(index);
    m_cursor = index + 1;
    const IndexedScope& scope = m_scopes[index];
    // A nested scope also reads up to the end of the items, since tabled scopes carry no length.
    m_frames.push_back({0, m_itemsEnd, scope.first, scope.count});
    m_stream.seek(scope.start);
    return true;
}

bool CSerializer::enterSequential(uint32_t tag, uint32_t& end)
{
    PositionGuard guard(*this);
    if (!seekItem(tag)) return false;
    uint64_t lengthAt = m_stream.position();
    uint32_t length = 0, count = 0;
    if (!readU32(length) || !readU32(count)) return false;
    // The length covers the table and the fields and must stay inside the
    // enclosing scope; the table must fit the length.
    uint64_t objectEnd = lengthAt + 4 + length;
    // Example: the length word at 100 with length 30 gives objectEnd 134 and allows at most (30 -
    // 4) / 8 = 3 entries. This bound keeps the raw readU32At calls below inside the object.
    if (length < 4 || objectEnd > m_frames.back().end || count > (length - 4) / 8) return false;
    size_t pos = m_stream.position();
    std::vector<Entry> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i, pos += 8) {
        Entry e;
        m_stream.readU32At(pos, e.tag);
        m_stream.readU32At(pos + 4, e.offset);
        entries.push_back(e);
    }
    uint32_t first = static_cast<uint32_t>(m_entries.size());
    appendSortedEntries(entries);
    m_frames.push_back({static_cast<uint32_t>(pos), static_cast<uint32_t>(objectEnd), first,
                        static_cast<uint32_t>(m_entries.size()) - first});
    m_stream.seek(pos);
    end = static_cast<uint32_t>(objectEnd);
    return guard.keep();
}

bool CSerializer::value(uint32_t tag, std::any& value)
{
    if (m_writing) {
        // at is taken before openScope, so that, as in object(), the tag points at the value's
        // scope.
        size_t at = m_stream.size();
        openScope();
        for (auto& extension : m_extensions) {
            if (extension->writeValue(*this, value)) {
                closeScope();
                // The tag goes into the enclosing scope only after an extension has claimed the
                // value, so a declined value leaves no entry.
                recordTagAt(tag, at);
                return true;
            }
        }
        m_open.pop_back();  // declined: nothing was written
        return false;
    }
    std::any result;
    bool read = readScope(tag, [&] {
        uint32_t code = 0;
        // The type code is read inside the value's own scope. The first extension that claims the
        // code reads the payload.
        if (!item(kValueTypeTag, code)) return false;
        for (auto& extension : m_extensions)
            if (extension->readValue(*this, code, result)) return true;
        return false;
    });
    // value is replaced only on success; otherwise it is left untouched.
    if (read) value = std::move(result);
    return read;
}

}  // namespace quorvel
