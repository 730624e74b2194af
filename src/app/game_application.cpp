// The message loop: messages first, then one paced frame.
#include "app/game_application.h"

namespace quorvel {

uint64_t CGameApplication::Run()
{
    uint64_t frames = 0;
    for (;;) {
        if (m_frameHook && !m_frameHook(frames)) return frames;
        platform::WindowMessage message;
        while (platform::PeekWindowMessage(message)) {
            if (message.message == platform::wm::Quit) return frames;
            DispatchMessage(message);
        }
        m_fps.Wait();
        Update();
        ++frames;
        if (!m_fps.IsDrop()) Render();
    }
}

}  // namespace quorvel
