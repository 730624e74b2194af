// The game window: fitting, full screen and aspect-preserving sizing.
#include "app/game_window.h"

#include <cmath>

namespace quorvel {

CFittedWindow FitToDesktop(int width, int height, int desktopWidth, int desktopHeight, int frameWidth,
                           int frameHeight)
{
    CFittedWindow fitted;
    const int availableWidth = desktopWidth - frameWidth, availableHeight = desktopHeight - frameHeight;
    if (width <= 0 || height <= 0 || availableWidth <= 0 || availableHeight <= 0) return fitted;
    const double aspect = static_cast<double>(static_cast<float>(width) / static_cast<float>(height));
    if (static_cast<double>(availableWidth) / availableHeight > aspect) {
        fitted.height = availableHeight;
        fitted.width = static_cast<int>(std::floor(availableHeight * aspect + 0.5));
        fitted.x = platform::kCentre;
        fitted.y = 0;
    } else {
        fitted.width = availableWidth;
        fitted.height = static_cast<int>(std::floor(availableWidth / aspect + 0.5));
        fitted.x = 0;
        fitted.y = platform::kCentre;
    }
    return fitted;
}

bool SizeKeepingAspect(int edge, platform::WindowRect& rect, const platform::WindowRect& previous, float aspect,
                       int frameWidth, int frameHeight)
{
    using namespace platform;
    const bool verticalEdge = edge >= kEdgeTop && edge <= kEdgeBottomRight;
    const bool verticalChanged = rect.top != previous.top || rect.bottom != previous.bottom;
    if (verticalEdge && verticalChanged) {
        const int clientHeight = rect.height() - frameHeight;
        const int width = static_cast<int>(static_cast<float>(clientHeight) * aspect) + frameWidth;
        if (edge == kEdgeTopLeft || edge == kEdgeBottomLeft)
            rect.left = rect.right - width;
        else
            rect.right = rect.left + width;
        return true;
    }
    const int clientWidth = rect.width() - frameWidth;
    const int height = static_cast<int>(static_cast<float>(clientWidth) / aspect) + frameHeight;
    if (edge == kEdgeTopLeft || edge == kEdgeTopRight)
        rect.top = rect.bottom - height;
    else if (edge != kEdgeTop && edge != kEdgeBottom)
        rect.bottom = rect.top + height;
    return false;
}

bool CGameWindow::Create(int x, int y, int width, int height, const std::string& className, const std::string& title,
                         uint32_t style, int showCommand, CWindow* parent)
{
    if (!CWindow::Create(x, y, width, height, className, title, style, showCommand, parent)) return false;
    int frameWidth = 0, frameHeight = 0;
    platform::FrameExtent(style | platform::ws::ClipChildren, frameWidth, frameHeight);
    const CFittedWindow fitted = FitToDesktop(width, height, m_desktopWidth, m_desktopHeight, frameWidth, frameHeight);
    if (fitted.width <= 0 || fitted.height <= 0) return true;
    return CWindow::Create(fitted.x, fitted.y, fitted.width, fitted.height, className, title, style, showCommand,
                           parent);
}

bool CGameWindow::OnMessage(platform::WindowMessage& message, int64_t& result)
{
    if (message.message != platform::wm::Sizing || !m_fixedAspect) return CWindow::OnMessage(message, result);
    int frameWidth = 0, frameHeight = 0;
    platform::FrameExtent(m_style, frameWidth, frameHeight);
    // The frame is measured one pixel larger each way, as the window system
    // the games were made for rounds it.
    frameWidth += 1;
    frameHeight += 1;
    // lParam carries the window size before this step; the edges the player
    // did not drag stay where they were.
    const int width = platform::PointParamX(message.lParam), height = platform::PointParamY(message.lParam);
    const int edge = static_cast<int>(message.wParam);
    platform::WindowRect previous = message.rect;
    if (edge == platform::kEdgeLeft || edge == platform::kEdgeTopLeft || edge == platform::kEdgeBottomLeft)
        previous.left = previous.right - width;
    else
        previous.right = previous.left + width;
    if (edge == platform::kEdgeTop || edge == platform::kEdgeTopLeft || edge == platform::kEdgeTopRight)
        previous.top = previous.bottom - height;
    else
        previous.bottom = previous.top + height;
    m_sizingByHeight = SizeKeepingAspect(edge, message.rect, previous, m_aspect, frameWidth, frameHeight);
    return true;
}

void CGameWindow::ToggleFullscreen()
{
    if (!m_handle) return;
    if (platform::IsWindowMinimized(m_handle)) platform::ShowWindow(m_handle, platform::ShowCommand::Restore);
    if (!m_fullscreen) {
        m_fullscreen = true;
        platform::PlaceWindow(m_handle, 0, 0, m_desktopWidth, m_desktopHeight,
                              platform::ws::Popup | platform::ws::ClipChildren, true);
    } else {
        m_fullscreen = false;
        platform::ShowWindow(m_handle, platform::ShowCommand::Hide);
        platform::PlaceWindow(m_handle, m_x, m_y, m_width, m_height, m_style, false);
    }
}

}  // namespace quorvel
