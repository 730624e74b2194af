// CGameWindow: the game's window, fitted to the desktop, switched to full
// screen and back, and kept at its aspect ratio while the player sizes it.
#pragma once

#include "app/window.h"

namespace quorvel {

// Where a window too large for the desktop goes: the largest client area of
// the same aspect ratio within the desktop less the frame.
struct CFittedWindow {
    int x = 0, y = 0;  // platform::kCentre where the window is centred
    int width = 0, height = 0;
};
CFittedWindow FitToDesktop(int width, int height, int desktopWidth, int desktopHeight, int frameWidth,
                           int frameHeight);

// One step of sizing with the aspect ratio kept: rect is the window rectangle
// the player's drag proposes (changed in place), previous the rectangle before
// it, edge the platform::SizingEdge dragged. frameWidth and frameHeight are
// what the frame adds to the client area. Answers true when the window sizes
// by its height (the other dimension follows), false by its width.
bool SizeKeepingAspect(int edge, platform::WindowRect& rect, const platform::WindowRect& previous, float aspect,
                       int frameWidth, int frameHeight);

class CGameWindow : public CWindow {
public:
    // A window that does not fit the desktop is made again at the largest size
    // of the same aspect ratio that does.
    bool Create(int x, int y, int width, int height, const std::string& className, const std::string& title,
                uint32_t style, int showCommand, CWindow* parent) override;
    // Full screen puts the window at 0, 0.
    int GetX() const override { return m_fullscreen ? 0 : CWindow::GetX(); }
    int GetY() const override { return m_fullscreen ? 0 : CWindow::GetY(); }
    bool OnMessage(platform::WindowMessage& message, int64_t& result) override;

    // Covers the desktop without a frame, or goes back to the window with the
    // configured client size at its remembered place.
    virtual void ToggleFullscreen();
    virtual bool IsFullscreen() const { return m_fullscreen; }
    virtual bool GetFixedAspect() const { return m_fixedAspect; }
    virtual void SetFixedAspect(bool fixed) { m_fixedAspect = fixed; }

protected:
    bool m_fullscreen = false;
    bool m_fixedAspect = false;
    bool m_sizingByHeight = false;
};

}  // namespace quorvel
