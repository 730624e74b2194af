// CLua: the game's one Lua interpreter. It owns the state (standard
// libraries, the "pluto" table and the class "CLua" through which Lua reaches
// the engine), runs chunks, calls functions by dotted name, keeps the tag
// filter and the log filter, and writes the messages of Lua code. What the
// methods of the class do to the engine belongs to the engine: it hands the
// method table in and answers the log questions.
//
// The interpreter is C: a Lua error unwinds with longjmp and skips C++
// destructors. So every call into Lua goes through a protected call, and no
// method of the class raises a Lua error; a bad argument is logged instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "script/script_block.h"

struct lua_State;

namespace quorvel {

// Names of Lua functions the engine calls at fixed points.
enum class LuaHandler { EnterFrame, ClickWaitIn, ClickWaitOut, Save, Load, DebugSkipOut, Count };

class CLua {
public:
    // A method of the class "CLua". L holds the host object at index 1 (the
    // method is called with a colon) and the arguments after it; the method
    // pushes its results and answers how many (0 gives the caller nil).
    using MethodCall = int (*)(CLua& host, lua_State* L);
    struct CMethod {
        const char* name;
        MethodCall call;
    };

    // methods: the class's methods, in registration order; the span must
    // outlive the host.
    explicit CLua(std::span<const CMethod> methods);
    virtual ~CLua();
    CLua(const CLua&) = delete;
    CLua& operator=(const CLua&) = delete;

    lua_State* State() { return m_state; }

    // The text of the last Lua error, or what setHttpResponse set.
    const std::string& ResultText() const { return m_resultText; }
    void SetResultText(std::string text) { m_resultText = std::move(text); }

    // Compiles text as a chunk named by the text itself and runs it. True on
    // failure, with the Lua message in the result text.
    bool RunChunk(std::string_view text);
    // Runs text compiled under chunkName (a file: "@" and its path). True on
    // failure, with the Lua message in error (the result text is untouched).
    bool RunFile(std::string_view text, const std::string& chunkName, std::string& error);
    // Calls the function name names ("f", or "t.f" for field f of global t,
    // and so on) with the host object and, when params is not empty, a table
    // of them as strings. True when there is no such function (the result
    // text says so) or it raised an error (the result text holds it).
    bool CallFunction(const std::string& name, const CScriptBlock::Params& params = {});

    // The tag filter's verdict on a tag: result is its function's answer as
    // an integer (non-zero cancels the tag), 0 when the filter has no
    // function for the tag. True when the function raised an error (the
    // result text holds it).
    bool FilterTag(const std::string& tag, const CScriptBlock::Params& params, int32_t& result);
    // The log filter's verdict on a line (non-zero suppresses it). True when
    // it raised an error: the filter is removed and the result text holds it.
    bool FilterLog(const std::string& text, int32_t& result);
    bool HasTagFilter() const { return m_tagFilter >= 0; }
    bool HasLogFilter() const { return m_logFilter >= 0; }

    // A message of Lua code, when the engine logs that level: the call
    // depth's indent, then (unless raw) where the calling Lua code is
    // ("file(line): " for code from a file, "Lua: " otherwise), the text and
    // "\n". L is the state a method runs in (nullptr: no location).
    void LuaLog(lua_State* L, int level, std::string_view text, bool raw);

    // ---- helpers for the methods --------------------------------------------------------

    // The block a tag name or a tag table describes: a string is a tag
    // without parameters; a table names the tag in [1] and gives one
    // parameter per string key (a number as the decimal text of its floor,
    // a string as it is, other values skipped). With locate, a block made by
    // code from a file carries the negated Lua line and the file; otherwise
    // its line is -1. False when the value is neither.
    static bool BlockFromValue(lua_State* L, int index, bool locate, CScriptBlock& block);
    // The source and line of the Lua function that called the method; false
    // when it does not come from a file ("@" chunk name).
    static bool CallerFile(lua_State* L, std::string& file, int& line);
    // Replaces the tag filter (a table at index) or the log filter (a
    // function at index).
    void SetTagFilter(lua_State* L, int index);
    void SetLogFilter(lua_State* L, int index);
    // Pushes the host object (the userdata the engine's calls pass first).
    void PushHost(lua_State* L);
    // The host a method's state belongs to.
    static CLua* HostOf(lua_State* L);

protected:
    // The engine's side of LuaLog: whether level is logged, the call depth
    // (two blanks each) and where the line goes.
    virtual bool LuaLogEnabled(int level) const;
    virtual size_t LuaLogDepth() const;
    virtual void LuaLogWrite(const std::string& line);

private:
    struct CCall;
    static int Dispatch(lua_State* L);
    static int ProtectedCall(lua_State* L);
    bool Protected(CCall& call);

    std::string m_resultText;
    lua_State* m_state = nullptr;
    // Registry references of the filters; negative: none.
    int m_tagFilter = -1;
    int m_logFilter = -1;
    std::span<const CMethod> m_methods;
};

}  // namespace quorvel
