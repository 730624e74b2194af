// pluto: the persistence library games use to keep Lua values in their
// variables. persist (permanents, root) turns a value graph into a string;
// unpersist (permanents, text) turns such a string back into a value.
//
// Lua functions are kept as the source text of their chunk and the place of
// their prototype in it, never as bytecode: unpersist compiles the text again,
// so a string from anywhere (a save file someone sent) ends in a value or a
// Lua error, never in a crash.
#pragma once

#include <string>
#include <string_view>

struct lua_State;

namespace quorvel {

// The registry field holding a table from chunk name to the text the chunk was
// compiled from. persist looks a function's source up there; a chunk not
// listed is taken to be named by its own text unless its name begins with "@"
// or "=".
inline constexpr char kPlutoSourcesKey[] = "quorvel.sources";

// Opens the global table "pluto" with the functions "persist" and "unpersist".
void OpenPluto(lua_State* L);

// Records that the chunk named chunkName was compiled from text, so that its
// functions can be persisted. The host calls it for every chunk it compiles
// from a file. Like any Lua call that allocates, it raises a Lua error when
// memory runs out.
void RememberSource(lua_State* L, const std::string& chunkName, std::string_view text);

}  // namespace quorvel
