// The engine's glue to Lua: CEngineLua is the engine's Lua host, whose class
// "CLua" reaches the engine's scripts, variables, input, images and files;
// it runs the chunks of lua blocks, the tag and log filters and the event
// handlers for the engine. The tags lua and calllua are registered here too.
#pragma once

#include <cstdint>
#include <string>

#include "lua/lua.h"

namespace quorvel {

class CQuorvel;

class CEngineLua final : public CLua {
public:
    explicit CEngineLua(CQuorvel& engine);

    CQuorvel& Engine() { return m_engine; }

    // A lua block's chunk, run when its script is loaded. True on failure,
    // with the Lua message in error.
    bool RunScriptChunk(const std::string& text, std::string& error);
    // True when the tag filter cancels the block; its failure is logged and
    // the block runs.
    bool TagFilter(const CScriptBlock& block);
    // False when the log filter suppresses the line; its failure is logged
    // (the filter is gone then) and the line is written.
    bool LogFilter(const std::string& line);
    // Calls the handler registered for which, if any; file is the save file
    // for onSave and onLoad. A handler that fails is logged and unregistered.
    void CallHandler(LuaHandler which, const std::string& file = {});

protected:
    bool LuaLogEnabled(int level) const override;
    size_t LuaLogDepth() const override;
    void LuaLogWrite(const std::string& line) override;

private:
    CQuorvel& m_engine;
    bool m_inLogFilter = false;
};

// calllua: calls the function named by "function" with every parameter.
void TagCallLua(CQuorvel& engine, const CScriptBlock& block, bool replaying);

}  // namespace quorvel
