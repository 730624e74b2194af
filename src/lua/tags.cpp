// The engine's Lua host: the methods of the class "CLua", in the order Lua
// sees them, the filters and handlers the engine calls, and calllua.
//
// A method never raises a Lua error: a bad argument is a message at level 1
// ("<method>の引数が不正です") and the method gives nil. Everything a method
// keeps across a call into Lua is a C++ object of this frame only when that
// call is protected.
#include "lua/tags.h"

#include <cmath>
#include <lua.hpp>

#include "app/quorvel.h"
#include "app/runner.h"
#include "fs/file.h"
#include "fs/pack_file.h"
#include "image/surface_manager.h"
#include "input/quorvel_input.h"
#include "layer/stage.h"
#include "lua/pluto.h"
#include "platform/platform.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

namespace {

// Unchecked downcast. It holds only because kMethods is handed to CLua by CEngineLua's
// constructor, so every CLua a method receives is a CEngineLua.
CEngineLua& Host(CLua& host) { return static_cast<CEngineLua&>(host); }

// The method's bad-argument message; the method then gives nil.
int Bad(CLua& host, lua_State* L, const char* message)
{
    // Logged at level 1 through ScriptText. Returning 0 pushes no result, so the Lua caller sees
    // nil.
    host.LuaLog(L, 1, Host(host).Engine().ScriptText(message), false);
    return 0;
}

// Copies by length, so zero bytes inside the string survive. Callers check IsString first:
// lua_tolstring on a number would convert the stack slot in place.
std::string String(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}

bool IsString(lua_State* L, int index) { return lua_type(L, index) == LUA_TSTRING; }
bool IsNumber(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER; }
bool IsTable(lua_State* L, int index) { return lua_type(L, index) == LUA_TTABLE; }

// A number argument as a 32-bit integer (truncated, kept in range).
int32_t Integer(lua_State* L, int index)
{
    const double value = lua_tonumber(L, index);
    // NaN is checked first because comparisons with NaN are false and the cast would be undefined.
    // Examples: 3.9 gives 3, -3.9 gives -3, 1e10 gives 2147483647.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    // Written as -2147483647 - 1 to get INT32_MIN as an int expression.
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

// The field key of the table at index, raw, left on the stack.
int Field(lua_State* L, int table, const char* key)
{
    // The table index must be absolute: the pushed key would shift a negative one. The value stays
    // on the stack even when it is nil, so every caller pops once per call.
    lua_pushstring(L, key);
    lua_rawget(L, table);
    return lua_type(L, -1);
}

void SetNumberField(lua_State* L, const char* key, double value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
}

void SetStringField(lua_State* L, const char* key, const std::string& value)
{
    lua_pushlstring(L, value.data(), value.size());
    lua_setfield(L, -2, key);
}

void PushParams(lua_State* L, const CScriptBlock::Params& params)
{
    // Leaves the new table on top of the stack for the caller to store.
    lua_createtable(L, 0, static_cast<int>(params.size()));
    for (const auto& [key, value] : params) SetStringField(L, key.c_str(), value);
}

// ---- the methods, in registration order ----------------------------------------------------

// A Lua file: beside the game first (any error there is passed over), then
// through the game's archives; only the second attempt's error is reported.
int Include(CLua& host, lua_State* L)
{
    // Every method reads its argument at stack index 2.
    if (!IsString(L, 2)) return Bad(host, L, "includeの引数が不正です");
    const std::string name = String(L, 2);
    std::string error;
    bool plainFile = false;
    {
        CFile file;
        std::string text;
        // Open and ReadAll report failure as true, so this branch runs only when the plain file
        // was read whole.
        if (!file.Open(name) && !file.ReadAll(text)) {
            plainFile = true;
            const std::string chunkName = "@" + name;
            RememberSource(L, chunkName, text);
            // RunFile also gives true on failure. On success the method ends here; on failure the
            // error is overwritten later and never logged.
            if (!host.RunFile(text, chunkName, error)) return 0;
        }
    }
    // The plain file failed: its copy in the archives is the second chance.
    CQuorvelPackFile file;
    // True only when a plain file was read but failed to run, so the retry looks in the archives
    // alone. When no plain file could be read, the flag stays false.
    file.SetArchivesOnly(plainFile);
    std::string text;
    // Reaching this point after a plain file ran successfully is impossible, because that path
    // returned at the RunFile check.
    if (file.Open(name) || file.ReadAll(text)) {
        host.LuaLog(L, 1, Host(host).Engine().ScriptText("includeで対象のファイルが見つかりません"), false);
        return 0;
    }
    RememberSource(L, name, text);
    // Only this second run's error reaches the log.
    if (host.RunFile(text, name, error)) host.LuaLog(L, 1, error, false);
    return 0;
}

int Debug(CLua& host, lua_State* L)
{
    // A plain string is logged at level 0 with raw off.
    if (IsString(L, 2)) {
        host.LuaLog(L, 0, String(L, 2), false);
        return 0;
    }
    if (!IsTable(L, 2)) return Bad(host, L, "debugの引数が不正です");
    int level = 0;
    std::string data;
    bool raw = false;
    // The defaults are level 0, empty data and raw false; any key left out of the table keeps its
    // default.
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        // The key is read only when it is already a string. lua_tolstring on a number key would
        // convert it in place and break lua_next. A non-string key becomes "", which falls through
        // to the error branch.
        const std::string key = IsString(L, -2) ? String(L, -2) : std::string();
        const int type = lua_type(L, -1);
        if (key == "level" && type == LUA_TNUMBER)
            level = Integer(L, -1);
        else if (key == "data" && type == LUA_TSTRING)
            data = String(L, -1);
        else if (key == "raw" && type == LUA_TBOOLEAN)
            raw = lua_toboolean(L, -1) != 0;
        else {
            // Pops both key and value, leaving the stack as it was before the traversal.
            lua_pop(L, 2);
            return Bad(host, L, "debugの引数が不正です");
        }
        // Pops only the value; the key stays for the next lua_next.
        lua_pop(L, 1);
    }
    host.LuaLog(L, level, data, raw);
    return 0;
}

int DebugSkip(CLua& host, lua_State* L)
{
    if (!IsTable(L, 2)) return Bad(host, L, "debugSkipの引数が不正です");
    CQuorvel& engine = Host(host).Engine();
    CRunner& runner = engine.Runner();
    // The targets are tried in order: index, then line, then label. The first one found wins, and
    // index needs no script.
    if (Field(L, 2, "index") == LUA_TNUMBER) {
        runner.SetDebugSkipTarget(Integer(L, -1));
        lua_pop(L, 1);
        return 0;
    }
    lua_pop(L, 1);
    // Line and label are looked up in the script of the current caret's file.
    std::shared_ptr<const CScript> script = engine.Scripts().Find(runner.Caret().m_file);
    // Field pushes a value even when script is null. The pop after the loop balances it when no
    // block matches.
    if (Field(L, 2, "line") == LUA_TNUMBER && script) {
        const double line = lua_tonumber(L, -1);
        for (size_t i = 0; i < script->blocks.size(); ++i) {
            // The first block whose line equals the number is chosen. If no block matches, the
            // label is tried next.
            if (script->blocks[i].line == line) {
                runner.SetDebugSkipTarget(static_cast<int32_t>(i));
                lua_pop(L, 1);
                return 0;
            }
        }
    }
    lua_pop(L, 1);
    std::string label;
    if (Field(L, 2, "label") == LUA_TSTRING) label = String(L, -1);
    lua_pop(L, 1);
    if (!label.empty() && script) {
        auto it = script->labels.find(label);
        if (it != script->labels.end()) {
            runner.SetDebugSkipTarget(it->second);
            return 0;
        }
    }
    host.LuaLog(L, 1,
                engine.ScriptText("debugSkipのターゲットを見つけられませんでした。"
                                  "lineパラメータまたはlabelパラメータを確認してください"),
                false);
    return 0;
}

int SetHttpResponse(CLua& host, lua_State* L)
{
    if (!IsString(L, 2)) return Bad(host, L, "setHttpResponseの引数が不正です");
    host.SetResultText(String(L, 2));
    return 0;
}

int Now(CLua&, lua_State* L)
{
    // Masking keeps the low 31 bits, so the value is never negative and fits a signed 32-bit
    // integer.
    lua_pushnumber(L, platform::now() & 0x7FFFFFFFu);
    return 1;
}

int Random(CLua& host, lua_State* L)
{
    // Always in 0..65535.
    lua_pushnumber(L, Host(host).Engine().Random32() % 65536u);
    return 1;
}

// The whole file through the game's archives, zero bytes and all.
int File(CLua& host, lua_State* L)
{
    if (!IsString(L, 2)) return Bad(host, L, "fileの引数が不正です");
    CQuorvelPackFile file;
    std::string text;
    if (file.Open(String(L, 2)) || file.ReadAll(text)) {
        host.LuaLog(L, 1, Host(host).Engine().ScriptText("指定されたファイルが見つかりません"), false);
        return 0;
    }
    // Pushed by length, so binary files come back intact.
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int SetMagicPathMethod(CLua& host, lua_State* L)
{
    if (!IsTable(L, 2)) return Bad(host, L, "setMagicPathの引数が不正です");
    lua_rawgeti(L, 2, 1);
    lua_rawgeti(L, 2, 2);
    // Entry 1 must be a string; entry 2 may be a string or nil. With nil, the directory is "".
    const bool good = IsString(L, -2) && (IsString(L, -1) || lua_isnil(L, -1));
    const std::string alias = good ? String(L, -2) : std::string();
    const std::string directory = good && IsString(L, -1) ? String(L, -1) : std::string();
    // Both reads are popped before any error, leaving the stack as it was.
    lua_pop(L, 2);
    if (!good) return Bad(host, L, "setMagicPathの引数が不正です");
    SetMagicPath(alias, directory);
    return 0;
}

int Tag(CLua& host, lua_State* L)
{
    CQuorvel& engine = Host(host).Engine();
    CScriptBlock block;
    if (!CLua::BlockFromValue(L, 2, engine.DebugMode() != 0, block)) return Bad(host, L, "tagの引数が不正です");
    // Runs the block immediately, while enqueueTag below only appends it to the caret's m_inserted
    // list.
    engine.Runner().ExecuteBlock(block, false, block.line);
    return 0;
}

int EnqueueTag(CLua& host, lua_State* L)
{
    CQuorvel& engine = Host(host).Engine();
    CScriptBlock block;
    if (!CLua::BlockFromValue(L, 2, engine.DebugMode() != 0, block)) return Bad(host, L, "tagの引数が不正です");
    engine.Runner().Caret().m_inserted.push_back(std::move(block));
    return 0;
}

int Var(CLua& host, lua_State* L)
{
    if (!IsString(L, 2)) return Bad(host, L, "varの引数が不正です");
    CQuorvelVariables& variables = Host(host).Engine().Variables();
    const std::string name = String(L, 2);
    // A variable that does not exist reads as "", never nil.
    const std::string value = variables.find(name) ? variables.getString(name) : std::string();
    lua_pushlstring(L, value.data(), value.size());
    return 1;
}

int SetTagFilter(CLua& host, lua_State* L)
{
    if (!IsTable(L, 2)) return Bad(host, L, "setTagFilterの引数が不正です");
    host.SetTagFilter(L, 2);
    return 0;
}

int SetLogFilter(CLua& host, lua_State* L)
{
    if (lua_type(L, 2) != LUA_TFUNCTION) return Bad(host, L, "setLogFilterの引数が不正です");
    host.SetLogFilter(L, 2);
    return 0;
}

int GetScriptStatus(CLua& host, lua_State* L)
{
    lua_pushnumber(L, Host(host).Engine().Runner().Status());
    return 1;
}

// The status as it is, without what a change of status does otherwise
// (no handlers, no autosave, and a frozen runner still changes).
int SetScriptStatus(CLua& host, lua_State* L)
{
    if (!IsNumber(L, 2)) return Bad(host, L, "setScriptStatusの引数が不正です");
    CCaret& caret = Host(host).Engine().Runner().Caret();
    // The old status is saved first, so m_previousStatus always holds the value just replaced.
    caret.m_previousStatus = caret.m_status;
    caret.m_status = Integer(L, 2);
    return 0;
}

int GetScriptWaitReason(CLua& host, lua_State* L)
{
    const CCaret& caret = Host(host).Engine().Runner().Caret();
    lua_newtable(L);
    // Each field appears only while the caret is waiting on that condition; a caret with no wait
    // gives an empty table.
    if (caret.m_waitTime) SetNumberField(L, "time", caret.m_deadline);
    if (caret.m_waitText) {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, "textTween");
    }
    if (caret.m_waitTextEffect) {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, "textClearTween");
    }
    if (caret.m_waitSound) SetStringField(L, "sound", caret.m_soundName);
    if (caret.m_waitVideo) SetStringField(L, "video", caret.m_videoLayer);
    return 1;
}

int GetScriptStack(CLua& host, lua_State* L)
{
    const CRunner& runner = Host(host).Engine().Runner();
    lua_newtable(L);
    // Keys start at 0 and the current caret comes last. With two frames on the call stack, they
    // get keys 0 and 1 and the current caret gets 2.
    int key = 0;
    auto add = [&](const CCaret& caret) {
        lua_createtable(L, 0, 2);
        SetStringField(L, "file", caret.m_file);
        SetNumberField(L, "index", caret.m_index);
        // The frame table is on top, so the stack table sits at -2.
        lua_rawseti(L, -2, key++);
    };
    for (const CCaret& frame : runner.CallStack()) add(frame);
    add(runner.Caret());
    return 1;
}

int SetScriptStack(CLua& host, lua_State* L)
{
    if (!IsTable(L, 2)) return Bad(host, L, "setScriptStackの引数が不正です");
    CCaret& caret = Host(host).Engine().Runner().Caret();
    // Only the current caret changes; call-stack frames are untouched. A missing or mistyped field
    // keeps its old value.
    if (Field(L, 2, "file") == LUA_TSTRING) caret.m_file = String(L, -1);
    lua_pop(L, 1);
    if (Field(L, 2, "index") == LUA_TNUMBER) caret.m_index = Integer(L, -1);
    lua_pop(L, 1);
    return 0;
}

int GetScriptBlock(CLua& host, lua_State* L)
{
    if (!IsTable(L, 2)) return Bad(host, L, "getScriptBlockの引数が不正です");
    const bool hasFile = Field(L, 2, "file") == LUA_TSTRING;
    const std::string file = hasFile ? String(L, -1) : std::string();
    lua_pop(L, 1);
    const bool hasIndex = Field(L, 2, "index") == LUA_TNUMBER;
    const double index = hasIndex ? lua_tonumber(L, -1) : 0;
    lua_pop(L, 1);
    if (!hasFile || !hasIndex) return Bad(host, L, "getScriptBlockの引数が不正です");
    CScriptTable& scripts = Host(host).Engine().Scripts();
    std::string resolved;
    // Load reports failure as true and gives the resolved name that Find needs.
    std::shared_ptr<const CScript> script = scripts.Load(file, &resolved) ? nullptr : scripts.Find(resolved);
    // !(index >= 0) also rejects NaN. Fractions truncate, so 2.7 selects block 2.
    if (!script || !(index >= 0) || index >= static_cast<double>(script->blocks.size()))
        return Bad(host, L, "getScriptBlockの引数が不正です。指定されたブロックは見つかりません");
    const CScriptBlock& block = script->blocks[static_cast<size_t>(index)];
    // The result is {[0] = name, line = ..., parameter = {...}}.
    lua_createtable(L, 1, 2);
    lua_pushlstring(L, block.name.data(), block.name.size());
    lua_rawseti(L, -2, 0);
    SetNumberField(L, "line", block.line);
    PushParams(L, block.params);
    lua_setfield(L, -2, "parameter");
    return 1;
}

int SetEventHandler(CLua& host, lua_State* L)
{
    if (!IsTable(L, 2)) return Bad(host, L, "setEventHandlerの引数が不正です");
    // onClickWait and onClickWaitIn both set ClickWaitIn. Because the loop follows this order,
    // onClickWaitIn wins when both are strings.
    static const std::pair<const char*, LuaHandler> kKeys[] = {
        {"onEnterFrame", LuaHandler::EnterFrame}, {"onClickWait", LuaHandler::ClickWaitIn},
        {"onClickWaitIn", LuaHandler::ClickWaitIn}, {"onClickWaitOut", LuaHandler::ClickWaitOut},
        {"onSave", LuaHandler::Save}, {"onLoad", LuaHandler::Load}, {"onDebugSkipOut", LuaHandler::DebugSkipOut},
    };
    CQuorvel& engine = Host(host).Engine();
    bool bad = false;
    for (const auto& [key, which] : kKeys) {
        const int type = Field(L, 2, key);
        // A string sets the name and nil leaves it unchanged, so nil cannot clear a handler. An
        // empty string does clear one, since CallHandler skips empty names.
        if (type == LUA_TSTRING)
            engine.LuaHandlerName(which) = String(L, -1);
        else if (type != LUA_TNIL)
            bad = true;
        lua_pop(L, 1);
    }
    // The valid keys are already applied by now. One message covers every bad key, and the method
    // returns nothing either way.
    if (bad) Bad(host, L, "setEventHandlerの引数が不正です");
    return 0;
}

int BindSurface(CLua& host, lua_State* L)
{
    if (!IsString(L, 2)) return Bad(host, L, "bindSurfaceの引数が不正です");
    Host(host).Engine().Stage().Surfaces().load(String(L, 2));
    return 0;
}

int UnbindSurface(CLua& host, lua_State* L)
{
    if (!IsString(L, 2)) return Bad(host, L, "unbindSurfaceの引数が不正です");
    Host(host).Engine().Stage().Surfaces().release(String(L, 2));
    return 0;
}

// Message has to be a named array with linkage, because a string literal cannot be a template
// argument. That is why the k...Bad constants exist.
template <bool (IInput::*Query)(int), const char* Message>
int KeyQuery(CLua& host, lua_State* L)
{
    if (!IsNumber(L, 2)) return Bad(host, L, Message);
    IInput& input = Host(host).Engine().Input();
    lua_pushboolean(L, (input.*Query)(Integer(L, 2)));
    return 1;
}

constexpr char kIsPushBad[] = "isPushの引数が不正です";
constexpr char kIsDownBad[] = "isDownの引数が不正です";
constexpr char kIsDownEdgeBad[] = "isDownEdgeの引数が不正です";
constexpr char kIsUpEdgeBad[] = "isUpEdgeの引数が不正です";
constexpr char kIsDecideBad[] = "isDecideの引数が不正です";

int GetMousePoint(CLua& host, lua_State* L)
{
    // Without a device input, (-1, -1) is reported.
    TPoint<float> point{-1.0f, -1.0f};
    if (CQuorvelInput* input = Host(host).Engine().DeviceInput()) point = input->getMousePoint();
    lua_createtable(L, 0, 2);
    SetNumberField(L, "x", point.getX());
    SetNumberField(L, "y", point.getY());
    return 1;
}

int GetTouchCount(CLua& host, lua_State* L)
{
    lua_pushnumber(L, static_cast<double>(Host(host).Engine().Touch().Touches().size()));
    return 1;
}

int GetTouchPoint(CLua& host, lua_State* L)
{
    lua_newtable(L);
    for (const ITouchHooks::CTouchPoint& touch : Host(host).Engine().Touch().Touches()) {
        lua_createtable(L, 0, 2);
        SetNumberField(L, "x", touch.x);
        SetNumberField(L, "y", touch.y);
        // Entries are keyed by touch id, not by position, so the table may have gaps.
        lua_rawseti(L, -2, touch.id);
    }
    return 1;
}

int SetUseMultiTouch(CLua& host, lua_State* L)
{
    if (!IsNumber(L, 2)) return Bad(host, L, "setUseMultiTouchの引数が不正です");
    Host(host).Engine().Touch().SetTouchLimit(Integer(L, 2));
    return 0;
}

int SetFlickSensitivity(CLua& host, lua_State* L)
{
    if (!IsNumber(L, 2)) return Bad(host, L, "setFlickSensitivityの引数が不正です");
    Host(host).Engine().Touch().SetFlickSensitivity(Integer(L, 2));
    return 0;
}

int OverrideKey(CLua& host, lua_State* L)
{
    if (!IsTable(L, 2)) return Bad(host, L, "overrideKeyの引数が不正です");
    const bool hasKey = Field(L, 2, "key") == LUA_TNUMBER;
    const int32_t key = hasKey ? Integer(L, -1) : 0;
    lua_pop(L, 1);
    const bool hasStatus = Field(L, 2, "status") == LUA_TNUMBER;
    const int32_t status = hasStatus ? Integer(L, -1) : 0;
    lua_pop(L, 1);
    if (!hasKey || !hasStatus) return Bad(host, L, "overrideKeyの引数が不正です");
    CQuorvelInput* input = Host(host).Engine().DeviceInput();
    // Without a device input the call is quietly ignored. A true result from overrideKey counts as
    // a bad argument.
    if (input && input->overrideKey(key, status)) return Bad(host, L, "overrideKeyの引数が不正です");
    return 0;
}

int WriteClipboard(CLua& host, lua_State* L)
{
    if (!IsString(L, 2)) return Bad(host, L, "writeClipboardの引数が不正です");
    CQuorvel& engine = Host(host).Engine();
    const std::string text = String(L, 2);
    // The desktop's clipboard holds UTF-8.
    platform::SetClipboardText(engine.ScriptCharset() == 2 ? text : platform::ShiftJisToUtf8(text));
    return 0;
}

// The names Lua sees, handed to CLua by the CEngineLua constructor.
const CLua::CMethod kMethods[] = {
    {"include", Include},
    {"debug", Debug},
    {"debugSkip", DebugSkip},
    {"setHttpResponse", SetHttpResponse},
    {"now", Now},
    {"random", Random},
    {"file", File},
    {"setMagicPath", SetMagicPathMethod},
    {"tag", Tag},
    {"enqueueTag", EnqueueTag},
    {"var", Var},
    {"setTagFilter", SetTagFilter},
    {"setLogFilter", SetLogFilter},
    {"getScriptStatus", GetScriptStatus},
    {"setScriptStatus", SetScriptStatus},
    {"getScriptWaitReason", GetScriptWaitReason},
    {"getScriptStack", GetScriptStack},
    {"setScriptStack", SetScriptStack},
    {"getScriptBlock", GetScriptBlock},
    {"setEventHandler", SetEventHandler},
    {"bindSurface", BindSurface},
    {"unbindSurface", UnbindSurface},
    {"isPush", KeyQuery<&IInput::isPush, kIsPushBad>},
    {"isDown", KeyQuery<&IInput::isDown, kIsDownBad>},
    {"isDownEdge", KeyQuery<&IInput::isDownEdge, kIsDownEdgeBad>},
    {"isUpEdge", KeyQuery<&IInput::isUpEdge, kIsUpEdgeBad>},
    {"isDecide", KeyQuery<&IInput::isDecide, kIsDecideBad>},
    {"getMousePoint", GetMousePoint},
    {"getTouchCount", GetTouchCount},
    {"getTouchPoint", GetTouchPoint},
    {"setUseMultiTouch", SetUseMultiTouch},
    {"setFlickSensitivity", SetFlickSensitivity},
    {"overrideKey", OverrideKey},
    {"writeClipboard", WriteClipboard},
};

// Indexed by the LuaHandler value in CallHandler, so these six entries must follow that enum's
// order.
const char* const kHandlerMessages[] = {
    "[Lua] onEnterFrame %s: %s", "[Lua] onClickWaitIn %s: %s", "[Lua] onClickWaitOut %s: %s",
    "[Lua] onSave %s: %s",       "[Lua] onLoad %s: %s",        "[Lua] luaOnDebugSkipOut %s: %s",
};

}  // namespace

// ---- the host ------------------------------------------------------------------------------

CEngineLua::CEngineLua(CQuorvel& engine) : CLua(kMethods), m_engine(engine) {}

bool CEngineLua::RunScriptChunk(const std::string& text, std::string& error)
{
    // Follows the host's convention that true means failure. It returns true with the error text
    // copied into error, and false on success.
    if (!RunChunk(text)) return false;
    error = ResultText();
    return true;
}

bool CEngineLua::TagFilter(const CScriptBlock& block)
{
    // False when no filter is set or the filter fails. True only when the filter ran and gave a
    // nonzero result.
    if (!HasTagFilter()) return false;
    int32_t result = 0;
    if (FilterTag(block.name, block.params, result)) {
        m_engine.Log(1, "[Lua] TagFilter %s: %s", block.name.c_str(), ResultText().c_str());
        return false;
    }
    return result != 0;
}

bool CEngineLua::LogFilter(const std::string& line)
{
    // What the filter itself logs (a tag of its own that fails) passes
    // unfiltered, rather than calling the filter again without end.
    if (!HasLogFilter() || m_inLogFilter) return true;
    int32_t result = 0;
    // The flag is set around the call, so any log line produced inside FilterLog returns early
    // above.
    m_inLogFilter = true;
    const bool failed = FilterLog(line, result);
    m_inLogFilter = false;
    if (failed) {
        // The filter is gone, so this line passes no filter.
        m_engine.Log(1, "[Lua] LogFilter: %s", ResultText().c_str());
        return true;
    }
    // A line passes when the filter gives 0. Returning true means the line is shown.
    return result == 0;
}

void CEngineLua::CallHandler(LuaHandler which, const std::string& file)
{
    std::string& name = m_engine.LuaHandlerName(which);
    if (name.empty()) return;
    // Held by value: the handler may replace its own name.
    const std::string called = name;
    CScriptBlock::Params params;
    // Only Save and Load get a "file" parameter; the other handlers are called with no parameters.
    if (which == LuaHandler::Save || which == LuaHandler::Load) params["file"] = file;
    if (!CallFunction(called, params)) return;
    // A failing handler's name is cleared, so it is not called again until setEventHandler sets
    // one.
    m_engine.LuaHandlerName(which).clear();
    m_engine.Log(1, kHandlerMessages[static_cast<size_t>(which)], called.c_str(), ResultText().c_str());
}

bool CEngineLua::LuaLogEnabled(int level) const
{
    // A level is logged when it is at most DebugLevel, and only in debug mode. With DebugLevel 1,
    // levels 0 and 1 are logged and 2 is not.
    return m_engine.DebugMode() != 0 && m_engine.DebugLevel() >= level;
}

// Counts only the saved frames, not the current caret, so top-level script gives 0.
size_t CEngineLua::LuaLogDepth() const { return m_engine.Runner().CallStack().size(); }

void CEngineLua::LuaLogWrite(const std::string& line) { m_engine.WriteDebugOutput(line); }

// ---- tags ----------------------------------------------------------------------------------

void TagCallLua(CQuorvel& engine, const CScriptBlock& block, bool)
{
    CEngineLua& lua = engine.Lua();
    // The function named by the block's "function" parameter is called with every parameter of the
    // block, that one included. A failure is reported as a level-1 tag error.
    if (lua.CallFunction(block.Get("function"), block.params)) engine.TagErrorScriptText(1, block, lua.ResultText());
}

}  // namespace quorvel
