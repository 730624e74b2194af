// pluto.persist and pluto.unpersist: round trips of every kind of value, the
// errors of values that cannot be kept, and strings from a hostile save file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lua_fixture.h"
#include "support/test_support.h"

namespace quorvel {
namespace {

using test::LuaState;
using test::Persisted;
using namespace pluto;
using namespace std::string_literals;

// roundtrip(value [, permanents]) persists value and unpersists the string with
// the permanents turned around (key -> value); it returns the new value and
// the string.
constexpr char kHelpers[] = R"lua(
function roundtrip(value, permanents)
  permanents = permanents or {}
  local text = pluto.persist(permanents, value)
  assert(type(text) == "string")
  local back = {}
  for v, k in pairs(permanents) do back[k] = v end
  return pluto.unpersist(back, text), text
end
)lua";

// One parameter of PlutoRoundTrip. name becomes the test's name through the lambda given to
// INSTANTIATE_TEST_SUITE_P, so it must be a valid gtest name (letters, digits, underscores) and
// unique within kRoundTrips. code is Lua that runs after kHelpers and fails the test only by
// raising an error.
struct Snippet {
    const char* name;
    const char* code;
};

// Each snippet persists a value and checks in Lua what comes back.
const Snippet kRoundTrips[] = {
    {"Scalars", R"lua(
      for _, v in ipairs({true, false, 0, 1, -1, 42, 2^31, -2^31, 2^53, 2^53 + 2, -2^60, 0.1, 1/3,
                          1e308, 5e-324, 1/0, -1/0, "", "a\0b\0", string.rep("xyz", 1000)}) do
        local back = roundtrip(v)
        assert(type(back) == type(v) and back == v, tostring(v))
      end
      assert(roundtrip(nil) == nil)
      local nan = roundtrip(0/0)
      assert(nan ~= nan)
      -- The compiler folds the literal -0 into the constant 0 listed above.
      local zero = roundtrip(tonumber("-0"))
      assert(zero == 0 and 1/zero == -1/0, "-0 keeps its sign")
      assert(1/roundtrip(0) == 1/0)
    )lua"},
    {"SharedTablesAndCycles", R"lua(
      local shared = {1, 2}
      local t = {a = shared, b = shared, list = {shared}}
      t.self = t
      t[t] = "keyed by itself"
      local back = roundtrip(t)
      assert(back ~= t)
      assert(back.a == back.b and back.list[1] == back.a, "one table, three places")
      assert(back.self == back and back[back] == "keyed by itself", "cycles")
      assert(#back.a == 2 and back.a[1] == 1 and back.a[2] == 2)
    )lua"},
    {"MixedKeys", R"lua(
      local t = {1, 2, nil, 4, x = "x", [true] = false, [1.5] = "f", [-1] = "neg", [0] = "zero",
                 [2^40] = "big", ["with\0zero"] = 0/0}
      local back = roundtrip(t)
      assert(back[1] == 1 and back[2] == 2 and back[3] == nil and back[4] == 4)
      assert(back.x == "x" and back[true] == false and back[1.5] == "f" and back[-1] == "neg")
      assert(back[0] == "zero" and back[2^40] == "big" and back["with\0zero"] ~= back["with\0zero"])
      local n = 0
      for _ in pairs(back) do n = n + 1 end
      assert(n == 10, n)
    )lua"},
    {"SameStringWrittenOnce", R"lua(
      local long = string.rep("a long string ", 100)
      local _, once = roundtrip({long})
      local _, twice = roundtrip({long, long, long})
      assert(#twice < #once + 10, "later copies are references")
    )lua"},
    {"Metatables", R"lua(
      local mt = {__index = function(t, k) return k .. "!" end}
      local a = setmetatable({x = 1}, mt)
      local b = setmetatable({}, mt)
      local back = roundtrip({a, b})
      assert(getmetatable(back[1]) == getmetatable(back[2]), "the metatable is shared")
      assert(back[1].x == 1 and back[1].y == "y!" and back[2].z == "z!")
    )lua"},
    {"NoMetamethodRunsWhileReadingOrWriting", R"lua(
      local function trap() error("a metamethod ran") end
      local t = setmetatable({a = 1, 2}, {__index = trap, __newindex = trap, __metatable = "locked"})
      local back = roundtrip(t)
      assert(rawget(back, "a") == 1 and rawget(back, 1) == 2 and getmetatable(back) == "locked")
      assert(not pcall(function() back.b = 1 end), "the metatable is in place afterwards")
    )lua"},
    {"CounterKeepsCounting", R"lua(
      local function counter() local n = 0 return function() n = n + 1 return n end end
      local c = counter()
      c() c()
      local d = roundtrip(c)
      assert(d() == 3 and d() == 4)
      assert(c() == 3, "the copy has its own cell")
    )lua"},
    {"NestedClosures", R"lua(
      local function outer(a) return function(b) return function(c) return a + b + c end end end
      assert(roundtrip(outer(1)(2))(3) == 6)
      local make = roundtrip(outer)
      assert(make(10)(20)(30) == 60, "a rebuilt function makes closures of its nested functions")
      local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end
      assert(roundtrip(fact)(5) == 120, "a function that is its own upvalue")
    )lua"},
    {"FunctionsOnOneLine", R"lua(
      local one, two = function() return 1 end, function() return 2 end
      local same1, same2 = function() return 3 end, function() return 3 end
      local back = roundtrip({one, two, same1, same2})
      assert(back[1]() == 1 and back[2]() == 2 and back[3]() == 3 and back[4]() == 3)
    )lua"},
    {"SharedUpvalueBecomesTwoCopies", R"lua(
      local function pair() local n = 0 return function() n = n + 1 return n end, function() return n end end
      local inc, get = pair()
      inc()
      local back = roundtrip({inc, get})
      assert(back[1]() == 2 and back[2]() == 1, "each closure keeps its own copy of the shared cell")
    )lua"},
    {"Environments", R"lua(
      local env = {x = 5}
      local f = setfenv(function() return x end, env)
      local back = roundtrip({f = f, env = env})
      assert(back.f() == 5 and getfenv(back.f) == back.env and back.env ~= env)
      local g = roundtrip(function() return _G end)
      assert(getfenv(g) == _G and g() == _G, "the global table stays the global table")
      local sandbox = setmetatable({}, {__index = _G})
      local h = roundtrip(setfenv(function() return print end, sandbox), {[_G] = "G"})
      assert(h() == print and getmetatable(getfenv(h)).__index == _G)
    )lua"},
    {"ChunksNamedByTheirText", R"lua(
      local f = loadstring("local k = ... return function() return k * 2 end")(21)
      assert(roundtrip(f)() == 42)
      local main = loadstring("return 7")
      assert(roundtrip(main)() == 7, "a chunk's main function")
      local info = debug.getinfo((roundtrip(f)), "S")
      assert(info.source == "local k = ... return function() return k * 2 end" and info.linedefined == 1)
      local again = roundtrip((roundtrip(f)))
      assert(again() == 42, "a rebuilt function persists again")
    )lua"},
    {"Permanents", R"lua(
      local t = {print = print, write = io.write, f = function() return print end, out = io.stdout,
                 co = coroutine.create(function() end), lib = string}
      local back = roundtrip(t, {[print] = "print", [io.write] = "write", [io.stdout] = 1, [t.co] = 2.5,
                                 [string] = "string"})
      assert(back.print == print and back.write == io.write and back.f() == print)
      assert(back.out == io.stdout and back.co == t.co and back.lib == string)
    )lua"},
};

// Empty fixture: each parameter is a Snippet, and each test builds its own LuaState, so nothing
// carries over between snippets.
class PlutoRoundTrip : public ::testing::TestWithParam<Snippet> {};

TEST_P(PlutoRoundTrip, ValueComesBack)
{
    // A fresh state per snippet, so globals or garbage that one snippet leaves behind cannot
    // affect another.
    LuaState lua;
    // kHelpers must run first, because every snippet calls roundtrip, which it defines as a
    // global.
    ASSERT_EQ(lua.run(kHelpers), 0);
    std::string message;
    // A failed Lua assert makes run return nonzero and fill message, which then names the failing
    // check, since the snippets pass tostring(v) or a phrase as the assert message.
    EXPECT_EQ(lua.run(GetParam().code, &message), 0) << message;
}

// Names each instance after Snippet::name, giving test names such as
// Pluto/PlutoRoundTrip.ValueComesBack/Scalars.
INSTANTIATE_TEST_SUITE_P(Pluto, PlutoRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares the raw 64 bits of each number after a round trip instead of using ==, so a pattern
// that is unequal to itself, or that compares equal to a pattern with a different sign bit, is
// still checked exactly.
TEST(Pluto, NumbersKeepTheirBits)
{
    LuaState lua;
    const uint64_t kPatterns[] = {0x7ff8000000000123ull, 0xfff0000000000001ull, 0x8000000000000000ull,
                                  0x7ff0000000000000ull, 0x0000000000000001ull, 0xc340000000000000ull};
    for (uint64_t bits : kPatterns) {
        double n = 0;
        // memcpy moves the bits into the double without the undefined behaviour of reading one
        // type through a pointer to another.
        std::memcpy(&n, &bits, sizeof(n));
        // Stack after these four pushes: the pluto table, persist, an empty permanents table and
        // the number; lua_pcall consumes the last three and leaves its one result above the pluto
        // table.
        lua_getglobal(lua.L, "pluto");
        lua_getfield(lua.L, -1, "persist");
        lua_newtable(lua.L);
        lua_pushnumber(lua.L, n);
        ASSERT_EQ(lua_pcall(lua.L, 2, 1, 0), 0);
        size_t length = 0;
        const char* text = lua_tolstring(lua.L, -1, &length);
        // Copied out before the pop, because the pointer from lua_tolstring is only valid while
        // the string stays on the stack.
        std::string persisted(text, length);
        // Pops both the persisted string and the pluto table, so each iteration starts from the
        // same empty stack.
        lua_pop(lua.L, 2);
        // unpersist stores the value it reads in the global result, which is read back just below.
        ASSERT_EQ(lua.unpersist(persisted), 0);
        lua_getglobal(lua.L, "result");
        double back = lua_tonumber(lua.L, -1);
        lua_pop(lua.L, 1);
        uint64_t backBits = 0;
        std::memcpy(&backBits, &back, sizeof(back));
        // std::hex prints a failing pattern in the same form as the table above.
        EXPECT_EQ(backBits, bits) << std::hex << bits;
    }
}

// Persisting a string value that itself begins with '$' must still give output that starts with
// the QVPL header. The Dollar hostile case shows that unpersist refuses a string whose first byte
// is '$'.
TEST(Pluto, StringNeverStartsWithDollar)
{
    LuaState lua;
    ASSERT_EQ(lua.run("s = pluto.persist({}, '$x')"), 0);
    std::string s = lua.global("s");
    // Four bytes of header and at least one more, so substr(0, 4) is always in range and something
    // follows the header.
    ASSERT_GE(s.size(), 5u);
    EXPECT_EQ(s.substr(0, 4), "QVPL");
}

// A function from a file the host compiled and registered keeps its file name,
// lines and upvalues, and comes back in another state that never saw the file.
TEST(Pluto, FunctionFromARegisteredFileComesBackInAnotherState)
{
    const std::string file = "local step = ...\n"
                             "return function(n)\n"
                             "  if n < 0 then error('negative') end\n"
                             "  return n + step\n"
                             "end\n";
    LuaState first;
    // Registers the text under the chunk name before anything is compiled, so persist can later
    // find the source of adder by that name. The name passed to luaL_loadbuffer below must be the
    // same string.
    RememberSource(first.L, "@scripts/adder.lua", file);
    ASSERT_EQ(luaL_loadbuffer(first.L, file.data(), file.size(), "@scripts/adder.lua"), 0);
    // The 5 becomes step through ..., so adder(1) returns 6.
    lua_pushnumber(first.L, 5);
    ASSERT_EQ(lua_pcall(first.L, 1, 1, 0), 0);
    lua_setglobal(first.L, "adder");
    std::string message;
    // No permanents, so the closure and its upvalue step are written into saved in full.
    ASSERT_EQ(first.run("saved = pluto.persist({}, adder)", &message), 0) << message;
    std::string saved = first.global("saved");

    // A separate state with no RememberSource call, so all it learns about the file comes from
    // saved.
    LuaState second;
    ASSERT_EQ(second.unpersist(saved, &message), 0) << message;
    EXPECT_EQ(second.run(R"lua(
      assert(result(1) == 6)
      local ok, err = pcall(result, -1)
      assert(not ok and err:find("scripts/adder.lua:3: negative", 1, true), err)
      local info = debug.getinfo(result, "S")
      assert(info.source == "@scripts/adder.lua" and info.linedefined == 2 and info.lastlinedefined == 5)
    )lua", &message), 0) << message;
    // The second state knows the file only from the string, and writes it the same.
    lua_pushlstring(second.L, saved.data(), saved.size());
    // saved is pushed with its length, because it may contain zero bytes.
    lua_setglobal(second.L, "saved");
    // Byte-for-byte equality: persisting the rebuilt function gives exactly the string it was read
    // from.
    EXPECT_EQ(second.run("assert(pluto.persist({}, result) == saved)", &message), 0) << message;
}

// One call that must raise an error. code runs after kHelpers, and message is a substring that
// must appear in the error text.
struct ErrorCase {
    const char* name;
    const char* code;
    const char* message;  // a part of the error
};

// MissingNumericPermanentKey shows which way keys go: print is written under the key 1, while the
// unpersist table maps only the key 2 to a value, so the lookup of 1 fails. The two TooDeep cases
// build 300 levels: one through nested tables, and one through closures that each hold the
// previous closure as an upvalue.
const ErrorCase kErrors[] = {
    {"CFunction", "pluto.persist({}, {f = print})", "attempt to persist a C function"},
    {"Userdata", "pluto.persist({}, io.stdout)", "attempt to persist a userdata"},
    {"Coroutine", "pluto.persist({}, coroutine.create(function() end))", "attempt to persist a thread"},
    {"UpvalueIsACFunction", "local p = print pluto.persist({}, function() return p end)",
     "attempt to persist a C function"},
    {"MissingPermanentKey", "pluto.unpersist({}, pluto.persist({[print] = 'print'}, {print}))",
     "no permanent has the key \"print\""},
    {"MissingNumericPermanentKey", "pluto.unpersist({[2] = 1}, pluto.persist({[print] = 1}, print))",
     "no permanent has the key 1"},
    {"PermanentKeyOfAnotherType", "pluto.persist({[print] = true}, print)",
     "the key of a permanent must be a string or a number"},
    {"UnknownFileSource", "pluto.persist({}, loadstring('return function() end', '@nowhere.lua')())",
     "cannot persist a function whose source is unknown"},
    {"UnknownNamedSource", "pluto.persist({}, loadstring('return 1', '=named'))",
     "cannot persist a function whose source is unknown"},
    {"PermanentsNotATable", "pluto.persist(nil, 1)", "bad argument #1"},
    {"TextNotAString", "pluto.unpersist({}, {})", "bad argument #2"},
    {"TooDeep", "local t = {} for i = 1, 300 do t = {t} end pluto.persist({}, t)", "nest too deeply"},
    {"TooDeepThroughFunctions",
     "local f = function() end for i = 1, 300 do local g = f f = function() return g end end pluto.persist({}, f)",
     "nest too deeply"},
};

// Fixture for kErrors; each test checks both the error and that the state keeps working
// afterwards.
class PlutoError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PlutoError, IsALuaErrorAndTheStateGoesOn)
{
    LuaState lua;
    ASSERT_EQ(lua.run(kHelpers), 0);
    std::string message;
    // LUA_ERRRUN rather than a memory status or a crash: each refusal is an ordinary Lua runtime
    // error.
    EXPECT_EQ(lua.run(GetParam().code, &message), LUA_ERRRUN);
    EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    // A full round trip after the failure shows that pluto is still usable in the same state.
    EXPECT_EQ(lua.run("assert(roundtrip({1, 'two', {3}})[3][1] == 3)", &message), 0) << message;
    // run must leave nothing on the stack, whether its code failed or not.
    EXPECT_EQ(lua_gettop(lua.L), 0);
}

INSTANTIATE_TEST_SUITE_P(Pluto, PlutoError, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// A registered source that no longer matches the code (the file changed after
// it was compiled) cannot give the function back, so persist refuses.
TEST(Pluto, ChangedSourceIsRefused)
{
    LuaState lua;
    const std::string old = "return function() return 1 end";
    // luaL_loadbuffer leaves the main function on the stack, and the pcall runs it to obtain the
    // inner function stored as f.
    ASSERT_EQ(luaL_loadbuffer(lua.L, old.data(), old.size(), "@changed.lua"), 0);
    ASSERT_EQ(lua_pcall(lua.L, 0, 1, 0), 0);
    lua_setglobal(lua.L, "f");
    // Registering a different text under the same name after compiling makes the registered source
    // disagree with the compiled function.
    RememberSource(lua.L, "@changed.lua", "return function() return 2 end");
    std::string message;
    EXPECT_EQ(lua.run("pluto.persist({}, f)", &message), LUA_ERRRUN);
    EXPECT_NE(message.find("changed since it was compiled"), std::string::npos) << message;
}

// A text that starts like a dump would be loaded as bytecode: persist never
// compiles one, even when it is listed as a chunk's source.
TEST(Pluto, ListedBytecodeIsNeverCompiled)
{
    // runAs compiles the chunk under the name =listed, which defines the global f.
    LuaState lua;
    ASSERT_EQ(lua.runAs("function f() return 1 end", "=listed"), 0);
    // The registered text starts with the Lua dump signature. The expected error is the same one
    // given for a source that was never registered.
    RememberSource(lua.L, "=listed", "\x1bLua\x51 not really");
    std::string message;
    EXPECT_EQ(lua.run("pluto.persist({}, f)", &message), LUA_ERRRUN);
    EXPECT_NE(message.find("cannot persist a function whose source is unknown"), std::string::npos) << message;
}

// A function loaded from a dump still has the source name it was compiled
// under, and persists from that text.
TEST(Pluto, FunctionLoadedFromItsDumpPersistsFromItsText)
{
    // string.dump followed by loadstring gives a function built from bytecode. Persisting it must
    // succeed, and the rebuilt copy must still add one.
    LuaState lua;
    std::string message;
    EXPECT_EQ(lua.run(R"lua(
      local f = loadstring(string.dump(function(x) return x + 1 end))
      local g = pluto.unpersist({}, pluto.persist({}, f))
      assert(g(1) == 2)
    )lua", &message), 0) << message;
}

// A valid string holding every kind of value, made by persist.
std::string RichString(LuaState& lua)
{
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the enclosing function
    // and so work only in functions returning void, and this one returns a string.
    std::string message;
    // The value covers shared tables, a self-cycle, a closure with its own upvalue, NaN stored
    // under the key false, a negative zero, a function with its own environment, a metatable, and
    // the C function print, which can only be written as the permanent keyed "print".
    EXPECT_EQ(lua.run(R"lua(
      local function counter() local n = 0 return function() n = n + 1 return n end end
      local shared = {"shared", 2.5, -0}
      local t = {1, "two", shared, shared, counter(), x = {y = {z = true}}, [false] = 0/0,
                 env = setfenv(function() return q end, {q = shared}), p = print}
      t.self = t
      setmetatable(t.x, {__index = shared})
      rich = pluto.persist({[print] = "print"}, t)
    )lua", &message), 0) << message;
    return lua.global("rich");
}

TEST(PlutoHostile, EveryTruncationIsAnError)
{
    LuaState lua;
    std::string rich = RichString(lua);
    ASSERT_GT(rich.size(), 100u);
    // Maps the key "print" back to print, the reverse of the permanents table RichString persisted
    // with.
    lua.run("permanents = {print = print}");
    std::string message;
    // The whole string must read correctly first; otherwise every truncation below could fail for
    // an unrelated reason.
    ASSERT_EQ(lua.unpersist(rich, &message), 0) << message;
    // result[5] is the fresh counter, so its first call returns 1. result.env() returns q, the
    // shared table, whose first element is 'shared'.
    EXPECT_EQ(lua.run("assert(result.self == result and result[5]() == 1 and result.env()[1] == 'shared')",
                      &message), 0) << message;
    // Every prefix, from empty to one byte short, must fail as a Lua error and not crash; for a
    // string of n bytes this makes n separate reads in the same state.
    for (size_t length = 0; length < rich.size(); ++length) {
        ASSERT_EQ(lua.unpersist(std::string_view(rich).substr(0, length), &message), LUA_ERRRUN)
            << "prefix of " << length << " bytes";
    }
    // One extra byte after a complete value is refused too, with an error about the bytes left
    // over.
    EXPECT_EQ(lua.unpersist(rich + "x", &message), LUA_ERRRUN);
    EXPECT_NE(message.find("bytes left"), std::string::npos) << message;
    // None of the failed reads left values on the stack.
    EXPECT_EQ(lua_gettop(lua.L), 0);
}

// bytes is a std::string rather than a const char*, because many cases contain zero bytes.
struct HostileCase {
    const char* name;
    std::string bytes;
    const char* message;  // a part of the error
};

// Writes levels table headers, each declaring one array entry and no pairs. Each table's entry is
// the next table, so the tables nest levels deep and the innermost one never gets its entry. The
// case that uses this still expects the depth error.
std::string Nested(int levels)
{
    Persisted p;
    for (int i = 0; i < levels; ++i) p.table(1, 0);
    return p.bytes;
}

// A long text and many chunk names for it: each name needs its own rebuilt
// copy of the big main function.
std::string ManyNamesForOneLongText()
{
    // About 20000 lines of assignments, so compiling the text even once is already sizeable work.
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "x = " + std::to_string(i) + "\n";
    Persisted p;
    // One table with 2000 array entries: entry 1 is a full function, and entries 2 to 2000 are
    // written by the loop.
    p.table(2000, 0);
    p.function(text, "name0", 0, 0);
    for (int i = 1; i < 2000; ++i) {
        // The text by reference (object 3, after the table and the first
        // function), a new name each time.
        p.tag(kTagFunction).reference(3).string("name" + std::to_string(i)).varint(0).varint(0).varint(0);
        // Zero upvalues, then the global table as the function's environment.
        p.tag(0).tag(kEnvironmentGlobals);
    }
    // kTagNil fills the metatable slot that follows a table's entries (compare
    // MetatableNotATable), so the table has no metatable.
    return p.tag(kTagNil).bytes;
}

std::vector<HostileCase> HostileCases()
{
    // The bytes of an empty Persisted: the header alone, with no value after it.
    std::string magic = Persisted().bytes;
    const std::string nested = "local a, b\nreturn function() return a, b end\n";
    return {
        {"Empty", "", "not a string made by pluto.persist"},
        {"BadMagic", "QVPX\x01\x00", "not a string made by pluto.persist"},
        {"Dollar", "$QVPL\x01\x00", "not a string made by pluto.persist"},
        {"OtherVersion", std::string("QVPL\x02", 5) + '\0', "another version"},
        {"NoValue", magic, "ends too early"},
        {"UnknownTag", Persisted().tag(10).bytes, "unknown type tag 10"},
        {"UnknownHighTag", Persisted().tag(0xff).bytes, "unknown type tag 255"},
        {"ReferenceToNothing", Persisted().reference(1).bytes, "not read yet"},
        {"ReferenceZero", Persisted().table(1, 0).reference(0).tag(kTagNil).bytes, "not read yet"},
        {"ReferenceForward", Persisted().table(2, 0).reference(1).reference(3).tag(kTagNil).bytes, "not read yet"},
        {"ReferenceFarOut", Persisted().table(1, 0).reference(~0ull >> 1).tag(kTagNil).bytes, "not read yet"},
        {"FunctionBeforeItsCode", Persisted().tag(kTagFunction).reference(1).bytes, "before its code"},
        {"HugeArrayCount", Persisted().table(~0ull >> 1, 0).bytes, "claims more entries"},
        {"HugePairCount", Persisted().table(0, 0xffffffffu).tag(kTagNil).bytes, "claims more entries"},
        {"ArrayCountJustPastTheEnd", Persisted().table(3, 0).tag(kTagTrue).tag(kTagTrue).bytes, "claims more entries"},
        {"HugeString", Persisted().tag(kTagString).varint(1ull << 62).raw("abc").bytes, "ends too early"},
        {"OverlongVarint", Persisted().tag(kTagString).raw(std::string(11, '\xff')).bytes, "too long"},
        {"VarintPast64Bits", Persisted().tag(kTagInteger).raw(std::string(9, '\xff') + "\x02").bytes, "too long"},
        {"HundredThousandLevels", Nested(100000), "nest too deeply"},
        {"NilInArray", Persisted().table(1, 0).tag(kTagNil).tag(kTagNil).bytes, "nil value"},
        {"NilKey", Persisted().table(0, 1).tag(kTagNil).tag(kTagTrue).tag(kTagNil).bytes, "nil key"},
        {"NaNKey", Persisted().table(0, 1).tag(kTagNumber).raw("\0\0\0\0\0\0\xf8\x7f"s).tag(kTagTrue).tag(kTagNil).bytes,
         "NaN key"},
        {"MetatableNotATable", Persisted().table(0, 0).tag(kTagTrue).bytes, "metatable"},
        {"PermanentKeyIsATable", Persisted().tag(kTagPermanent).table(0, 0).tag(kTagNil).bytes, "key of a permanent"},
        {"MissingPermanent", Persisted().tag(kTagPermanent).string("nothing").bytes, "no permanent has the key"},
        {"SourceDoesNotCompile", Persisted().function("return function(", "chunk", 0, 0).bytes,
         "cannot compile the source"},
        {"SourceIsBytecode", Persisted().function("\x1bLua\x51", "chunk", 0, 0).bytes, "never loaded"},
        {"SourceIsATable", Persisted().tag(kTagFunction).table(0, 0).bytes, "source of a function is not a string"},
        {"ChunkNameWithZero", Persisted().function("return 1", std::string("a\0b", 3), 0, 0).bytes, "zero byte"},
        {"NoPrototypeOnThoseLines", Persisted().function("return 1", "chunk", 5, 7).bytes,
         "defined from line 5 to line 7"},
        {"OrdinalPastTheLast", Persisted().function("return 1", "chunk", 0, 0, 1).bytes, "defined from line 0"},
        {"LinesOutOfRange", Persisted().function("return 1", "chunk", 1ull << 40, 0).bytes, "out of range"},
        {"TooFewUpvalues", Persisted().function(nested, "chunk", 2, 2, 0, 1).bytes, "upvalue count"},
        {"TooManyUpvalues", Persisted().function(nested, "chunk", 2, 2, 0, 3).bytes, "upvalue count"},
        {"MainFunctionWithUpvalues", Persisted().function("return 1", "chunk", 0, 0, 0, 1).bytes, "upvalue count"},
        {"BadEnvironmentKind",
         Persisted().tag(kTagFunction).string("return 1").string("c").varint(0).varint(0).varint(0).tag(0).tag(7).bytes,
         "unknown environment kind 7"},
        {"EnvironmentNotATable",
         Persisted().tag(kTagFunction).string("return 1").string("c").varint(0).varint(0).varint(0).tag(0)
             .tag(kEnvironmentTable).tag(kTagTrue).bytes,
         "environment of a function is not a table"},
        {"ManyNamesForOneLongText", ManyNamesForOneLongText(), "too much code"},
    };
}

// Fixture for HostileCases; each case feeds raw bytes to unpersist.
class PlutoHostileString : public ::testing::TestWithParam<HostileCase> {};

TEST_P(PlutoHostileString, IsALuaErrorAndTheStateGoesOn)
{
    LuaState lua;
    ASSERT_EQ(lua.run(kHelpers), 0);
    std::string message;
    // Each malformed string must fail as an ordinary Lua error carrying the expected phrase, never
    // as a crash or a memory error.
    EXPECT_EQ(lua.unpersist(GetParam().bytes, &message), LUA_ERRRUN);
    EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    // The follow-up round trip includes a Lua function, so rebuilding functions is checked after a
    // failed read as well.
    EXPECT_EQ(lua.run("assert(roundtrip({1, 'two', function() return 3 end})[3]() == 3)", &message), 0) << message;
    EXPECT_EQ(lua_gettop(lua.L), 0);
}

// HostileCases() runs once, when the suite is registered, and gives one test per case, named by
// HostileCase::name.
INSTANTIATE_TEST_SUITE_P(Pluto, PlutoHostileString, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// An allocator with a ceiling that a test can move.
struct CappedMemory {
    // Bytes currently handed out to Lua through Allocate.
    size_t used = 0;
    // Ceiling on used; SIZE_MAX means there is no ceiling.
    size_t limit = SIZE_MAX;

    static void* Allocate(void* self, void* block, size_t oldSize, size_t newSize)
    {
        auto* memory = static_cast<CappedMemory*>(self);
        // With no existing block nothing is held yet, so oldSize is not counted when block is
        // null.
        size_t before = block ? oldSize : 0;
        // Lua frees a block by asking for size zero; its bytes come off used.
        if (newSize == 0) {
            memory->used -= before;
            std::free(block);
            return nullptr;
        }
        // Only growth is limited: shrinking or keeping a size always goes to realloc, since Lua
        // expects a shrinking request not to fail. Example: used 1000, limit 1100, growing a block
        // from 50 to 200 bytes needs 150 more; 1150 > 1100, so null is returned and the block
        // stays as it was.
        if (newSize > before && memory->used + (newSize - before) > memory->limit) return nullptr;
        void* grown = std::realloc(block, newSize);
        // used changes only when realloc succeeded. When shrinking, newSize - before wraps around
        // as an unsigned value, and the sum still lowers used by the difference.
        if (grown) memory->used += newSize - before;
        return grown;
    }
};

// Memory running out at any point of either direction is a Lua error: the
// work pluto keeps in C++ is freed with its userdata (the sanitizer build
// would report a leak), and the state goes on once memory is back.
TEST(Pluto, MemoryRunningOutAnywhereIsAnError)
{
    // rich is made in an ordinary state, so the capped state only reads it and writes it again.
    LuaState source;
    std::string rich = RichString(source);
    CappedMemory memory;
    // The state itself is allocated through CappedMemory while limit is still SIZE_MAX.
    lua_State* L = lua_newstate(CappedMemory::Allocate, &memory);
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    OpenPluto(L);
    ASSERT_EQ(luaL_dostring(L, "permanents = {print = print}"), 0);
    lua_pushlstring(L, rich.data(), rich.size());
    lua_setglobal(L, "rich");
    // Each attempt goes both ways, reading rich and then writing the result again, so a shortage
    // can hit either direction.
    const char* kBothWays = "local v = pluto.unpersist(permanents, rich) "
                            "return pluto.persist({[print] = 'print'}, v)";
    int successes = 0;
    int failures = 0;
    // Budgets of 0, 97, 194 and so on, up to 65475 extra bytes: 676 attempts in all.
    for (size_t extra = 0; extra < 64 * 1024; extra += 97) {
        // A full collection first, so used holds only live memory and each budget is measured from
        // a settled baseline.
        lua_gc(L, LUA_GCCOLLECT, 0);
        memory.limit = memory.used + extra;
        // Compiling the chunk also counts against the budget, so small budgets may already fail in
        // luaL_loadstring, which then pushes an error message.
        int status = luaL_loadstring(L, kBothWays);
        if (status == 0) status = lua_pcall(L, 0, 1, 0);
        // The ceiling is lifted before the result is examined, so reading or popping it cannot
        // itself run out of memory.
        memory.limit = SIZE_MAX;
        if (status == 0) {
            ++successes;
        } else {
            ++failures;
            const char* message = lua_tostring(L, -1);
            // Either the status says memory, or the message carries Lua's memory error text under
            // another status.
            EXPECT_TRUE(status == LUA_ERRMEM || (message && std::strstr(message, "not enough memory")))
                << status << ": " << (message ? message : "");
        }
        // Pops the one value left in every case: the chunk's result or the error message.
        lua_pop(L, 1);
        // Nothing else may remain, whichever step failed.
        ASSERT_EQ(lua_gettop(L), 0);
    }
    // At least one budget must be enough for both directions, and more than 100 of the 676 budgets
    // must fail.
    EXPECT_GT(successes, 0);
    EXPECT_GT(failures, 100);
    // With memory back, the same state still reads rich in full.
    ASSERT_EQ(luaL_dostring(L, "assert(pluto.unpersist(permanents, rich).self)"), 0) << lua_tostring(L, -1);
    lua_close(L);
}

// The fuzz target's seeds are strings of the current format: each unpersists
// with the fuzz target's permanents.
TEST(PlutoHostile, FuzzSeedsAreValidStrings)
{
    // test::SourcePath locates the corpus folder; each file in it is one seed.
    std::filesystem::path folder = test::SourcePath("fuzz/corpus/fuzz_pluto");
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // A fresh state per seed, so one seed's failure cannot affect the next.
        LuaState lua;
        // The fuzz target's permanents: print under the key "print" and string under the number 1.
        lua.run("permanents = {print = print, [1] = string}");
        std::string message;
        EXPECT_EQ(lua.unpersist(test::ReadFile(entry.path().string()), &message), 0)
            << entry.path().filename() << ": " << message;
        ++seeds;
    }
    // Guards against an empty corpus letting the loop pass without checking anything.
    EXPECT_GE(seeds, 4);
}

// The hand-built strings above are read as intended when they are whole.
TEST(PlutoHostile, HandBuiltFunctionsReadWhenRight)
{
    LuaState lua;
    const std::string nested = "local a, b\nreturn function() return a, b end\n";
    std::string message;
    Persisted p;
    p.tag(kTagFunction).string(nested).string("chunk").varint(2).varint(2).varint(0).tag(2);
    // The upvalue values in order, a then b, followed by the global environment. The integer
    // written as varint 2 is read back as 1, which is what the check below expects for a.
    p.tag(kTagInteger).varint(2).string("b").tag(kEnvironmentGlobals);
    ASSERT_EQ(lua.unpersist(p.bytes, &message), 0) << message;
    // Both upvalues must land in the right slots: a gets the integer and b the string.
    EXPECT_EQ(lua.run("local a, b = result() assert(a == 1 and b == 'b')", &message), 0) << message;
}

}  // namespace
}  // namespace quorvel
