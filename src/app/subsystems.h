// The points where later subsystems plug into the engine: each is a small
// interface the engine asks, with a null implementation that answers as the
// engine behaves while that subsystem has nothing to show, play or load. A
// subsystem replaces its null implementation through the engine's setter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

// Movies: whether a layer's video has played to its end.
class IVideoHooks {
public:
    virtual ~IVideoHooks() = default;
    virtual bool Finished(const std::string& layer) const = 0;
};

// Touch: long-press recognition follows the runner's status; Lua asks for
// the touches and sets how many fingers count and how far a flick goes.
class ITouchHooks {
public:
    virtual ~ITouchHooks() = default;
    virtual void UpdateLongPress() = 0;
    struct CTouchPoint {
        int32_t id;
        int32_t x, y;  // game coordinates
    };
    virtual std::vector<CTouchPoint> Touches() const = 0;
    virtual void SetTouchLimit(int32_t limit) = 0;
    virtual void SetFlickSensitivity(int32_t sensitivity) = 0;
};

// Nothing to show or touch.
class CNullSubsystems : public IVideoHooks, public ITouchHooks {
public:
    bool Finished(const std::string&) const override { return true; }
    void UpdateLongPress() override {}
    std::vector<CTouchPoint> Touches() const override { return {}; }
    void SetTouchLimit(int32_t) override {}
    void SetFlickSensitivity(int32_t) override {}
};

}  // namespace quorvel
