// pluto: persist and unpersist of Lua values; the string's layout is in
// pluto_format.h.
//
// Lua is compiled as C, so a Lua error unwinds with longjmp and skips C++
// destructors. Both directions therefore run in C++ that reports failure by
// return value, and every object that owns memory lives in a CWork held by a
// Lua userdata: when an API call inside the work raises anyway (memory running
// out), the longjmp passes frames that own nothing, and the userdata's __gc
// frees the work later. Only the thin entry functions raise errors, after the
// work is destroyed. Tables are read and written with raw access only, so no
// metamethod (no Lua code of the game) runs during either direction.
#include "lua/pluto.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "lua/chunk_dump.h"
#include "lua/pluto_format.h"

namespace quorvel {

namespace {

// Pushes the table of chunk sources (chunk name -> text), made on first use.
void PushSourcesTable(lua_State* L)
{
    lua_pushstring(L, kPlutoSourcesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushstring(L, kPlutoSourcesKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
}

using namespace pluto;

constexpr char kWorkMetatable[] = "quorvel.pluto.work";
constexpr char kUnknownSource[] = "cannot persist a function whose source is unknown";

// Stack slots shared by both entry functions.
constexpr int kPermanents = 1;
constexpr int kRoot = 2;  // persist: the root value; unpersist: the string
constexpr int kWorkSlot = 3;
constexpr int kObjects = 4;    // persist: object -> number; unpersist: number -> object
constexpr int kSources = 5;    // persist: registry[kPlutoSourcesKey], or nil
constexpr int kFactories = 5;  // unpersist: number -> factory function

// The bytecode that unpersist may compile and splice for one string: a floor
// plus a multiple of the string's length, so that a short string cannot make
// it rebuild a long text over and over under new chunk names.
constexpr size_t kCodeBudgetFloor = size_t(16) << 20;
constexpr size_t kCodeBudgetPerByte = 64;

constexpr double kExactIntegers = 9007199254740992.0;  // 2^53

struct CWork {
    std::string out;      // persist: the string so far
    std::string scratch;  // a dump being written or spliced
    std::string error;
    bool outOfMemory = false;
    CChunkDump current;  // persist: the dump of the function being written
    // The compiled sources of this call, by the address of their text: Lua
    // strings are interned, and these stay referenced from the object table,
    // so one address names one text for the whole call.
    std::vector<std::unique_ptr<CChunkDump>> chunks;
    std::map<const char*, size_t> chunkByText;
    // unpersist: the dumps of the factories by upvalue count, and the
    // factories made, by (text, chunk name, prototype) -> slot in kFactories.
    std::map<int, std::unique_ptr<CChunkDump>> factoryDumps;
    std::map<std::tuple<const char*, const char*, size_t>, int> factoryByKey;
    size_t codeBudget = 0;
};

int CollectWork(lua_State* L)
{
    auto** slot = static_cast<CWork**>(lua_touserdata(L, 1));
    if (slot && *slot) {
        delete *slot;
        *slot = nullptr;
    }
    return 0;
}

// Pushes the userdata owning a fresh CWork; null when there is no memory.
CWork* PushWork(lua_State* L)
{
    if (luaL_newmetatable(L, kWorkMetatable)) {
        lua_pushcfunction(L, CollectWork);
        lua_setfield(L, -2, "__gc");
        // getmetatable cannot hand the __gc to a script.
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
    }
    auto** slot = static_cast<CWork**>(lua_newuserdata(L, sizeof(CWork*)));
    *slot = nullptr;
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    *slot = new (std::nothrow) CWork;
    return *slot;
}

void DestroyWork(lua_State* L)
{
    auto** slot = static_cast<CWork**>(lua_touserdata(L, kWorkSlot));
    delete *slot;
    *slot = nullptr;
}

int RaiseWorkError(lua_State* L, CWork& work)
{
    if (work.outOfMemory) {
        lua_pushliteral(L, "not enough memory");
    } else {
        lua_pushlstring(L, work.error.data(), work.error.size());
    }
    DestroyWork(L);
    return lua_error(L);
}

int AppendToString(lua_State*, const void* data, size_t size, void* target)
{
    try {
        static_cast<std::string*>(target)->append(static_cast<const char*>(data), size);
    } catch (...) {
        return 1;
    }
    return 0;
}

int AbsoluteIndex(lua_State* L, int index)
{
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

// The common base: the error slot and the compiled sources.
class CPlutoPass {
protected:
    CPlutoPass(lua_State* L, CWork& work) : L(L), w(work) {}

    bool fail(std::string message)
    {
        w.error = std::move(message);
        return true;
    }

    // The compiled dump of the text at textIndex (compiled under the chunk
    // name at nameIndex the first time), made once per call.
    bool chunkFor(int textIndex, int nameIndex, CChunkDump*& chunk)
    {
        size_t length = 0;
        const char* text = lua_tolstring(L, textIndex, &length);
        auto known = w.chunkByText.find(text);
        if (known != w.chunkByText.end()) {
            chunk = w.chunks[known->second].get();
            return false;
        }
        if (spend(length)) return true;
        int status = luaL_loadbuffer(L, text, length, lua_tostring(L, nameIndex));
        if (status != 0) return failedCall(status, "cannot compile the source of a function: ");
        w.scratch.clear();
        status = lua_dump(L, AppendToString, &w.scratch);
        lua_pop(L, 1);
        if (status != 0) {
            w.outOfMemory = true;
            return true;
        }
        if (spend(w.scratch.size())) return true;
        auto dump = std::make_unique<CChunkDump>();
        if (dump->parse(std::move(w.scratch))) return fail("cannot read the compiled source of a function");
        chunk = dump.get();
        w.chunkByText.emplace(text, w.chunks.size());
        w.chunks.push_back(std::move(dump));
        return false;
    }

    // A protected call failed with status and its message on the stack: the
    // error is "not enough memory" when memory ran out, else what + message.
    bool failedCall(int status, const char* what)
    {
        if (status == LUA_ERRMEM) {
            w.outOfMemory = true;
        } else {
            const char* message = lua_tostring(L, -1);
            fail(std::string(what) + (message ? message : "?"));
        }
        lua_pop(L, 1);
        return true;
    }

    // Counts bytes of code against the call's budget (unlimited for persist).
    bool spend(size_t bytes)
    {
        if (bytes > w.codeBudget) return fail("the functions of this string need too much code to rebuild");
        w.codeBudget -= bytes;
        return false;
    }

    lua_State* L;
    CWork& w;
    int m_objects = 0;
};

// persist: writes the value at kRoot into w.out.
class CWriter : CPlutoPass {
public:
    CWriter(lua_State* L, CWork& work) : CPlutoPass(L, work) { w.codeBudget = SIZE_MAX; }

    bool write()
    {
        try {
            w.out.append(kMagic, 4);
            byte(kVersion);
            return value(kRoot, 0);
        } catch (const std::bad_alloc&) {
            w.outOfMemory = true;
            return true;
        }
    }

private:
    bool value(int index, int depth)
    {
        index = AbsoluteIndex(L, index);
        int type = lua_type(L, index);
        if (type == LUA_TNIL) {
            byte(kTagNil);
            return false;
        }
        bool written = false;
        if (permanent(index, written)) return true;
        if (written) return false;
        switch (type) {
        case LUA_TBOOLEAN: byte(lua_toboolean(L, index) ? kTagTrue : kTagFalse); return false;
        case LUA_TNUMBER: number(lua_tonumber(L, index)); return false;
        case LUA_TSTRING: string(index); return false;
        case LUA_TTABLE: return reference(index) ? false : table(index, depth);
        case LUA_TFUNCTION:
            if (lua_iscfunction(L, index)) return fail("attempt to persist a C function");
            return reference(index) ? false : function(index, depth);
        case LUA_TUSERDATA: return fail("attempt to persist a userdata");
        case LUA_TLIGHTUSERDATA: return fail("attempt to persist a light userdata");
        case LUA_TTHREAD: return fail("attempt to persist a thread");
        default: return fail("attempt to persist a value of an unknown type");
        }
    }

    // A value the permanents table holds is written as its key.
    bool permanent(int index, bool& written)
    {
        lua_pushvalue(L, index);
        lua_rawget(L, kPermanents);
        int keyType = lua_type(L, -1);
        if (keyType == LUA_TNIL) {
            lua_pop(L, 1);
            return false;
        }
        if (keyType != LUA_TNUMBER && keyType != LUA_TSTRING) {
            return fail(std::string("the key of a permanent must be a string or a number, not a ") +
                        lua_typename(L, keyType));
        }
        byte(kTagPermanent);
        if (keyType == LUA_TNUMBER) {
            number(lua_tonumber(L, -1));
        } else {
            string(lua_gettop(L));
        }
        lua_pop(L, 1);
        written = true;
        return false;
    }

    // Writes a reference when the object at index was written before.
    bool reference(int index)
    {
        lua_pushvalue(L, index);
        lua_rawget(L, kObjects);
        bool known = lua_type(L, -1) == LUA_TNUMBER;
        if (known) {
            byte(kTagReference);
            varint(static_cast<uint64_t>(lua_tonumber(L, -1)));
        }
        lua_pop(L, 1);
        return known;
    }

    // Numbers the object at index: the reader numbers it at the same point.
    void remember(int index)
    {
        lua_pushvalue(L, index);
        lua_pushnumber(L, ++m_objects);
        lua_rawset(L, kObjects);
    }

    void string(int index)
    {
        if (reference(index)) return;
        remember(index);
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        byte(kTagString);
        varint(length);
        w.out.append(text, length);
    }

    void number(lua_Number n)
    {
        if (n == std::floor(n) && std::fabs(n) < kExactIntegers && !(n == 0 && std::signbit(n))) {
            auto i = static_cast<int64_t>(n);
            byte(kTagInteger);
            varint((static_cast<uint64_t>(i) << 1) ^ static_cast<uint64_t>(i >> 63));
            return;
        }
        uint64_t bits = 0;
        static_assert(sizeof(lua_Number) == sizeof(bits), "numbers are doubles");
        std::memcpy(&bits, &n, sizeof(bits));
        byte(kTagNumber);
        for (int i = 0; i < 8; ++i) byte(static_cast<uint8_t>(bits >> (8 * i)));
    }

    bool table(int index, int depth)
    {
        if (depth >= kMaxDepth) return fail("tables and functions nest too deeply to persist");
        if (!lua_checkstack(L, 8)) return fail("stack overflow while persisting");
        remember(index);
        byte(kTagTable);
        int n = 0;
        for (;;) {
            lua_rawgeti(L, index, n + 1);
            bool end = lua_isnil(L, -1);
            lua_pop(L, 1);
            if (end || n == INT_MAX) break;
            ++n;
        }
        varint(static_cast<uint64_t>(n));
        size_t pairsAt = w.out.size();
        w.out.append(4, '\0');
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, index, i);
            if (value(-1, depth + 1)) return true;
            lua_pop(L, 1);
        }
        uint32_t pairs = 0;
        lua_pushnil(L);
        while (lua_next(L, index) != 0) {
            if (lua_type(L, -2) == LUA_TNUMBER) {
                lua_Number k = lua_tonumber(L, -2);
                if (k >= 1 && k <= n && k == std::floor(k)) {
                    lua_pop(L, 1);
                    continue;
                }
            }
            if (value(-2, depth + 1) || value(-1, depth + 1)) return true;
            lua_pop(L, 1);
            ++pairs;
        }
        for (int i = 0; i < 4; ++i) w.out[pairsAt + i] = static_cast<char>(pairs >> (8 * i));
        if (lua_getmetatable(L, index)) {
            if (value(-1, depth + 1)) return true;
            lua_pop(L, 1);
        } else {
            byte(kTagNil);
        }
        return false;
    }

    bool function(int index, int depth)
    {
        if (depth >= kMaxDepth) return fail("tables and functions nest too deeply to persist");
        if (!lua_checkstack(L, 8)) return fail("stack overflow while persisting");
        remember(index);
        byte(kTagFunction);
        // The function's own dump names its chunk and says which prototype it is.
        w.scratch.clear();
        lua_pushvalue(L, index);
        int status = lua_dump(L, AppendToString, &w.scratch);
        lua_pop(L, 1);
        if (status != 0) {
            w.outOfMemory = true;
            return true;
        }
        if (w.current.parse(std::move(w.scratch))) return fail("cannot read the code of a function");
        const CChunkDump::Prototype& own = w.current.prototypes().front();
        std::string_view name = w.current.source(own);
        // luaL_loadbuffer takes the chunk name as a C string.
        if (name.empty() || name.find('\0') != std::string_view::npos) return fail(kUnknownSource);
        int base = lua_gettop(L);
        lua_pushlstring(L, name.data(), name.size());
        int nameIndex = base + 1;
        if (lua_istable(L, kSources)) {
            lua_pushvalue(L, nameIndex);
            lua_rawget(L, kSources);
        } else {
            lua_pushnil(L);
        }
        if (lua_type(L, -1) != LUA_TSTRING) {
            lua_pop(L, 1);
            // A chunk compiled from a string carries that string as its name.
            if (name[0] == '@' || name[0] == '=') return fail(kUnknownSource);
            lua_pushvalue(L, nameIndex);
        }
        int textIndex = base + 2;
        size_t textLength = 0;
        const char* text = lua_tolstring(L, textIndex, &textLength);
        // A text starting like a dump would be loaded as bytecode: never.
        if (textLength > 0 && text[0] == LUA_SIGNATURE[0]) return fail(kUnknownSource);
        string(textIndex);
        string(nameIndex);

        CChunkDump* chunk = nullptr;
        if (chunkFor(textIndex, nameIndex, chunk)) return true;
        const std::vector<size_t>* candidates = chunk->withLines(own.lineDefined, own.lastLineDefined);
        std::string_view body = w.current.body(own);
        uint64_t ordinal = 0;
        bool found = false;
        for (size_t i = 0; candidates && i < candidates->size() && !found; ++i) {
            found = chunk->body(chunk->prototypes()[(*candidates)[i]]) == body;
            if (!found) ++ordinal;
        }
        if (!found) return fail("cannot persist a function whose source has changed since it was compiled");
        varint(static_cast<uint64_t>(own.lineDefined));
        varint(static_cast<uint64_t>(own.lastLineDefined));
        varint(ordinal);
        int upvalues = own.upvalues;
        byte(static_cast<uint8_t>(upvalues));
        // w.current is free again from here: the upvalues may hold functions.
        for (int i = 1; i <= upvalues; ++i) {
            if (!lua_getupvalue(L, index, i)) return fail("cannot read the upvalues of a function");
            if (value(-1, depth + 1)) return true;
            lua_pop(L, 1);
        }
        lua_getfenv(L, index);
        if (lua_rawequal(L, -1, LUA_GLOBALSINDEX)) {
            byte(kEnvironmentGlobals);
        } else {
            byte(kEnvironmentTable);
            if (value(-1, depth + 1)) return true;
        }
        lua_settop(L, base);
        return false;
    }

    void byte(uint8_t b) { w.out.push_back(static_cast<char>(b)); }

    void varint(uint64_t v)
    {
        while (v >= 0x80) {
            byte(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        byte(static_cast<uint8_t>(v));
    }
};

// unpersist: reads the string at kRoot and leaves its value on the stack.
//
// A function comes back through a small factory: the compiler's dump of
// "local u1, ..., un return function() return u1, ..., un end", whose inner
// prototype is replaced by the wanted one (which has the same n upvalues,
// checked). Calling the factory makes a closure of that prototype with n fresh
// upvalue cells, which lua_setupvalue then fills. So a prototype is loaded
// once per string however many closures of it the string holds. The factory
// and the prototype both come from this process compiling text; nothing of
// the string is ever loaded as bytecode.
class CReader : CPlutoPass {
public:
    CReader(lua_State* L, CWork& work, const char* data, size_t size)
        : CPlutoPass(L, work), m_at(reinterpret_cast<const uint8_t*>(data)), m_end(m_at + size)
    {
        w.codeBudget = size > (SIZE_MAX - kCodeBudgetFloor) / kCodeBudgetPerByte
                           ? SIZE_MAX
                           : kCodeBudgetFloor + size * kCodeBudgetPerByte;
    }

    bool read()
    {
        try {
            if (left() < 5 || std::memcmp(m_at, kMagic, 4) != 0) return fail("not a string made by pluto.persist");
            if (m_at[4] != kVersion) return fail("a string made by another version of pluto.persist");
            m_at += 5;
            if (value(0)) return true;
            if (m_at != m_end) return fail("bytes left after the persisted value");
            return false;
        } catch (const std::bad_alloc&) {
            w.outOfMemory = true;
            return true;
        }
    }

private:
    bool value(int depth)
    {
        if (!lua_checkstack(L, 8)) return fail("stack overflow while unpersisting");
        uint8_t tag = 0;
        if (byte(tag)) return true;
        switch (tag) {
        case kTagNil: lua_pushnil(L); return false;
        case kTagFalse: lua_pushboolean(L, 0); return false;
        case kTagTrue: lua_pushboolean(L, 1); return false;
        case kTagNumber:
        case kTagInteger: return number(tag);
        case kTagString: return string();
        case kTagReference: return reference();
        case kTagTable: return table(depth);
        case kTagFunction: return function(depth);
        case kTagPermanent: return permanent();
        default: return fail("unknown type tag " + std::to_string(tag) + " in a persisted string");
        }
    }

    bool number(uint8_t tag)
    {
        if (tag == kTagInteger) {
            uint64_t z = 0;
            if (varint(z)) return true;
            auto i = static_cast<int64_t>((z >> 1) ^ (~(z & 1) + 1));
            lua_pushnumber(L, static_cast<lua_Number>(i));
            return false;
        }
        if (left() < 8) return truncated();
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(m_at[i]) << (8 * i);
        m_at += 8;
        lua_Number n = 0;
        std::memcpy(&n, &bits, sizeof(n));
        lua_pushnumber(L, n);
        return false;
    }

    bool string()
    {
        uint64_t length = 0;
        if (varint(length)) return true;
        if (length > left()) return truncated();
        lua_pushlstring(L, reinterpret_cast<const char*>(m_at), static_cast<size_t>(length));
        m_at += length;
        lua_pushvalue(L, -1);
        lua_rawseti(L, kObjects, nextObject());
        return false;
    }

    // Objects are numbered from 1 in the order their tags are read.
    int nextObject()
    {
        // Each object takes a byte of the string, so only a string of 2 GiB
        // could reach the limit; it then stops numbering rather than wrap.
        return m_objects == INT_MAX ? INT_MAX : ++m_objects;
    }

    bool reference()
    {
        uint64_t number = 0;
        if (varint(number)) return true;
        if (number == 0 || number > static_cast<uint64_t>(m_objects)) {
            return fail("a persisted string refers to an object it has not read yet");
        }
        lua_rawgeti(L, kObjects, static_cast<int>(number));
        // Only a function being read has a number and no value yet.
        if (lua_isnil(L, -1)) return fail("a persisted string refers to a function before its code");
        return false;
    }

    // A string, or a reference to one.
    bool stringObject(const char* what)
    {
        uint8_t tag = 0;
        if (byte(tag)) return true;
        if (tag == kTagString) return string();
        if (tag != kTagReference) return fail(what);
        if (reference()) return true;
        return lua_type(L, -1) != LUA_TSTRING && fail(what);
    }

    bool permanent()
    {
        const char* notAKey = "the key of a permanent is not a string or a number";
        if (m_at != m_end && (*m_at == kTagNumber || *m_at == kTagInteger)) {
            uint8_t tag = *m_at++;
            if (number(tag)) return true;
        } else if (stringObject(notAKey)) {
            return true;
        }
        lua_pushvalue(L, -1);
        lua_rawget(L, kPermanents);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return fail("no permanent has the key " + describeKey(-1));
        }
        lua_replace(L, -2);
        return false;
    }

    std::string describeKey(int index)
    {
        if (lua_type(L, index) == LUA_TNUMBER) {
            char text[64];
            snprintf(text, sizeof(text), "%.14g", lua_tonumber(L, index));
            return text;
        }
        size_t length = 0;
        const char* key = lua_tolstring(L, index, &length);
        std::string quoted(1, '"');
        quoted.append(key, std::min<size_t>(length, 60));
        quoted.append(length > 60 ? "...\"" : "\"");
        return quoted;
    }

    bool table(int depth)
    {
        if (depth >= kMaxDepth) return fail("tables and functions nest too deeply in a persisted string");
        uint64_t n = 0;
        uint32_t pairs = 0;
        if (varint(n) || u32(pairs)) return true;
        // Every value takes at least a byte: no count may promise more than is left.
        if (n > left() || pairs > left() / 2 || n + 2 * uint64_t(pairs) > left() || n > INT_MAX) {
            return fail("a table in a persisted string claims more entries than the string holds");
        }
        lua_createtable(L, static_cast<int>(n), static_cast<int>(pairs));
        int t = lua_gettop(L);
        lua_pushvalue(L, t);
        lua_rawseti(L, kObjects, nextObject());
        for (int i = 1; i <= static_cast<int>(n); ++i) {
            if (value(depth + 1)) return true;
            if (lua_isnil(L, -1)) return fail("a table in a persisted string holds a nil value");
            lua_rawseti(L, t, i);
        }
        for (uint32_t i = 0; i < pairs; ++i) {
            if (value(depth + 1)) return true;
            if (lua_isnil(L, -1)) return fail("a table in a persisted string has a nil key");
            if (lua_type(L, -1) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -1))) {
                return fail("a table in a persisted string has a NaN key");
            }
            if (value(depth + 1)) return true;
            if (lua_isnil(L, -1)) return fail("a table in a persisted string holds a nil value");
            lua_rawset(L, t);
        }
        if (value(depth + 1)) return true;
        if (lua_istable(L, -1)) {
            lua_setmetatable(L, t);
        } else if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
        } else {
            return fail("the metatable of a table in a persisted string is not a table");
        }
        return false;
    }

    bool function(int depth)
    {
        if (depth >= kMaxDepth) return fail("tables and functions nest too deeply in a persisted string");
        int id = nextObject();
        int base = lua_gettop(L);
        if (stringObject("the source of a function is not a string") ||
            stringObject("the chunk name of a function is not a string")) {
            return true;
        }
        int textIndex = base + 1;
        int nameIndex = base + 2;
        uint64_t first = 0;
        uint64_t last = 0;
        uint64_t ordinal = 0;
        uint8_t upvalues = 0;
        if (varint(first) || varint(last) || varint(ordinal) || byte(upvalues)) return true;
        size_t textLength = 0;
        const char* text = lua_tolstring(L, textIndex, &textLength);
        size_t nameLength = 0;
        const char* name = lua_tolstring(L, nameIndex, &nameLength);
        if (textLength > 0 && text[0] == LUA_SIGNATURE[0]) {
            return fail("the source of a function in a persisted string is bytecode, which is never loaded");
        }
        if (std::memchr(name, '\0', nameLength)) return fail("the chunk name of a function holds a zero byte");
        if (first > INT_MAX || last > INT_MAX) return fail("a function's lines are out of range");

        CChunkDump* chunk = nullptr;
        if (chunkFor(textIndex, nameIndex, chunk)) return true;
        const std::vector<size_t>* candidates = chunk->withLines(static_cast<int>(first), static_cast<int>(last));
        if (!candidates || ordinal >= candidates->size()) {
            return fail("no function of its source is defined from line " + std::to_string(first) + " to line " +
                        std::to_string(last));
        }
        size_t prototype = (*candidates)[static_cast<size_t>(ordinal)];
        if (chunk->prototypes()[prototype].upvalues != upvalues) {
            return fail("a function's upvalue count does not match its source");
        }
        if (pushFactory(text, name, *chunk, prototype)) return true;
        // The factory's code runs with the hooks off: no Lua code of the game runs here.
        lua_Hook hook = lua_gethook(L);
        int mask = lua_gethookmask(L);
        int count = lua_gethookcount(L);
        lua_sethook(L, nullptr, 0, 0);
        int status = lua_pcall(L, 0, 1, 0);
        lua_sethook(L, hook, mask, count);
        if (status != 0) return failedCall(status, "cannot rebuild a function: ");
        if (!lua_isfunction(L, -1)) return fail("cannot rebuild a function");
        int f = lua_gettop(L);
        lua_pushvalue(L, f);
        lua_rawseti(L, kObjects, id);
        for (int i = 1; i <= upvalues; ++i) {
            if (value(depth + 1)) return true;
            if (!lua_setupvalue(L, f, i)) return fail("cannot set the upvalues of a function");
        }
        uint8_t environment = 0;
        if (byte(environment)) return true;
        if (environment == kEnvironmentTable) {
            if (value(depth + 1)) return true;
            if (!lua_istable(L, -1)) return fail("the environment of a function is not a table");
            lua_setfenv(L, f);
        } else if (environment != kEnvironmentGlobals) {
            return fail("unknown environment kind " + std::to_string(environment) + " in a persisted string");
        }
        rememberSource(textIndex, nameIndex);
        lua_replace(L, base + 1);
        lua_settop(L, base + 1);
        return false;
    }

    // A function rebuilt from a text that its chunk name does not spell can
    // be persisted again only if the text is listed for that name. The host's
    // own entry (for a file it compiled) is never replaced.
    void rememberSource(int textIndex, int nameIndex)
    {
        if (lua_rawequal(L, textIndex, nameIndex)) return;
        PushSourcesTable(L);
        lua_pushvalue(L, nameIndex);
        lua_rawget(L, -2);
        bool listed = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!listed) {
            lua_pushvalue(L, nameIndex);
            lua_pushvalue(L, textIndex);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }

    // Pushes the factory of prototype of chunk (see the class comment).
    bool pushFactory(const char* text, const char* name, const CChunkDump& chunk, size_t prototype)
    {
        auto key = std::make_tuple(text, name, prototype);
        auto known = w.factoryByKey.find(key);
        if (known != w.factoryByKey.end()) {
            lua_rawgeti(L, kFactories, known->second);
            return false;
        }
        const CChunkDump::Prototype& wanted = chunk.prototypes()[prototype];
        const CChunkDump* factory = nullptr;
        if (factoryDump(wanted.upvalues, factory)) return true;
        const CChunkDump::Prototype& outer = factory->prototypes()[0];
        const CChunkDump::Prototype& inner = factory->prototypes()[1];
        if (factory->header() != chunk.header()) return fail("cannot rebuild a function: dumps of two kinds");
        std::string_view body = chunk.body(wanted);
        if (spend(body.size() + factory->bytes().size())) return true;
        std::string_view bytes = factory->bytes();
        w.scratch.clear();
        w.scratch.append(factory->header());
        // The factory takes the chunk's name; the prototype inside inherits it.
        w.scratch.append(factory->sourceField(name));
        w.scratch.append(bytes.substr(outer.body, inner.start - outer.body));
        w.scratch.append(factory->sourceField({}));
        w.scratch.append(body);
        w.scratch.append(bytes.substr(inner.end));
        int status = luaL_loadbuffer(L, w.scratch.data(), w.scratch.size(), "=pluto");
        if (status != 0) return failedCall(status, "cannot rebuild a function: ");
        int slot = static_cast<int>(w.factoryByKey.size()) + 1;
        lua_pushvalue(L, -1);
        lua_rawseti(L, kFactories, slot);
        w.factoryByKey.emplace(key, slot);
        return false;
    }

    // The compiled dump of the factory text for n upvalues.
    bool factoryDump(int n, const CChunkDump*& dump)
    {
        auto known = w.factoryDumps.find(n);
        if (known != w.factoryDumps.end()) {
            dump = known->second.get();
            return false;
        }
        std::string names;
        for (int i = 1; i <= n; ++i) names += (i > 1 ? ",u" : "u") + std::to_string(i);
        std::string text = n == 0 ? "return function() end"
                                  : "local " + names + " return function() return " + names + " end";
        int status = luaL_loadbuffer(L, text.data(), text.size(), "=pluto");
        if (status != 0) return failedCall(status, "cannot compile the function factory: ");
        w.scratch.clear();
        status = lua_dump(L, AppendToString, &w.scratch);
        lua_pop(L, 1);
        if (status != 0) {
            w.outOfMemory = true;
            return true;
        }
        auto parsed = std::make_unique<CChunkDump>();
        if (parsed->parse(std::move(w.scratch)) || parsed->prototypes().size() != 2 ||
            parsed->prototypes()[1].upvalues != n) {
            return fail("cannot read the function factory");
        }
        dump = parsed.get();
        w.factoryDumps.emplace(n, std::move(parsed));
        return false;
    }

    size_t left() const { return static_cast<size_t>(m_end - m_at); }
    bool truncated() { return fail("a persisted string ends too early"); }

    bool byte(uint8_t& b)
    {
        if (m_at == m_end) return truncated();
        b = *m_at++;
        return false;
    }

    bool u32(uint32_t& v)
    {
        if (left() < 4) return truncated();
        v = uint32_t(m_at[0]) | uint32_t(m_at[1]) << 8 | uint32_t(m_at[2]) << 16 | uint32_t(m_at[3]) << 24;
        m_at += 4;
        return false;
    }

    bool varint(uint64_t& v)
    {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_at == m_end) return truncated();
            uint8_t b = *m_at++;
            if (shift == 63 && b > 1) break;
            v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return false;
        }
        return fail("a number in a persisted string is too long");
    }

    const uint8_t* m_at;
    const uint8_t* m_end;
};

int Persist(lua_State* L)
{
    luaL_checktype(L, kPermanents, LUA_TTABLE);
    lua_settop(L, kRoot);
    CWork* work = PushWork(L);
    if (!work) return luaL_error(L, "not enough memory");
    lua_newtable(L);
    lua_pushstring(L, kPlutoSourcesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (CWriter(L, *work).write()) return RaiseWorkError(L, *work);
    lua_pushlstring(L, work->out.data(), work->out.size());
    DestroyWork(L);
    return 1;
}

int Unpersist(lua_State* L)
{
    luaL_checktype(L, kPermanents, LUA_TTABLE);
    size_t size = 0;
    const char* data = luaL_checklstring(L, kRoot, &size);
    lua_settop(L, kRoot);
    CWork* work = PushWork(L);
    if (!work) return luaL_error(L, "not enough memory");
    lua_newtable(L);
    lua_newtable(L);
    if (CReader(L, *work, data, size).read()) return RaiseWorkError(L, *work);
    DestroyWork(L);
    return 1;
}

}  // namespace

void OpenPluto(lua_State* L)
{
    static const luaL_Reg kFunctions[] = {{"persist", Persist}, {"unpersist", Unpersist}, {nullptr, nullptr}};
    luaL_register(L, "pluto", kFunctions);
    lua_pop(L, 1);
}

void RememberSource(lua_State* L, const std::string& chunkName, std::string_view text)
{
    PushSourcesTable(L);
    lua_pushlstring(L, chunkName.data(), chunkName.size());
    lua_pushlstring(L, text.data(), text.size());
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

}  // namespace quorvel
