// IGraphicsRenderer: what the stage asks of a renderer. The frame is the
// window's client area; layers are drawn into the render target (the frame
// when none is set).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace quorvel {

class ILayer;
class ISurface;

class IGraphicsRenderer {
public:
    virtual ~IGraphicsRenderer() = default;
    // Binds to the window's client area. True on failure.
    virtual bool init(platform::WindowHandle window) = 0;
    virtual void beginFrame() = 0;
    virtual void present() = 0;
    virtual void clearFrame() = 0;
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    // nullptr: the frame itself.
    virtual std::shared_ptr<ISurface> getRenderTarget() const = 0;
    virtual void setRenderTarget(std::shared_ptr<ISurface> target) = 0;
    // surface becomes a copy of the frame (format 1).
    virtual void capture(ISurface& surface) = 0;
    // 1: the next layer drawn replaces the target instead of blending.
    virtual int32_t getDrawMode() const = 0;
    virtual void setDrawMode(int32_t mode) = 0;
    virtual const std::string& getShaderSource() const = 0;
    // True on failure.
    virtual bool setShader(const std::string& source) = 0;
    virtual std::shared_ptr<ILayer> createLayer() = 0;
    virtual std::shared_ptr<ISurface> createSurface() = 0;
};

}  // namespace quorvel
