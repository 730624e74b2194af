// pluto: the persistence library games use to keep Lua values in their
// variables. persist (permanents, root) turns a value graph into a string;
// unpersist (permanents, text) turns such a string back into a value.
#pragma once

struct lua_State;

namespace quorvel {

// Opens the global table "pluto" with the functions "persist" and "unpersist".
void OpenPluto(lua_State* L);

}  // namespace quorvel
