// pluto: persist and unpersist of Lua values.
#include "lua/pluto.h"

#include <lua.hpp>

namespace quorvel {

namespace {

int Unavailable(lua_State* L) { return luaL_error(L, "pluto is not available"); }

}  // namespace

void RememberSource(lua_State*, const std::string&, std::string_view) {}

void OpenPluto(lua_State* L)
{
    static const luaL_Reg kFunctions[] = {{"persist", Unavailable}, {"unpersist", Unavailable}, {nullptr, nullptr}};
    luaL_register(L, "pluto", kFunctions);
    lua_pop(L, 1);
}

}  // namespace quorvel
