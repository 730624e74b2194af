// A Lua state with the standard libraries and pluto, and hand-built persisted
// strings, for the pluto tests.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "lua/pluto.h"
#include "lua/pluto_format.h"

namespace quorvel::test {

class LuaState {
public:
    LuaState() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        OpenPluto(L);
    }
    ~LuaState() { lua_close(L); }
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // Compiles code with its own text as the chunk name, as the host compiles
    // script chunks, and runs it. The status of lua_pcall (or of the
    // compiler); message gets the error.
    int run(const std::string& code, std::string* message = nullptr) { return runAs(code, code, message); }

    int runAs(const std::string& code, const std::string& chunkName, std::string* message = nullptr)
    {
        int top = lua_gettop(L);
        int status = luaL_loadbuffer(L, code.data(), code.size(), chunkName.c_str());
        if (status == 0) status = lua_pcall(L, 0, 0, 0);
        if (status != 0 && message) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            *message = text ? std::string(text, length) : std::string("(no message)");
        }
        lua_settop(L, top);
        return status;
    }

    // pluto.unpersist(permanents, bytes) with permanents the global table
    // "permanents" when it exists, else an empty table; the value is left
    // in the global "result". The status of lua_pcall.
    int unpersist(std::string_view bytes, std::string* message = nullptr)
    {
        int top = lua_gettop(L);
        lua_getglobal(L, "pluto");
        lua_getfield(L, -1, "unpersist");
        lua_getglobal(L, "permanents");
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
        }
        lua_pushlstring(L, bytes.data(), bytes.size());
        int status = lua_pcall(L, 2, 1, 0);
        if (status == 0) {
            lua_setglobal(L, "result");
        } else if (message) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            *message = text ? std::string(text, length) : std::string("(no message)");
        }
        lua_settop(L, top);
        return status;
    }

    // The string global name holds, or "" when it holds none.
    std::string global(const char* name)
    {
        lua_getglobal(L, name);
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        std::string value = text ? std::string(text, length) : std::string();
        lua_pop(L, 1);
        return value;
    }

    lua_State* L;
};

// A persisted string built byte by byte, after the magic and version.
struct Persisted {
    std::string bytes = std::string(pluto::kMagic, 4) + static_cast<char>(pluto::kVersion);

    Persisted& tag(uint8_t t)
    {
        bytes.push_back(static_cast<char>(t));
        return *this;
    }
    Persisted& varint(uint64_t v)
    {
        while (v >= 0x80) {
            bytes.push_back(static_cast<char>(v | 0x80));
            v >>= 7;
        }
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    Persisted& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    Persisted& string(std::string_view s)
    {
        tag(pluto::kTagString).varint(s.size());
        bytes.append(s);
        return *this;
    }
    Persisted& reference(uint64_t number) { return tag(pluto::kTagReference).varint(number); }
    // The head of a table: its array count and its count of other pairs.
    Persisted& table(uint64_t arrayCount, uint32_t pairCount) { return tag(pluto::kTagTable).varint(arrayCount).u32(pairCount); }
    // A whole function with no upvalues and the global environment.
    Persisted& function(std::string_view text, std::string_view chunkName, uint64_t first, uint64_t last,
                        uint64_t ordinal = 0, uint8_t upvalues = 0)
    {
        tag(pluto::kTagFunction).string(text).string(chunkName).varint(first).varint(last).varint(ordinal);
        tag(upvalues);
        for (int i = 0; i < upvalues; ++i) tag(pluto::kTagNil);
        return tag(pluto::kEnvironmentGlobals);
    }
    Persisted& raw(std::string_view more)
    {
        bytes.append(more);
        return *this;
    }
};

}  // namespace quorvel::test
