// Test doubles for the layer tree: an image layer that logs its draws and a
// renderer that logs render-target and draw-mode changes, both writing into
// one shared log so that tests can check the order of events.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "layer/graphics_renderer.h"
#include "gfx/surface.h"
#include "layer/display_object.h"
#include "layer/layer.h"

namespace quorvel::test {

using Log = std::vector<std::string>;

// FakeRenderer is only declared here so that FakeImageLayer can hold a pointer to it.
// FakeImageLayer::onDraw is defined after the renderer's body because it reads the renderer's
// target and drawMode.
class FakeRenderer;

// Creates a surface with flags 0, so it is not a render target, and fills every pixel with one
// value. By default it is 32-bit with alpha and filled with 0. The result of create is not
// checked, so a failed create still returns the object.
inline std::shared_ptr<CSurface> MakeSurface(int32_t w, int32_t h, int32_t format = ISurface::PIXEL_32_ALPHA,
                                             uint32_t fill = 0)
{
    auto s = std::make_shared<CSurface>();
    s->create(w, h, format, 0);
    s->fill(fill);
    return s;
}

// A null surface stands for the frame, meaning no render target is set; otherwise the text is
// "WxH", e.g. "19x11". This is the word after "into" and after "target" in the log lines.
inline std::string Describe(const std::shared_ptr<ISurface>& s)
{
    if (!s) return "frame";
    return std::to_string(s->getWidth()) + "x" + std::to_string(s->getHeight());
}

// "%g" drops trailing zeros, so 1.0 prints as "1", 0.5 as "0.5" and 105.0 as "105". That is why
// expected logs use plain numbers.
inline std::string Fixed(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// Its fields are public so that tests can set the surface directly. Draws and updates go into the
// shared log, and draws name the renderer's current target.
class FakeImageLayer : public CDisplayObject, public ILayer {
public:
    FakeImageLayer(std::string name, std::shared_ptr<Log> log, FakeRenderer* renderer = nullptr)
        : name(std::move(name)), log(std::move(log)), renderer(renderer)
    {
    }

    // Without properties the copy shares only the name, log and renderer, so it has no surface, no
    // mask and every event switch on. With properties it also takes the base display properties,
    // the same surface and mask pointers, the drag flag and every event switch. Front and back
    // copies therefore show the same surface object.
    std::shared_ptr<IDisplayObject> clone(bool withProperties) const override
    {
        auto copy = std::make_shared<FakeImageLayer>(name, log, renderer);
        if (withProperties) {
            copy->copyPropertiesFrom(*this);
            copy->surface = surface;
            copy->mask = mask;
            copy->draggable = draggable;
            for (int i = 0; i < kEventKinds; ++i) copy->enabled[i] = enabled[i];
        }
        return copy;
    }
    // A non-zero clip width wins. Otherwise the width is the surface's, or 0 when there is no
    // surface; getHeight follows the same rule.
    float getWidth() const override
    {
        if (getClip().getWidth() != 0) return getClip().getWidth();
        return surface ? static_cast<float>(surface->getWidth()) : 0;
    }
    float getHeight() const override
    {
        if (getClip().getHeight() != 0) return getClip().getHeight();
        return surface ? static_cast<float>(surface->getHeight()) : 0;
    }
    // Ignores the matrix and opacity and logs only "update <name>", so tests can check the update
    // order.
    void onUpdate(const CMatrix2D&, float, int32_t) override { log->push_back("update " + name); }
    void onDraw(const CMatrix2D& m, float alpha, int32_t) override;

    std::shared_ptr<ISurface> getSurface() const override { return surface; }
    std::shared_ptr<ISurface> getMask() const override { return mask; }
    uint32_t getColorKey() const override { return 0; }
    std::pair<int32_t, int32_t> getMaskRange() const override { return {-1, 0}; }
    int32_t getClickableThreshold() const override { return 0; }
    bool isDraggable() const override { return draggable; }
    const CRectF& getDragArea() const override { return dragArea; }
    const CScriptBlock* getEventHandler(int) const override { return nullptr; }
    // kind must be below kEventKinds; it indexes the array directly.
    bool isEventEnabled(int kind) const override { return enabled[kind]; }
    // The mask is dropped because it was sized for the old surface, and the layer is marked dirty
    // in appearance.
    void setSurface(std::shared_ptr<ISurface> s) override
    {
        surface = std::move(s);
        mask.reset();
        addDirtyFlags(kDirtyAppearance);
    }
    // Returns true to refuse, leaving the layer unchanged. A non-null mask is refused when it is
    // not PIXEL_8, or when a surface exists and the sizes differ; e.g. an 8x6 mask on a 4x4
    // surface is refused. A null mask clears the mask and returns false.
    bool setMask(std::shared_ptr<ISurface> m) override
    {
        if (m && (m->getFormat() != ISurface::PIXEL_8 ||
                  (surface && (m->getWidth() != surface->getWidth() || m->getHeight() != surface->getHeight()))))
            return true;
        mask = std::move(m);
        addDirtyFlags(kDirtyAppearance);
        return false;
    }
    void setColorKey(uint32_t) override {}
    void setMaskRange(std::pair<int32_t, int32_t>) override {}
    void setClickableThreshold(int32_t) override {}
    void setDraggable(bool value) override { draggable = value; }
    void setDragArea(const CRectF& area) override { dragArea = area; }
    void setEventHandler(int, const CScriptBlock*) override {}
    void setEventEnabled(int kind, bool value) override { enabled[kind] = value; }
    void updateDrag() override {}

    std::string name;
    std::shared_ptr<Log> log;
    FakeRenderer* renderer;
    std::shared_ptr<ISurface> surface;
    std::shared_ptr<ISurface> mask;
    bool draggable = false;
    CRectF dragArea;
    // Every event switch listed here starts enabled.
    bool enabled[kEventKinds] = {true, true, true, true, true, true};
};

// A surface whose create fills the pixels with a pattern, so that a test sees
// bytes nobody wrote; it can refuse render targets.
class PatternSurface : public CSurface {
public:
    // When refuseRenderTarget is set, this surface behaves like a device that cannot render into
    // surfaces.
    explicit PatternSurface(bool refuseRenderTarget) : m_refuse(refuseRenderTarget) {}
    // Returns true on failure, as CSurface::create does. A render-target request is refused before
    // anything is allocated; other requests are created as usual and then filled with the pattern.
    bool create(int32_t w, int32_t h, int32_t format, uint32_t flags) override
    {
        if (m_refuse && (flags & kRenderTarget)) return true;
        if (CSurface::create(w, h, format, flags)) return true;
        fill(0xABABABAB);
        return false;
    }

private:
    bool m_refuse;
};

// Reports a fixed 640x480 size. It logs only changes of target and draw mode, counts the layers
// and surfaces it creates, and keeps every created surface so tests can inspect their flags, sizes
// and pixels.
class FakeRenderer : public IGraphicsRenderer {
public:
    explicit FakeRenderer(std::shared_ptr<Log> log) : log(std::move(log)) {}

    bool init(platform::WindowHandle) override { return false; }
    bool initSize(int32_t, int32_t) override { return false; }
    void beginFrame() override {}
    void present() override {}
    void clearFrame() override {}
    int32_t getWidth() const override { return 640; }
    int32_t getHeight() const override { return 480; }
    std::shared_ptr<ISurface> getRenderTarget() const override { return target; }
    // Logs before storing, so a null target shows as "target frame".
    void setRenderTarget(std::shared_ptr<ISurface> t) override
    {
        log->push_back("target " + Describe(t));
        target = std::move(t);
    }
    void capture(ISurface&) override {}
    int32_t getDrawMode() const override { return drawMode; }
    // Logs every call, even one that sets the mode it already has.
    void setDrawMode(int32_t mode) override
    {
        log->push_back("mode " + std::to_string(mode));
        drawMode = mode;
    }
    const std::string& getShaderSource() const override { return shader; }
    bool setShader(const std::string&) override { return true; }
    bool blitAt(ISurface&, const CRect&, int32_t, int32_t, int32_t, int32_t) override { return true; }
    // Names follow the count, so the first offscreen layer is offscreen1 and the second
    // offscreen2. It is handed this renderer so that its draws name the target.
    std::shared_ptr<ILayer> createLayer() override
    {
        ++layersCreated;
        return std::make_shared<FakeImageLayer>("offscreen" + std::to_string(layersCreated), log, this);
    }
    // Each surface takes the refuseRenderTargets value in force at the moment it is created, and
    // is kept in surfaces in creation order.
    std::shared_ptr<ISurface> createSurface() override
    {
        ++surfacesCreated;
        auto s = std::make_shared<PatternSurface>(refuseRenderTargets);
        surfaces.push_back(s);
        return s;
    }

    std::shared_ptr<Log> log;
    std::shared_ptr<ISurface> target;
    // onDraw and tests write this field directly, bypassing setDrawMode, so those changes are
    // never logged.
    int32_t drawMode = 0;
    std::string shader;
    int layersCreated = 0;
    int surfacesCreated = 0;
    bool refuseRenderTargets = false;
    std::vector<std::shared_ptr<PatternSurface>> surfaces;
};

// "draw <name> at <tx>,<ty> scale <a> alpha <alpha> into <target>"; a draw
// resets draw mode 1 as the software renderer does after replacing a target.
inline void FakeImageLayer::onDraw(const CMatrix2D& m, float alpha, int32_t)
{
    // Without a renderer every draw is logged as going into the frame.
    std::string target = renderer ? Describe(renderer->getRenderTarget()) : "frame";
    log->push_back("draw " + name + " at " + Fixed(m.tx()) + "," + Fixed(m.ty()) + " scale " + Fixed(m.a()) +
                   " alpha " + Fixed(alpha) + " into " + target);
    // This is a direct write, so the reset does not produce a "mode" line in the log.
    if (renderer && renderer->drawMode == 1) renderer->drawMode = 0;
}

}  // namespace quorvel::test
