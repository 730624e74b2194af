// The layout of a string made by pluto.persist, shared by the writer, the
// reader, and the tests and fuzz seeds that build strings by hand.
//
// A string is the magic "QVPL", the version byte, then one value, and nothing
// after it. A value is a tag byte and its payload:
//   nil, false, true     no payload
//   number               8 bytes: the IEEE double, little-endian (NaN, -0 and
//                        infinities keep their bits)
//   integer              a varint of the zigzagged integer; written for every
//                        integral number that is not -0 and below 2^53
//   string               a varint byte count, the bytes
//   reference            a varint object number: the object read that many
//                        objects into the string (counting from 1)
//   table                a varint count n of array entries, the u32 (little-
//                        endian) count m of other entries, the values at keys
//                        1..n, m key and value pairs, then the metatable (a
//                        value: nil or a table)
//   function             the source text (a string or a reference to one), the
//                        chunk name (likewise), varints linedefined and
//                        lastlinedefined, a varint ordinal among the
//                        prototypes of that source with the same line pair, the
//                        upvalue count byte, the upvalue values, then an
//                        environment byte: 0 for the global table, 1 followed
//                        by the environment table as a value
//   permanent            the key (a string, a reference to one, or a number)
//                        under which the caller's permanents table holds it
// Strings, tables and functions are objects: each is numbered when its tag is
// read, before its payload, so a table can hold itself and a function can be
// its own upvalue. A varint is 7 bits a byte, lowest first, the high bit set
// on every byte but the last; at most 10 bytes.
#pragma once

#include <cstdint>

namespace quorvel::pluto {

inline constexpr char kMagic[] = "QVPL";
inline constexpr uint8_t kVersion = 1;

enum Tag : uint8_t {
    kTagNil = 0,
    kTagFalse = 1,
    kTagTrue = 2,
    kTagNumber = 3,
    kTagInteger = 4,
    kTagString = 5,
    kTagReference = 6,
    kTagTable = 7,
    kTagFunction = 8,
    kTagPermanent = 9,
};

enum Environment : uint8_t {
    kEnvironmentGlobals = 0,
    kEnvironmentTable = 1,
};

// Tables and functions nest no deeper than this, on writing and on reading.
inline constexpr int kMaxDepth = 200;

}  // namespace quorvel::pluto
