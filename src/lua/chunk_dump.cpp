// CChunkDump: finds the function prototypes in a Lua 5.1 dump.
#include "lua/chunk_dump.h"

namespace quorvel {

namespace {

// lua.h's type numbers, as the constants of a dump carry them.
constexpr uint8_t kConstantNil = 0;
// A boolean constant carries one payload byte, a number m_numberSize bytes, and a string a
// length-prefixed field.
constexpr uint8_t kConstantBoolean = 1;
constexpr uint8_t kConstantNumber = 3;
constexpr uint8_t kConstantString = 4;

// The compiler nests functions no deeper than its C-call limit (200).
constexpr int kMaxNesting = 250;

}  // namespace

// The object keeps the bytes so that later views into them stay valid. The result is true when the
// dump is not accepted.
bool CChunkDump::parse(std::string bytes)
{
    m_bytes = std::move(bytes);
    m_prototypes.clear();
    m_byLines.clear();
    const auto* h = reinterpret_cast<const uint8_t*>(m_bytes.data());
    // The header must carry the Lua signature, the 5.1 version byte and the standard format byte.
    if (m_bytes.size() < kHeaderSize || m_bytes.compare(0, 4, "\x1bLua") != 0 || h[4] != 0x51 || h[5] != 0) return true;
    // Byte 6 is the byte-order flag: 1 for little-endian, 0 for big-endian. Any other value is
    // rejected.
    if (h[6] > 1) return true;
    m_littleEndian = h[6] == 1;
    m_intSize = h[7];
    m_sizeTSize = h[8];
    m_instructionSize = h[9];
    m_numberSize = h[10];
    // A width above 8 would not fit the 64-bit integers read below, and 0 would leave every field
    // empty.
    for (size_t size : {m_intSize, m_sizeTSize, m_instructionSize, m_numberSize}) {
        if (size == 0 || size > 8) return true;
    }
    size_t at = kHeaderSize;
    // The main function must account for every byte of the dump, so trailing bytes fail the parse.
    if (function(at, 0) || at != m_bytes.size()) return true;
    for (size_t i = 0; i < m_prototypes.size(); ++i) {
        // Prototypes that share both line numbers go under one key, in the order they appear in
        // the dump.
        m_byLines[{m_prototypes[i].lineDefined, m_prototypes[i].lastLineDefined}].push_back(i);
    }
    return false;
}

const std::vector<size_t>* CChunkDump::withLines(int first, int last) const
{
    auto it = m_byLines.find({first, last});
    return it == m_byLines.end() ? nullptr : &it->second;
}

std::string CChunkDump::sourceField(std::string_view text) const
{
    // The stored length counts the terminating zero, and an empty text is written as length 0 with
    // no bytes. "abc" with a 4-byte little-endian size_t gives 04 00 00 00 'a' 'b' 'c' 00.
    uint64_t length = text.empty() ? 0 : text.size() + 1;
    std::string field(m_sizeTSize, '\0');
    for (size_t i = 0; i < m_sizeTSize; ++i) {
        size_t shift = 8 * (m_littleEndian ? i : m_sizeTSize - 1 - i);
        field[i] = static_cast<char>(shift < 64 ? (length >> shift) & 0xff : 0);
    }
    if (!text.empty()) {
        field.append(text);
        field.push_back('\0');
    }
    return field;
}

// Reads the function at at, and recursively its nested functions, moving at past all of them. The
// result is true on any truncated or malformed field.
bool CChunkDump::function(size_t& at, int depth)
{
    // Bounding the depth keeps a deeply nested dump from exhausting the stack through recursion.
    if (depth > kMaxNesting) return true;
    Prototype p;
    p.start = at;
    if (skipString(at)) return true;
    p.body = at;
    int64_t lineDefined = 0;
    int64_t lastLineDefined = 0;
    if (integer(at, m_intSize, lineDefined) || integer(at, m_intSize, lastLineDefined)) return true;
    if (lineDefined < 0 || lineDefined > INT32_MAX || lastLineDefined < 0 || lastLineDefined > INT32_MAX) return true;
    p.lineDefined = static_cast<int>(lineDefined);
    p.lastLineDefined = static_cast<int>(lastLineDefined);
    // These are four single bytes, and only the first one, the upvalue count, is kept.
    if (m_bytes.size() - at < 4) return true;
    p.upvalues = static_cast<uint8_t>(m_bytes[at]);
    at += 4;  // upvalues, parameters, vararg flags, stack size
    // The prototype is listed before the ones nested in it, which are read next.
    size_t index = m_prototypes.size();
    // An index is kept instead of a reference because nested calls push more prototypes and may
    // reallocate the vector.
    m_prototypes.push_back(p);

    int64_t n = 0;
    // n is at most the bytes left and the width is at most 8, so the product stays within 64 bits.
    if (count(at, n) || skip(at, static_cast<uint64_t>(n) * m_instructionSize)) return true;
    if (count(at, n)) return true;
    for (int64_t i = 0; i < n; ++i) {
        if (skip(at, 1)) return true;
        uint8_t type = static_cast<uint8_t>(m_bytes[at - 1]);
        bool bad = false;
        // Each constant is a type byte followed by its payload. An unknown type fails the parse.
        switch (type) {
        case kConstantNil: break;
        case kConstantBoolean: bad = skip(at, 1); break;
        case kConstantNumber: bad = skip(at, m_numberSize); break;
        case kConstantString: bad = skipString(at); break;
        default: bad = true;
        }
        if (bad) return true;
    }
    if (count(at, n)) return true;
    for (int64_t i = 0; i < n; ++i) {
        if (function(at, depth + 1)) return true;
    }
    if (count(at, n) || skip(at, static_cast<uint64_t>(n) * m_intSize)) return true;  // line per instruction
    if (count(at, n)) return true;
    for (int64_t i = 0; i < n; ++i) {  // locals: name, first and last instruction
        if (skipString(at) || skip(at, 2 * m_intSize)) return true;
    }
    if (count(at, n)) return true;
    for (int64_t i = 0; i < n; ++i) {  // upvalue names
        if (skipString(at)) return true;
    }
    // end is set only after the function, nested ones included, has been read in full.
    m_prototypes[index].end = at;
    return false;
}

// With little-endian order, bytes 01 02 at width 2 give 0x0201. The top bit of the field gives the
// sign, so FF FF FF FF at width 4 gives -1.
bool CChunkDump::integer(size_t& at, size_t width, int64_t& value) const
{
    if (m_bytes.size() - at < width) return true;
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) {
        size_t from = m_littleEndian ? at + width - 1 - i : at + i;
        v = (v << 8) | static_cast<uint8_t>(m_bytes[from]);
    }
    // Sign-extend from the field's width.
    if (width < 8 && (v >> (8 * width - 1)) & 1) v |= ~uint64_t(0) << (8 * width);
    value = static_cast<int64_t>(v);
    at += width;
    return false;
}

bool CChunkDump::count(size_t& at, int64_t& value) const
{
    if (integer(at, m_intSize, value)) return true;
    // No count can exceed the bytes left, each element taking at least one.
    return value < 0 || static_cast<uint64_t>(value) > m_bytes.size() - at;
}

bool CChunkDump::skipString(size_t& at) const
{
    int64_t length = 0;
    if (integer(at, m_sizeTSize, length)) return true;
    // A negative length, or one that runs past the end of the buffer, fails the parse.
    if (length < 0 || static_cast<uint64_t>(length) > m_bytes.size() - at) return true;
    at += static_cast<size_t>(length);
    return false;
}

std::string_view CChunkDump::source(const Prototype& prototype) const
{
    size_t from = prototype.start + m_sizeTSize;
    // The field's bytes end with a zero that is not part of the name.
    if (prototype.body <= from) return {};
    // For a field holding "abc\0", body - from is 4 and the view is 3 bytes long. A zero length
    // leaves body equal to from, which gives the empty view above.
    return std::string_view(m_bytes).substr(from, prototype.body - from - 1);
}

bool CChunkDump::skip(size_t& at, uint64_t n) const
{
    if (n > m_bytes.size() - at) return true;
    at += static_cast<size_t>(n);
    return false;
}

}  // namespace quorvel
