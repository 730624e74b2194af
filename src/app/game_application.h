// CGameApplication: the message loop with its fixed frame rate.
#pragma once

#include <cstdint>
#include <functional>

#include "app/fps.h"
#include "platform/platform.h"

namespace quorvel {

class CGameApplication {
public:
    CGameApplication() = default;
    virtual ~CGameApplication() = default;

    // Takes and dispatches the waiting messages, then paces, updates and (unless
    // the frame is late) renders one frame, until wm::Quit arrives or the frame
    // hook ends the run. Answers the number of frames updated.
    virtual uint64_t Run();
    virtual void Update() = 0;
    virtual void Render() = 0;

    CFps& Fps() { return m_fps; }
    // Called before each frame's messages are taken, with the number of frames
    // updated so far; answering false ends the loop. Headless runs feed their
    // input script and keep their frame limit here.
    void SetFrameHook(std::function<bool(uint64_t frame)> hook) { m_frameHook = std::move(hook); }

protected:
    // Hands a message to the window it is for.
    virtual void DispatchMessage(platform::WindowMessage& message) = 0;

    CFps m_fps;
    std::function<bool(uint64_t frame)> m_frameHook;
};

}  // namespace quorvel
