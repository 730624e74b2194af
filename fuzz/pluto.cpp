// Fuzz target: any bytes unpersisted in a fresh Lua state whose memory is
// capped at 64 MiB (as a save file from a stranger would be), and a value that
// comes back persisted again. Rebuilt functions are never called: their code
// is the input's.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lua/pluto.h"

namespace {

constexpr size_t kMemoryLimit = size_t(64) << 20;

struct Memory {
    size_t used = 0;
};

// lua_Alloc that refuses to grow past the limit; Lua turns the refusal into
// a memory error.
void* Allocate(void* userData, void* block, size_t oldSize, size_t newSize)
{
    auto* memory = static_cast<Memory*>(userData);
    if (newSize == 0) {
        memory->used -= block ? oldSize : 0;
        std::free(block);
        return nullptr;
    }
    size_t before = block ? oldSize : 0;
    if (newSize > before && memory->used + (newSize - before) > kMemoryLimit) return nullptr;
    void* grown = std::realloc(block, newSize);
    if (!grown) return nullptr;
    memory->used += newSize - before;
    return grown;
}

struct Input {
    const uint8_t* data;
    size_t size;
};

// Runs inside lua_cpcall, so that a memory error anywhere is caught.
int Run(lua_State* L)
{
    auto* input = static_cast<Input*>(lua_touserdata(L, 1));
    luaL_openlibs(L);
    quorvel::OpenPluto(L);
    // permanents: key -> value for unpersist, value -> key for persist.
    lua_newtable(L);
    lua_getglobal(L, "print");
    lua_setfield(L, -2, "print");
    lua_getglobal(L, "string");
    lua_rawseti(L, -2, 1);
    int permanents = lua_gettop(L);
    lua_newtable(L);
    lua_getglobal(L, "print");
    lua_pushliteral(L, "print");
    lua_rawset(L, -3);
    lua_getglobal(L, "string");
    lua_pushnumber(L, 1);
    lua_rawset(L, -3);
    int inverse = lua_gettop(L);

    lua_getglobal(L, "pluto");
    lua_getfield(L, -1, "unpersist");
    lua_pushvalue(L, permanents);
    lua_pushlstring(L, reinterpret_cast<const char*>(input->data), input->size);
    if (lua_pcall(L, 2, 1, 0) != 0) return 0;
    int value = lua_gettop(L);
    lua_getfield(L, value - 1, "persist");
    lua_pushvalue(L, inverse);
    lua_pushvalue(L, value);
    // May fail: the writer can meet a shared table first on a deeper path.
    lua_pcall(L, 2, 1, 0);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Memory memory;
    lua_State* L = lua_newstate(Allocate, &memory);
    if (!L) return 0;
    Input input{data, size};
    lua_cpcall(L, Run, &input);
    lua_close(L);
    return 0;
}
