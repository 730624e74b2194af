// pluto.persist and pluto.unpersist in bytes of persisted string per second: a
// game's state table of 10 000 entries, and 100 closures of one source, beside
// a deep copy of the same table written in Lua (the least any walk of it costs).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

#include "lua/pluto.h"

namespace {

// Ten thousand entries: 4 000 in the array part (numbers and strings), 6 000
// under string keys, every 25th of those a small nested table.
constexpr char kStateTable[] = R"lua(
  local t = {}
  for i = 1, 4000 do t[i] = (i % 2 == 0) and i * 1.5 or ("line " .. i) end
  for i = 1, 6000 do
    local key = "flag_" .. i
    if i % 25 == 0 then t[key] = {i, "nested " .. i, seen = i % 3 == 0}
    elseif i % 2 == 0 then t[key] = i
    else t[key] = "value of " .. key end
  end
  return t
)lua";

// A source with a few functions: closures of it keep one copy of its text.
constexpr char kClosures[] = R"lua(
  local function counter(start, step)
    local n = start
    return function()
      n = n + step
      return n
    end
  end
  local function describe(name)
    return function(extra)
      return name .. ": " .. tostring(extra)
    end
  end
  local list = {}
  for i = 1, 50 do
    list[#list + 1] = counter(i, 2)
    list[#list + 1] = describe("item " .. i)
  end
  return list
)lua";

constexpr char kDeepCopy[] = R"lua(
  local function copy(v)
    if type(v) ~= "table" then return v end
    local c = {}
    for k, x in pairs(v) do c[k] = copy(x) end
    return c
  end
  return copy
)lua";

class Fixture {
public:
    explicit Fixture(const char* code) : L(luaL_newstate())
    {
        luaL_openlibs(L);
        quorvel::OpenPluto(L);
        lua_getglobal(L, "pluto");
        lua_getfield(L, -1, "persist");
        m_persist = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_getfield(L, -1, "unpersist");
        m_unpersist = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_pop(L, 1);
        lua_newtable(L);
        m_permanents = luaL_ref(L, LUA_REGISTRYINDEX);
        // The chunk is named by its text, as the host names script chunks.
        if (luaL_loadbuffer(L, code, std::char_traits<char>::length(code), code) || lua_pcall(L, 0, 1, 0)) {
            m_error = lua_tostring(L, -1);
        }
        m_value = luaL_ref(L, LUA_REGISTRYINDEX);
        m_text = persisted();
    }
    ~Fixture() { lua_close(L); }

    // pluto.persist({}, value) as a string.
    std::string persisted()
    {
        call(m_persist, m_value);
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        std::string result = text ? std::string(text, length) : std::string();
        lua_pop(L, 1);
        return result;
    }

    // Calls function (a registry reference) with permanents and the value of
    // argument (a registry reference); leaves its result on the stack.
    void call(int function, int argument)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, function);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_permanents);
        lua_rawgeti(L, LUA_REGISTRYINDEX, argument);
        if (lua_pcall(L, 2, 1, 0) != 0) m_error = lua_tostring(L, -1);
    }

    lua_State* L;
    int m_persist = 0;
    int m_unpersist = 0;
    int m_permanents = 0;
    int m_value = 0;
    std::string m_text;
    std::string m_error;
};

bool Ready(benchmark::State& state, Fixture& fixture)
{
    if (fixture.m_error.empty()) return true;
    state.SkipWithError(fixture.m_error.c_str());
    return false;
}

void Persist(benchmark::State& state, const char* code)
{
    Fixture fixture(code);
    if (!Ready(state, fixture)) return;
    for (auto _ : state) {
        fixture.call(fixture.m_persist, fixture.m_value);
        lua_pop(fixture.L, 1);
    }
    if (!Ready(state, fixture)) return;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.m_text.size()));
    state.counters["string_bytes"] = static_cast<double>(fixture.m_text.size());
}

void Unpersist(benchmark::State& state, const char* code)
{
    Fixture fixture(code);
    if (!Ready(state, fixture)) return;
    lua_pushlstring(fixture.L, fixture.m_text.data(), fixture.m_text.size());
    int text = luaL_ref(fixture.L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        fixture.call(fixture.m_unpersist, text);
        lua_pop(fixture.L, 1);
    }
    if (!Ready(state, fixture)) return;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.m_text.size()));
}

// The floor: a deep copy of the table in Lua, counted in the bytes its
// persisted string has, so that the rates compare.
void DeepCopyInLua(benchmark::State& state)
{
    Fixture fixture(kStateTable);
    if (!Ready(state, fixture)) return;
    lua_State* L = fixture.L;
    luaL_loadstring(L, kDeepCopy);
    lua_call(L, 0, 1);
    int copy = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, copy);
        lua_rawgeti(L, LUA_REGISTRYINDEX, fixture.m_value);
        lua_call(L, 1, 1);
        lua_pop(L, 1);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.m_text.size()));
}

BENCHMARK_CAPTURE(Persist, table_10000, kStateTable);
BENCHMARK_CAPTURE(Unpersist, table_10000, kStateTable);
BENCHMARK(DeepCopyInLua);
BENCHMARK_CAPTURE(Persist, closures_100, kClosures);
BENCHMARK_CAPTURE(Unpersist, closures_100, kClosures);

}  // namespace
