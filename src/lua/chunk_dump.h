// CChunkDump: the layout of a Lua 5.1 dump (the bytes lua_dump writes), read
// far enough to find each function prototype in it, so that one prototype can
// be cut out and loaded by itself.
//
// A dump is a 12-byte header (signature, version, format, byte order, then the
// sizes of int, size_t, Instruction and lua_Number, then whether numbers are
// integral), followed by the main function. Each function is: its source name
// (a size_t length counting a final zero, then the bytes; length 0 when it is
// the same as the enclosing function's), linedefined, lastlinedefined (ints),
// four bytes (upvalue count, parameter count, vararg flags, stack size), the
// code (int count, instructions), the constants (int count, each a type byte
// and its payload), the nested functions (int count, each a function), and the
// debug information (line per instruction, local names with their ranges,
// upvalue names). Only dumps made by this process are read here; the reader
// still checks every length against the bytes left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class CChunkDump {
public:
    static constexpr size_t kHeaderSize = 12;

    struct Prototype {
        size_t start = 0;  // offset of its source field
        size_t body = 0;   // offset just past its source field
        size_t end = 0;    // offset just past its debug information
        int lineDefined = 0;
        int lastLineDefined = 0;
        uint8_t upvalues = 0;
    };

    // Reads bytes as a dump and lists its prototypes. True on failure (a header
    // of another kind of Lua, a length that runs past the end, nesting deeper
    // than a compiler makes, or bytes left after the main function).
    bool parse(std::string bytes);

    const std::string& bytes() const { return m_bytes; }
    std::string_view header() const { return std::string_view(m_bytes).substr(0, kHeaderSize); }
    // Every function of the dump in a fixed order: a function before the
    // functions nested in it, those in the order of their nesting. The main
    // function is the first.
    const std::vector<Prototype>& prototypes() const { return m_prototypes; }
    // The bytes of a prototype after its source field: what makes two
    // prototypes the same function.
    std::string_view body(const Prototype& prototype) const
    {
        return std::string_view(m_bytes).substr(prototype.body, prototype.end - prototype.body);
    }
    // The prototypes defined from line first to line last, in the order of
    // prototypes(); null when there is none.
    const std::vector<size_t>* withLines(int first, int last) const;
    // The source name a prototype carries; empty when it inherits the
    // enclosing function's.
    std::string_view source(const Prototype& prototype) const;
    // A source field of this dump's kind holding text (its size_t length with
    // the final zero, the bytes, the zero); an empty text gives the field that
    // says "the enclosing function's source".
    std::string sourceField(std::string_view text) const;

private:
    bool function(size_t& at, int depth);
    bool integer(size_t& at, size_t width, int64_t& value) const;
    bool count(size_t& at, int64_t& value) const;
    bool skipString(size_t& at) const;
    bool skip(size_t& at, uint64_t n) const;

    std::string m_bytes;
    std::vector<Prototype> m_prototypes;
    std::map<std::pair<int, int>, std::vector<size_t>> m_byLines;
    size_t m_intSize = 0;
    size_t m_sizeTSize = 0;
    size_t m_instructionSize = 0;
    size_t m_numberSize = 0;
    bool m_littleEndian = true;
};

}  // namespace quorvel
