// The Lua host without an engine: chunks, calls by dotted name, the filters,
// error objects of every type, the messages of Lua code and tag tables.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "lua/lua.h"

namespace quorvel::test {
namespace {

// A host whose one method logs its string argument, so that the location of
// the caller shows; every level is logged, two calls deep.
class CTestLua : public CLua {
public:
    // The method table goes to the base class, so Lua code can call host:say.
    CTestLua() : CLua(kMethods) {}
    std::vector<std::string> lines;

protected:
    // Say logs at level 1, so every call to it is written.
    bool LuaLogEnabled(int level) const override { return level <= 1; }
    size_t LuaLogDepth() const override { return 2; }
    // Lines are kept to compare whole. The expected lines show that the base class adds the
    // four-space indent and the newline.
    void LuaLogWrite(const std::string& line) override { lines.push_back(line); }

private:
    // Called as host:say, argument 1 is the host and argument 2 is the text. Text that is not a
    // string gives a null pointer and becomes empty. A true third argument leaves out the caller's
    // location, as the rawly case shows.
    static int Say(CLua& host, lua_State* L)
    {
        size_t length = 0;
        const char* text = lua_tolstring(L, 2, &length);
        host.LuaLog(L, 1, std::string(text ? text : "", length), lua_toboolean(L, 3) != 0);
        return 0;
    }
    static constexpr CMethod kMethods[] = {{"say", Say}};
};

// lua_tolstring converts numbers, so a number global such as calls reads as "3". A nil, table or
// boolean global reads as "(not a string)".
std::string Global(CLua& lua, const char* name)
{
    lua_getglobal(lua.State(), name);
    size_t length = 0;
    const char* text = lua_tolstring(lua.State(), -1, &length);
    std::string value = text ? std::string(text, length) : "(not a string)";
    lua_pop(lua.State(), 1);
    return value;
}

// RunChunk returns true on failure and puts the message in ResultText. The cases match substrings
// because a message may carry a location prefix. An error object that is not a string is described
// by its type. The stack must be empty afterwards.
TEST(Lua, ChunksRunAndTheirErrorsBecomeTheResultText)
{
    CTestLua lua;
    EXPECT_FALSE(lua.RunChunk("x = 'ran'"));
    EXPECT_EQ(Global(lua, "x"), "ran");

    struct Case {
        const char* chunk;
        const char* result;
    };
    const Case cases[] = {
        {"error('plain', 0)", "plain"},
        {"error(42, 0)", "42"},
        {"error({})", "(error object is a table value)"},
        {"error()", "(error object is a nil value)"},
        {"local t = nil; t.x = 1", "attempt to index local 't' (a nil value)"},
        {"x = = 1", "unexpected symbol near '='"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        EXPECT_TRUE(lua.RunChunk(c.chunk));
        EXPECT_NE(lua.ResultText().find(c.result), std::string::npos) << lua.ResultText();
    }
    // The chunk is named by its text, so a message quotes it.
    EXPECT_TRUE(lua.RunChunk("error('where')"));
    // This is the standard Lua form for a chunk named by its source text.
    EXPECT_EQ(lua.ResultText(), "[string \"error('where')\"]:1: where");
    EXPECT_EQ(lua_gettop(lua.State()), 0);
}

// CallFunction passes the host as userdata first and the parameters as a table second. With no
// parameters it passes nil instead of an empty table.
TEST(Lua, FunctionsAreFoundByDottedNamesAndGetTheHostAndTheParameters)
{
    CTestLua lua;
    ASSERT_FALSE(lua.RunChunk(
        "menu = { page = { open = function(host, p) got = (host == nil and 'nil' or type(host)) .. "
        "(p and ':' .. p.file .. ',' .. p.n or '') end } }\n"
        "plain = function(host, p) got = 'plain' .. tostring(p) end\n"
        "fails = function() error('inside', 0) end\n"
        "number = 5"));
    EXPECT_FALSE(lua.CallFunction("menu.page.open", {{"file", "a.dat"}, {"n", "3"}}));
    EXPECT_EQ(Global(lua, "got"), "userdata:a.dat,3");
    // No parameters: no table at all.
    EXPECT_FALSE(lua.CallFunction("plain"));
    EXPECT_EQ(Global(lua, "got"), "plainnil");

    // Each name stops at a missing key, a value that is not a function, a number indexed as a
    // table, or an empty segment, and every one gives the same message.
    for (const char* missing : {"nothing", "menu.nothing", "menu.page", "number", "number.x", "", "menu..open"}) {
        SCOPED_TRACE(missing);
        EXPECT_TRUE(lua.CallFunction(missing));
        EXPECT_EQ(lua.ResultText(), "指定されたfunctionが見つかりません");
    }
    EXPECT_TRUE(lua.CallFunction("fails"));
    EXPECT_EQ(lua.ResultText(), "inside");
    // A global table whose lookups raise is an error, not a crash.
    ASSERT_FALSE(lua.RunChunk("setmetatable(_G, {__index = function(t, k) error('no ' .. k, 0) end})"));
    EXPECT_TRUE(lua.CallFunction("ghost"));
    EXPECT_EQ(lua.ResultText(), "no ghost");
    EXPECT_EQ(lua_gettop(lua.State()), 0);
}

// With no filter set, FilterTag succeeds and answers 0. Once the filter is set, each answer is
// converted: true gives 1, the string '7' gives 7, and 1e12 is clamped to the int32 maximum. An
// entry that is not a function, or no entry at all, gives 0. A raising filter returns true.
TEST(Lua, TheTagFilterAnswersPerTagAndTheLogFilterGoesAfterAnError)
{
    CTestLua lua;
    int32_t result = -1;
    EXPECT_FALSE(lua.FilterTag("print", {}, result));
    EXPECT_EQ(result, 0);

    ASSERT_FALSE(lua.RunChunk(
        "filter = { print = function(host, p) seen = p.data; return p.data == 'drop' and 1 or 0 end,\n"
        "           yes = function() return true end, text = function() return '7' end,\n"
        "           big = function() return 1e12 end, bad = function() error('filter broke', 0) end,\n"
        "           notfunction = 3 }"));
    lua_getglobal(lua.State(), "filter");
    lua.SetTagFilter(lua.State(), -1);
    lua_pop(lua.State(), 1);

    struct Case {
        const char* tag;
        const char* data;
        bool failed;
        int32_t result;
    };
    const Case cases[] = {
        {"print", "keep", false, 0},  {"print", "drop", false, 1}, {"yes", "", false, 1},
        {"text", "", false, 7},       {"big", "", false, 2147483647}, {"bad", "", true, 0},
        {"notfunction", "", false, 0}, {"unknown", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        result = -1;
        EXPECT_EQ(lua.FilterTag(c.tag, {{"data", c.data}}, result), c.failed);
        if (!c.failed) {
            EXPECT_EQ(result, c.result);
        }
    }
    // The later cases did not fail, so ResultText still holds the error from bad, and seen holds
    // the data of the last print call.
    EXPECT_EQ(lua.ResultText(), "filter broke");
    EXPECT_EQ(Global(lua, "seen"), "drop");

    // After the filter raises, it is dropped. The next FilterLog call answers 0 without calling
    // Lua, so calls stays at 3.
    ASSERT_FALSE(lua.RunChunk("calls = 0; logf = function(host, line) calls = calls + 1; "
                              "if line == 'boom' then error('log broke', 0) end; return line == 'hide' and 1 or 0 end"));
    lua_getglobal(lua.State(), "logf");
    lua.SetLogFilter(lua.State(), -1);
    lua_pop(lua.State(), 1);
    EXPECT_FALSE(lua.FilterLog("show", result));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(lua.FilterLog("hide", result));
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(lua.FilterLog("boom", result));
    EXPECT_EQ(lua.ResultText(), "log broke");
    EXPECT_FALSE(lua.HasLogFilter());
    EXPECT_FALSE(lua.FilterLog("hide", result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Global(lua, "calls"), "3");
}

TEST(Lua, MessagesOfLuaCodeSayWhereTheCallerIs)
{
    CTestLua lua;
    std::string error;
    // The chunk name "@menu.lua" makes the caller's location show as menu.lua(3). A chunk run from
    // text shows as "Lua" instead.
    ASSERT_FALSE(lua.RunFile("local h = ...\nfunction fromFile(host)\n  host:say('hello')\nend", "@menu.lua", error))
        << error;
    ASSERT_FALSE(lua.CallFunction("fromFile"));
    ASSERT_FALSE(lua.RunChunk("function fromChunk(host) host:say('there') end"));
    ASSERT_FALSE(lua.CallFunction("fromChunk"));
    ASSERT_FALSE(lua.RunChunk("function rawly(host) host:say('bare', true) end"));
    ASSERT_FALSE(lua.CallFunction("rawly"));
    EXPECT_EQ(lua.lines, (std::vector<std::string>{"    menu.lua(3): hello\n", "    Lua: there\n", "    bare\n"}));
}

// A string gives only a name. In a table, element 1 gives the name, but only when it is a string.
// String keys with string or number values become parameters, and numbers are rounded down (3.9 to
// "3", -0.5 to "-1", -0.0 to "0"). Other keys and values are dropped. A number or nil value is
// rejected.
TEST(Lua, TagTablesBecomeBlocks)
{
    CTestLua lua;
    lua_State* L = lua.State();
    struct Case {
        const char* value;
        bool ok;
        const char* name;
        CScriptBlock::Params params;
    };
    const Case cases[] = {
        {"'stop'", true, "stop", {}},
        {"{'jump', label = 3.9}", true, "jump", {{"label", "3"}}},
        {"{'var', data = -0.5, name = 'f.x'}", true, "var", {{"data", "-1"}, {"name", "f.x"}}},
        {"{'var', data = -0.0}", true, "var", {{"data", "0"}}},
        {"{3, 'jump'}", true, "", {}},
        {"{'lyc', id = 'a', [2] = 'x', flag = true, t = {}, [5] = 1}", true, "lyc", {{"id", "a"}}},
        {"{}", true, "", {}},
        {"7", false, "", {}},
        {"nil", false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_FALSE(luaL_loadstring(L, (std::string("return ") + c.value).c_str()));
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
        CScriptBlock block;
        EXPECT_EQ(CLua::BlockFromValue(L, -1, true, block), c.ok);
        lua_pop(L, 1);
        if (!c.ok) continue;
        EXPECT_EQ(block.name, c.name);
        EXPECT_EQ(block.params, c.params);
        // Not called from a file: the line says "made by Lua".
        EXPECT_EQ(block.line, -1);
        EXPECT_EQ(block.file, "");
    }
}

}  // namespace
}  // namespace quorvel::test
