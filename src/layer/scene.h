// CScene: what the display objects of one stage share. Each stage owns one,
// so two engines in one process share nothing:
// - a count of the changes that can alter the picture: every property,
//   image, tree or page change raises it, and a frame composed at the same
//   count as the last one would be the same picture, so it is neither
//   composed nor presented;
// - the running tweens;
// - the renderer that draws the scene;
// - the pointer state of the layer update pass that is running (nullptr
//   outside one);
// - how layer paths are read: in a UTF-8 game no byte of a multibyte
//   character can be a dot.
// A display object learns its scene when it joins the tree (or a message
// layer or an extra object of the stage); one outside any scene notes its
// changes nowhere, which is right: nothing draws it.
#pragma once

#include <cstdint>

#include "layer/tween_registry.h"

namespace quorvel {

class CLayerEventContext;
class IGraphicsRenderer;

class CScene {
public:
    explicit CScene(IGraphicsRenderer* renderer = nullptr) : m_renderer(renderer) {}
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    void noteChange() { ++m_changes; }
    uint64_t changeCount() const { return m_changes; }

    CTweenRegistry& tweens() { return m_tweens; }
    IGraphicsRenderer* renderer() const { return m_renderer; }

    CLayerEventContext* eventContext() const { return m_eventContext; }
    void setEventContext(CLayerEventContext* context) { m_eventContext = context; }

    bool utf8Paths() const { return m_utf8Paths; }
    void setUtf8Paths(bool utf8) { m_utf8Paths = utf8; }

private:
    uint64_t m_changes = 0;
    CTweenRegistry m_tweens;
    IGraphicsRenderer* m_renderer;
    CLayerEventContext* m_eventContext = nullptr;
    bool m_utf8Paths = false;
};

}  // namespace quorvel
