// Pointer events on image layers: the pixel-exact hit test, the per-frame
// dispatch of the six handler kinds (click, rollover, rollout, dragin, drag,
// dragout), and dragging inside a drag area. The stage runs the dispatch from
// its update pass, which visits upper layers first; what a fired handler does
// is the engine's business, reached through the context's sink.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "layer/display_object.h"
#include "layer/layer.h"
#include "base/matrix_2d.h"
#include "base/rect.h"
#include "layer/scene.h"
#include "script/script_block.h"

namespace quorvel {

// The handler kinds, in the index order of setEventHandler and isEventEnabled.
enum LayerEventKind : int {
    kEventClick = 0,
    kEventRollover = 1,
    kEventRollout = 2,
    kEventDragIn = 3,
    kEventDrag = 4,
    kEventDragOut = 5,
};

// The kind named by a type word of lyevent or the tail of a seton/delon tag
// name ("click" ... "dragout"); -1 for any other word.
int LayerEventKindByName(std::string_view word);

// Whether a handler of this kind, stored as tag, lets the click or the
// rollover reach the layers below. Only click and rollover handlers can stop
// it, and only without a "penetration" flag.
bool IsPenetrating(int kind, const CScriptBlock& tag);

// The pointer as one frame sees it.
struct CPointerState {
    // Game coordinates; (-1, -1) while the pointer is not over the game.
    CPointF game{-1.0f, -1.0f};
    // Window client coordinates, the space the window fit maps the game
    // into; (-1, -1) likewise.
    CPoint client{-1, -1};
    bool click = false;    // button 1 was released this frame
    bool pressed = false;  // button 1 went down this frame
    bool held = false;     // button 1 is down
};

// What an image layer keeps between frames for its pointer events. The page
// copies of one layer share it, so that a change made on the back page and
// committed later does not forget that the pointer was over the layer.
struct CLayerEventState {
    bool hover = false;
    // The next dispatch takes the hit test as the hover state without firing
    // anything (the layer appeared, or got its first handler).
    bool resync = false;
    // (-1, -1): no drag in progress.
    CPointF dragPointer{-1.0f, -1.0f};
    CPointF dragLayer{-1.0f, -1.0f};

    bool dragging() const { return dragPointer.getX() != -1.0f || dragPointer.getY() != -1.0f; }
};

// The pointer and the receiver of fired handlers for the layer update pass
// (and for lydrag, which starts a drag outside it).
class CLayerEventContext {
public:
    // group: 0 click, 1 rollover, otherwise the kind; the tag is a copy.
    using Sink = std::function<void(const CScriptBlock& tag, int group, bool penetrate)>;

    // Makes a context the scene's current one for its lifetime; scopes nest.
    class CScope {
    public:
        CScope(CScene& scene, CLayerEventContext& context) : m_scene(scene), m_previous(scene.eventContext())
        {
            scene.setEventContext(&context);
        }
        ~CScope() { m_scene.setEventContext(m_previous); }
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

    private:
        CScene& m_scene;
        CLayerEventContext* m_previous;
    };

    void setSink(Sink sink) { m_sink = std::move(sink); }
    void setPointer(const CPointerState& pointer) { m_pointer = pointer; }
    const CPointerState& pointer() const { return m_pointer; }
    // The matrix from game coordinates to the space the world matrices map
    // into (the window fit).
    void setGameMatrix(const CMatrix2D& matrix) { m_gameMatrix = matrix; }
    // The pointer's pixel centre, game point plus half a pixel, in the space
    // of the world matrices: what the hit test maps back into a layer.
    CPointF hitPoint() const;
    // Reports a fired handler of the kind to the sink.
    void fire(int kind, const CScriptBlock& tag) const;

private:
    Sink m_sink;
    CPointerState m_pointer;
    CMatrix2D m_gameMatrix;
};

// Whether point (in world-matrix space) lies on a pixel of the layer that
// counts: inside its clipped size and its image, and, with a clickable
// threshold, on a pixel whose top byte (alpha, or the filler of an image
// without alpha) reaches the threshold.
bool HitTest(const ILayer& layer, const CMatrix2D& inverseWorld, const CPointF& point);

// One frame of an image layer's pointer events. object and layer are the same
// image layer; the object's world matrix is recomputed at once when a drag
// moves it, so inverseWorld must be the one the layer keeps up to date.
void DispatchLayerEvents(CDisplayObject& object, ILayer& layer, CLayerEventState& state,
                         const CMatrix2D& inverseWorld, const CLayerEventContext& context);

// Starts a drag of the layer from the current pointer: its dragin handler
// runs and the pointer and the layer's position are remembered.
void StartLayerDrag(ILayer& layer, CLayerEventState& state, const CLayerEventContext& context);

// Plain callbacks for the click, rollover and rollout of an image layer that
// the engine itself owns (the boxes of text links). They fire under the same
// conditions as handlers of kinds 0 to 2, but they are no script tags: they
// go to no sink and take no part in click consumption, so they run whatever
// other handlers did in the same frame.
class CLayerCallbacks {
public:
    using Callback = std::function<void()>;

    // Sets all three. A layer that had none has not been following the
    // pointer, so its next dispatch takes the pointer as it finds it
    // without firing (as for a first rollout handler).
    void set(Callback click, Callback rollover, Callback rollout);
    void clear();
    bool empty() const { return !m_click && !m_rollover && !m_rollout; }

    // One frame of the layer's pointer events; inverseWorld maps the world
    // space of the context's hit point into the layer.
    void dispatch(const ILayer& layer, const CMatrix2D& inverseWorld, const CLayerEventContext& context);

private:
    Callback m_click, m_rollover, m_rollout;
    CLayerEventState m_state;
};

}  // namespace quorvel
