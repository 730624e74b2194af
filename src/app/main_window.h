// CMainWindow: the application object that owns the game window and the
// engine, runs the frame loop and answers the window's messages.
#pragma once

#include <memory>

#include "app/game_application.h"
#include "app/game_window.h"
#include "app/quorvel.h"

namespace quorvel {

class CMainWindow : public CGameApplication, public CGameWindow {
public:
    // The message shown when the desktop is too small for a window that
    // cannot be resized.
    static constexpr const char* kDesktopTooSmall = "デスクトップ解像度が不足しているため起動できません。";

    enum WindowButton { kButtonClose = 0, kButtonMaximize = 1, kButtonMinimize = 2 };

    // configuration: the store the entry filled; the engine shares it.
    explicit CMainWindow(std::shared_ptr<CDynamicVariables> configuration)
        : m_configuration(std::move(configuration))
    {
    }
    ~CMainWindow() override;

    // Makes the window, builds the engine and starts the boot script. True on
    // failure: GetHandle() tells whether the window was made before it failed.
    bool Create(int x, int y, int width, int height, const std::string& className, const std::string& title,
                uint32_t style, int showCommand, CWindow* parent) override;
    void Update() override;
    void Render() override;
    bool OnMessage(platform::WindowMessage& message, int64_t& result) override;

    // The engine; nullptr before Create built it.
    CQuorvel* Engine() { return m_engine.get(); }
    // A window-button request (close, maximise or Alt+Return, minimise). With a
    // setonwindowbutton block set, the script takes it: the block runs with
    // "s.status.windowbutton" set to the request and true is answered.
    // Otherwise false, and the caller carries out the default action.
    bool RequestWindowButton(int request);
    // The renderer cannot be resized: no full screen, no sizing frame.
    bool SoftwareRenderer() const { return m_softwareRenderer; }

protected:
    // The dialog's messages go to the dialog, all others to this window.
    void DispatchMessage(platform::WindowMessage& message) override;

private:
    void PostDestroy();
    // Before the window-button block runs: a hidden message layer, the
    // backlog, a transition or a dialog ends.
    void LeaveDisplayMode();

    std::shared_ptr<CDynamicVariables> m_configuration;
    std::shared_ptr<CQuorvel> m_engine;
    bool m_softwareRenderer = false;
    bool m_screenSaver = false;
    bool m_firstMouseSeen = false;
    int m_firstMouseX = 0, m_firstMouseY = 0;
};

}  // namespace quorvel
