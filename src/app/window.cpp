// The base window: creation on the desktop, placement and message dispatch.
#include "app/window.h"

namespace quorvel {

CWindow::~CWindow() { CWindow::Destroy(); }

void CWindow::RefreshDesktopSize() { platform::DesktopSize(m_desktopWidth, m_desktopHeight); }

bool CWindow::Create(int x, int y, int width, int height, const std::string& className, const std::string& title,
                     uint32_t style, int showCommand, CWindow* parent)
{
    Destroy();
    style |= platform::ws::ClipChildren;
    m_className = className;
    m_showCommand = showCommand;
    m_style = style;
    m_parent = parent;
    RefreshDesktopSize();

    int windowWidth = m_desktopWidth, windowHeight = m_desktopHeight;
    if (width != 0 && height != 0) {
        platform::FrameExtent(style, m_frameWidth, m_frameHeight);
        windowWidth = width + m_frameWidth;
        windowHeight = height + m_frameHeight;
    } else {
        m_frameWidth = m_frameHeight = 0;
        width = m_desktopWidth;
        height = m_desktopHeight;
    }
    if (windowWidth > m_desktopWidth || windowHeight > m_desktopHeight) return true;
    if (x == platform::kCentre) x = (m_desktopWidth - windowWidth) / 2;
    if (y == platform::kCentre) y = (m_desktopHeight - windowHeight) / 2;

    platform::WindowParams params;
    params.x = x;
    params.y = y;
    params.clientWidth = width;
    params.clientHeight = height;
    params.style = style;
    params.title = title;
    platform::WindowHandle handle = 0;
    if (platform::CreateWindow(params, handle)) return true;
    m_handle = handle;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_aspect = static_cast<float>(width) / static_cast<float>(height);
    return false;
}

void CWindow::SetPosSize(int x, int y, int width, int height, uint32_t style)
{
    m_style = style;
    int frameWidth = 0, frameHeight = 0;
    platform::FrameExtent(style, frameWidth, frameHeight);
    if (x == platform::kCentre) x = (m_desktopWidth - (width + frameWidth)) / 2;
    if (y == platform::kCentre) y = (m_desktopHeight - (height + frameHeight)) / 2;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    if (m_handle) platform::PlaceWindow(m_handle, x, y, width, height, style, false);
}

void CWindow::Destroy()
{
    if (!m_handle) return;
    platform::DestroyWindow(m_handle);
    m_handle = 0;
}

void CWindow::AddMessageHandler(intptr_t key, MessageHandler handler) { m_handlers[key] = std::move(handler); }

void CWindow::RemoveMessageHandler(intptr_t key) { m_handlers.erase(key); }

bool CWindow::OnMessage(platform::WindowMessage&, int64_t&) { return true; }

int64_t CWindow::Dispatch(platform::WindowMessage& message)
{
    if (message.message == platform::wm::DisplayChange) RefreshDesktopSize();
    int64_t result = 0;
    if (!OnMessage(message, result)) return result;
    // A handler may remove itself or another while it runs, so walk by key.
    for (auto it = m_handlers.begin(); it != m_handlers.end();) {
        const intptr_t key = it->first;
        MessageHandler handler = it->second;
        if (!handler(*this, message, result)) return result;
        it = m_handlers.upper_bound(key);
    }
    return DefaultAction(message);
}

int64_t CWindow::DefaultAction(platform::WindowMessage& message)
{
    namespace wm = platform::wm;
    switch (message.message) {
        case wm::Close: {
            // Closing destroys the window, which its owner hears as wm::Destroy.
            platform::WindowMessage destroy;
            destroy.window = m_handle;
            destroy.message = wm::Destroy;
            Dispatch(destroy);
            break;
        }
        case wm::SysCommand:
            if (message.wParam == platform::kScMinimize) {
                platform::ShowWindow(m_handle, platform::ShowCommand::Minimize);
            } else if (message.wParam == platform::kScMaximize) {
                platform::WindowMessage size;
                size.window = m_handle;
                size.message = wm::Size;
                size.wParam = platform::kSizeMaximized;
                Dispatch(size);
            } else if (message.wParam == platform::kScClose) {
                platform::WindowMessage close;
                close.window = m_handle;
                close.message = wm::Close;
                Dispatch(close);
            }
            break;
        case wm::Sizing: {
            // The rectangle as the handlers left it is what the window becomes.
            const int width = message.rect.width() - m_frameWidth, height = message.rect.height() - m_frameHeight;
            int currentWidth = 0, currentHeight = 0;
            platform::WindowClientSize(m_handle, currentWidth, currentHeight);
            if (width > 0 && height > 0 && (width != currentWidth || height != currentHeight))
                platform::PlaceWindow(m_handle, message.rect.left, message.rect.top, width, height, m_style, false);
            break;
        }
        default: break;
    }
    return 0;
}

}  // namespace quorvel
