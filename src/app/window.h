// CWindow: the base of the engine's windows, with the message dispatch that
// runs OnMessage and then the registered handlers in key order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/platform.h"

namespace quorvel {

class CWindow {
public:
    // A handler answers true to let the message go on to the next handler and
    // the default action, false to end its processing with result.
    using MessageHandler = std::function<bool(CWindow& window, platform::WindowMessage& message, int64_t& result)>;

    CWindow() = default;
    virtual ~CWindow();
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    // Makes the window with a client area of width × height (0 × 0: the
    // desktop's size) at x, y (platform::kCentre centres it). True on failure,
    // among others when the window would not fit the desktop.
    virtual bool Create(int x, int y, int width, int height, const std::string& className, const std::string& title,
                        uint32_t style, int showCommand, CWindow* parent);
    // Sets the style and moves the window so that its client area has that size.
    virtual void SetPosSize(int x, int y, int width, int height, uint32_t style);
    virtual void Destroy();

    virtual int GetX() const { return m_x; }
    virtual int GetY() const { return m_y; }
    virtual int GetWidth() const { return m_width; }
    virtual int GetHeight() const { return m_height; }
    virtual float GetAspect() const { return m_aspect; }
    virtual const std::string& GetClassName() const { return m_className; }
    virtual uint32_t GetStyle() const { return m_style; }
    virtual int GetShowCommand() const { return m_showCommand; }
    virtual CWindow* GetParent() const { return m_parent; }
    virtual int GetDesktopWidth() const { return m_desktopWidth; }
    virtual int GetDesktopHeight() const { return m_desktopHeight; }
    virtual platform::WindowHandle GetHandle() const { return m_handle; }

    // Handlers are kept under a key of the registering object's choosing; a
    // second registration under the same key replaces the first.
    virtual void AddMessageHandler(intptr_t key, MessageHandler handler);
    virtual void RemoveMessageHandler(intptr_t key);
    // Answers true to let the message go on. The base lets everything go on.
    virtual bool OnMessage(platform::WindowMessage& message, int64_t& result);

    // The common window procedure: OnMessage, the handlers in ascending key
    // order, then the default action. Answers the message's result.
    int64_t Dispatch(platform::WindowMessage& message);

protected:
    // What the window system does with a message nobody took.
    virtual int64_t DefaultAction(platform::WindowMessage& message);
    void RefreshDesktopSize();

    int m_x = 0, m_y = 0;
    int m_width = 0, m_height = 0;
    float m_aspect = 0.0f;
    std::string m_className;
    uint32_t m_style = 0;
    int m_showCommand = 0;
    CWindow* m_parent = nullptr;
    int m_desktopWidth = 0, m_desktopHeight = 0;
    int m_frameWidth = 0, m_frameHeight = 0;
    platform::WindowHandle m_handle = 0;
    std::map<intptr_t, MessageHandler> m_handlers;
};

}  // namespace quorvel
