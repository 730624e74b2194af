// CSoftwareRenderer: draws every layer with our own pixel kernels into a
// frame of the window's client size, which the platform presents.
#pragma once

#include <memory>
#include <string>

#include "layer/graphics_renderer.h"
#include "gfx/surface.h"

namespace quorvel {

class CSoftwareRenderer : public CSurface, public IGraphicsRenderer {
public:
    CSoftwareRenderer() { m_format = PIXEL_32; }

    // Takes the client size of window; a minimised window is restored first.
    bool init(platform::WindowHandle window) override;
    // A frame of this size without a window (tools and tests). True on failure.
    bool initSize(int32_t width, int32_t height) override;
    void beginFrame() override {}
    void present() override;
    void clearFrame() override { clear(); }
    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    std::shared_ptr<ISurface> getRenderTarget() const override { return m_target; }
    void setRenderTarget(std::shared_ptr<ISurface> target) override { m_target = std::move(target); }
    void capture(ISurface& surface) override;
    int32_t getDrawMode() const override { return m_drawMode; }
    void setDrawMode(int32_t mode) override { m_drawMode = mode; }
    const std::string& getShaderSource() const override { return m_shaderSource; }
    bool setShader(const std::string&) override { return true; }
    std::shared_ptr<ILayer> createLayer() override;
    std::shared_ptr<ISurface> createSurface() override;
    bool blitAt(ISurface& source, const CRect& sourceRect, int32_t x, int32_t y, int32_t mode,
                int32_t alpha) override;

    // The surface layers draw into now: the render target, else the frame.
    ISurface& currentTarget() { return m_target ? *m_target : static_cast<ISurface&>(*this); }

private:
    platform::WindowHandle m_window{};
    bool m_hasWindow = false;
    std::shared_ptr<ISurface> m_target;
    int32_t m_drawMode = 0;
    std::string m_shaderSource;
};

}  // namespace quorvel
