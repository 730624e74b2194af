// The points where later subsystems plug into the engine: each is a small
// interface the engine asks, with a null implementation that answers as the
// engine behaves while that subsystem has nothing to show, play or load. A
// subsystem replaces its null implementation through the engine's setter.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

class CScriptBlock;

// Names of Lua functions the engine calls at fixed points.
enum class LuaHandler { EnterFrame, ClickWaitIn, ClickWaitOut, Save, Load, DebugSkipOut, Count };

// Lua: the filters every tag and every log line pass, and the handlers run by name.
class ILuaHooks {
public:
    virtual ~ILuaHooks() = default;
    // True when the filter cancels the block.
    virtual bool TagFilter(const CScriptBlock& block) = 0;
    // False when the filter suppresses the line; it may change the line.
    virtual bool LogFilter(std::string& line) = 0;
    virtual void CallHandler(LuaHandler which) = 0;
};

// Movies: whether a layer's video has played to its end.
class IVideoHooks {
public:
    virtual ~IVideoHooks() = default;
    virtual bool Finished(const std::string& layer) const = 0;
};

// Touch: long-press recognition follows the runner's status.
class ITouchHooks {
public:
    virtual ~ITouchHooks() = default;
    virtual void UpdateLongPress() = 0;
};

// Nothing to filter, show, save or touch.
class CNullSubsystems : public ILuaHooks, public IVideoHooks, public ITouchHooks {
public:
    bool TagFilter(const CScriptBlock&) override { return false; }
    bool LogFilter(std::string&) override { return true; }
    void CallHandler(LuaHandler) override {}
    bool Finished(const std::string&) const override { return true; }
    void UpdateLongPress() override {}
};

}  // namespace quorvel
