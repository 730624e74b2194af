// pluto: the persistence library games use to keep Lua values in their
// variables. persist (permanents, root) turns a value graph into a string;
// unpersist (permanents, text) turns such a string back into a value.
#pragma once

#include <string>
#include <string_view>

struct lua_State;

namespace quorvel {

// Keeps the text of a chunk compiled from a file under its chunk name, so
// that its functions can be persisted.
void RememberSource(lua_State* L, const std::string& chunkName, std::string_view text);

// Opens the global table "pluto" with the functions "persist" and "unpersist".
void OpenPluto(lua_State* L);

}  // namespace quorvel
