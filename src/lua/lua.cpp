// CLua: the interpreter, the class "CLua", protected calls, the filters and
// the messages of Lua code.
#include "lua/lua.h"

#include <cmath>
#include <cstdio>
#include <lua.hpp>
#include <vector>

#include "lua/pluto.h"

namespace quorvel {

namespace {

// The registry key under which the host's address is kept.
char g_hostKey;
// The registry key of the host object (the userdata handed to Lua).
char g_hostObjectKey;

// A Lua error object as text: strings and numbers as they are, anything else
// named by its type.
std::string ErrorText(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return std::string(text, length);
    }
    return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

// A filter's answer as an integer: numbers (and strings that read as one)
// truncated toward zero and kept inside 32 bits, true as 1, anything else 0.
int32_t ToInteger(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TBOOLEAN) return lua_toboolean(L, index) ? 1 : 0;
    if (!lua_isnumber(L, index)) return 0;
    const double value = lua_tonumber(L, index);
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

void PushParams(lua_State* L, const CScriptBlock::Params& params)
{
    lua_createtable(L, 0, static_cast<int>(params.size()));
    for (const auto& [key, value] : params) {
        lua_pushlstring(L, key.data(), key.size());
        lua_pushlstring(L, value.data(), value.size());
        lua_rawset(L, -3);
    }
}

}  // namespace

// What a protected call does, and what it found. It lives in the C++ frame
// that makes the call, so a Lua error unwinding the call leaves it intact.
struct CLua::CCall {
    enum class Kind { Function, TagFilter, LogFilter } kind = Kind::Function;
    CLua* host = nullptr;
    std::vector<std::string> path;          // Function: the dotted name's parts
    const CScriptBlock::Params* params = nullptr;
    const std::string* name = nullptr;      // TagFilter: the tag; LogFilter: the line
    bool found = false;
    int32_t result = 0;
};

CLua::CLua(std::span<const CMethod> methods) : m_methods(methods)
{
    m_state = luaL_newstate();
    lua_State* L = m_state;
    luaL_openlibs(L);
    OpenPluto(L);

    lua_pushlightuserdata(L, &g_hostKey);
    lua_pushlightuserdata(L, this);
    lua_rawset(L, LUA_REGISTRYINDEX);

    // The class: a method table, global as "CLua" and the __index of the
    // host object's metatable.
    luaL_newmetatable(L, "CLua");
    lua_createtable(L, 0, static_cast<int>(methods.size()));
    for (const CMethod& method : methods) {
        lua_pushlightuserdata(L, const_cast<CMethod*>(&method));
        lua_pushcclosure(L, Dispatch, 1);
        lua_setfield(L, -2, method.name);
    }
    lua_pushvalue(L, -1);
    lua_setglobal(L, "CLua");
    lua_setfield(L, -2, "__index");
    lua_pushliteral(L, "CLua");
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);

    lua_pushlightuserdata(L, &g_hostObjectKey);
    *static_cast<CLua**>(lua_newuserdata(L, sizeof(CLua*))) = this;
    luaL_getmetatable(L, "CLua");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

CLua::~CLua()
{
    // The filters go before the state that holds them.
    if (m_tagFilter >= 0) luaL_unref(m_state, LUA_REGISTRYINDEX, m_tagFilter);
    if (m_logFilter >= 0) luaL_unref(m_state, LUA_REGISTRYINDEX, m_logFilter);
    lua_close(m_state);
}

CLua* CLua::HostOf(lua_State* L)
{
    lua_pushlightuserdata(L, &g_hostKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    CLua* host = static_cast<CLua*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return host;
}

void CLua::PushHost(lua_State* L)
{
    lua_pushlightuserdata(L, &g_hostObjectKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

int CLua::Dispatch(lua_State* L)
{
    const CMethod* method = static_cast<const CMethod*>(lua_touserdata(L, lua_upvalueindex(1)));
    return method->call(*HostOf(L), L);
}

// ---- protected calls ---------------------------------------------------------------------

// Runs inside lua_cpcall: nothing here owns memory, so a Lua error may unwind
// it freely.
int CLua::ProtectedCall(lua_State* L)
{
    CCall& call = *static_cast<CCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    switch (call.kind) {
    case CCall::Kind::Function:
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        for (const std::string& part : call.path) {
            if (!lua_istable(L, -1)) return 0;
            lua_getfield(L, -1, part.c_str());
            lua_remove(L, -2);
        }
        if (!lua_isfunction(L, -1)) return 0;
        call.found = true;
        call.host->PushHost(L);
        if (call.params && !call.params->empty()) PushParams(L, *call.params);
        lua_call(L, lua_gettop(L) - 1, 0);
        return 0;

    case CCall::Kind::TagFilter:
        lua_rawgeti(L, LUA_REGISTRYINDEX, call.host->m_tagFilter);
        lua_getfield(L, -1, call.name->c_str());
        if (!lua_isfunction(L, -1)) return 0;
        call.found = true;
        call.host->PushHost(L);
        PushParams(L, *call.params);
        lua_call(L, 2, 1);
        call.result = ToInteger(L, -1);
        return 0;

    case CCall::Kind::LogFilter:
        lua_rawgeti(L, LUA_REGISTRYINDEX, call.host->m_logFilter);
        call.found = true;
        call.host->PushHost(L);
        lua_pushlstring(L, call.name->data(), call.name->size());
        lua_call(L, 2, 1);
        call.result = ToInteger(L, -1);
        return 0;
    }
    return 0;
}

// True when the call raised an error; its text is then the result text.
bool CLua::Protected(CCall& call)
{
    call.host = this;
    const int top = lua_gettop(m_state);
    const int status = lua_cpcall(m_state, ProtectedCall, &call);
    if (status != 0) m_resultText = ErrorText(m_state, -1);
    lua_settop(m_state, top);
    return status != 0;
}

bool CLua::RunChunk(std::string_view text)
{
    std::string error;
    // The chunk is named by its own text, as the debug server and the
    // persistence of functions expect.
    if (!RunFile(text, std::string(text), error)) return false;
    m_resultText = std::move(error);
    return true;
}

bool CLua::RunFile(std::string_view text, const std::string& chunkName, std::string& error)
{
    lua_State* L = m_state;
    const int top = lua_gettop(L);
    int status = luaL_loadbuffer(L, text.data(), text.size(), chunkName.c_str());
    if (status == 0) status = lua_pcall(L, 0, 0, 0);
    if (status != 0) error = ErrorText(L, -1);
    lua_settop(L, top);
    return status != 0;
}

bool CLua::CallFunction(const std::string& name, const CScriptBlock::Params& params)
{
    CCall call;
    call.kind = CCall::Kind::Function;
    size_t start = 0;
    for (;;) {
        const size_t dot = name.find('.', start);
        call.path.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    call.params = &params;
    if (Protected(call)) return true;
    if (!call.found) {
        m_resultText = "指定されたfunctionが見つかりません";
        return true;
    }
    return false;
}

bool CLua::FilterTag(const std::string& tag, const CScriptBlock::Params& params, int32_t& result)
{
    result = 0;
    if (m_tagFilter < 0) return false;
    CCall call;
    call.kind = CCall::Kind::TagFilter;
    call.name = &tag;
    call.params = &params;
    if (Protected(call)) return true;
    result = call.result;
    return false;
}

bool CLua::FilterLog(const std::string& text, int32_t& result)
{
    result = 0;
    if (m_logFilter < 0) return false;
    CCall call;
    call.kind = CCall::Kind::LogFilter;
    call.name = &text;
    if (Protected(call)) {
        luaL_unref(m_state, LUA_REGISTRYINDEX, m_logFilter);
        m_logFilter = -1;
        return true;
    }
    result = call.result;
    return false;
}

void CLua::SetTagFilter(lua_State* L, int index)
{
    lua_pushvalue(L, index);
    const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    if (m_tagFilter >= 0) luaL_unref(L, LUA_REGISTRYINDEX, m_tagFilter);
    m_tagFilter = reference;
}

void CLua::SetLogFilter(lua_State* L, int index)
{
    lua_pushvalue(L, index);
    const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    if (m_logFilter >= 0) luaL_unref(L, LUA_REGISTRYINDEX, m_logFilter);
    m_logFilter = reference;
}

// ---- messages ------------------------------------------------------------------------------

bool CLua::LuaLogEnabled(int) const { return false; }
size_t CLua::LuaLogDepth() const { return 0; }
void CLua::LuaLogWrite(const std::string&) {}

bool CLua::CallerFile(lua_State* L, std::string& file, int& line)
{
    lua_Debug ar;
    if (!lua_getstack(L, 1, &ar) || !lua_getinfo(L, "Sl", &ar) || !ar.source || ar.source[0] != '@') return false;
    file = ar.source + 1;
    line = ar.currentline;
    return true;
}

void CLua::LuaLog(lua_State* L, int level, std::string_view text, bool raw)
{
    if (!LuaLogEnabled(level)) return;
    std::string line(2 * LuaLogDepth(), ' ');
    if (!raw) {
        std::string file;
        int number = 0;
        if (L && CallerFile(L, file, number))
            line += file + "(" + std::to_string(number) + "): ";
        else
            line += "Lua: ";
    }
    line += text;
    line += '\n';
    LuaLogWrite(line);
}

// ---- tag tables ----------------------------------------------------------------------------

bool CLua::BlockFromValue(lua_State* L, int index, bool locate, CScriptBlock& block)
{
    if (index < 0) index = lua_gettop(L) + index + 1;
    block = CScriptBlock();
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t length = 0;
        const char* name = lua_tolstring(L, index, &length);
        block.name.assign(name, length);
    } else if (lua_type(L, index) == LUA_TTABLE) {
        lua_rawgeti(L, index, 1);
        if (lua_type(L, -1) == LUA_TSTRING) {
            size_t length = 0;
            const char* name = lua_tolstring(L, -1, &length);
            block.name.assign(name, length);
        }
        lua_pop(L, 1);
        lua_pushnil(L);
        while (lua_next(L, index)) {
            if (lua_type(L, -2) == LUA_TSTRING) {
                size_t keyLength = 0;
                const char* key = lua_tolstring(L, -2, &keyLength);
                if (lua_type(L, -1) == LUA_TNUMBER) {
                    char text[512];
                    // + 0.0 turns -0 into 0.
                    std::snprintf(text, sizeof text, "%.0f", std::floor(lua_tonumber(L, -1)) + 0.0);
                    block.params[std::string(key, keyLength)] = text;
                } else if (lua_type(L, -1) == LUA_TSTRING) {
                    size_t valueLength = 0;
                    const char* value = lua_tolstring(L, -1, &valueLength);
                    block.params[std::string(key, keyLength)].assign(value, valueLength);
                }
            }
            lua_pop(L, 1);
        }
    } else {
        return false;
    }
    block.line = -1;
    std::string file;
    int line = 0;
    if (locate && CallerFile(L, file, line) && line > 0) {
        block.line = -line;
        block.file = std::move(file);
    }
    return true;
}

}  // namespace quorvel
