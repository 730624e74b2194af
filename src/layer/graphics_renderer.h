// IGraphicsRenderer: what the stage asks of a renderer. The frame is the
// window's client area; layers are drawn into the render target (the frame
// when none is set).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/rect.h"
#include "platform/platform.h"

namespace quorvel {

class ILayer;
class ISurface;

class IGraphicsRenderer {
public:
    virtual ~IGraphicsRenderer() = default;
    // Binds to the window's client area. True on failure.
    virtual bool init(platform::WindowHandle window) = 0;
    // A frame of this size without a window (tools, tests). True on failure.
    virtual bool initSize(int32_t width, int32_t height) = 0;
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
    // How the next layer lands on the target: blended, or replacing it
    // (kDrawReplace, which the layer turns back to kDrawBlend once drawn).
    enum DrawMode : int32_t { kDrawBlend = 0, kDrawReplace = 1 };
    virtual int32_t getDrawMode() const = 0;
    virtual void setDrawMode(int32_t mode) = 0;
    virtual const std::string& getShaderSource() const = 0;
    // True on failure.
    virtual bool setShader(const std::string& source) = 0;
    virtual std::shared_ptr<ILayer> createLayer() = 0;
    // Blends the part sourceRect of source into the render target with its
    // top left at (x, y), clipped to the target, without resampling (pictures
    // that are only moved, such as text). alpha 0..255; mode is a blend mode
    // of the layers. True when this renderer cannot: the caller draws through
    // a layer instead.
    virtual bool blitAt(ISurface& source, const CRect& sourceRect, int32_t x, int32_t y, int32_t mode,
                        int32_t alpha) = 0;
    virtual std::shared_ptr<ISurface> createSurface() = 0;
};

}  // namespace quorvel
