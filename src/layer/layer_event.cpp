// Layer pointer events: hit test, dispatch and dragging.
#include "layer/layer_event.h"

#include <algorithm>
#include <cmath>

#include "gfx/surface.h"

namespace quorvel {

int LayerEventKindByName(std::string_view word)
{
    static constexpr std::string_view kNames[] = {"click", "rollover", "rollout", "dragin", "drag", "dragout"};
    for (int kind = 0; kind < ILayer::kEventKinds; ++kind)
        if (word == kNames[kind]) return kind;
    return -1;
}

bool IsPenetrating(int kind, const CScriptBlock& tag)
{
    if (kind != kEventClick && kind != kEventRollover) return true;
    return tag.Has("penetration") && tag.Get("penetration") != "0";
}

CPointF CLayerEventContext::hitPoint() const
{
    float x, y;
    m_gameMatrix.map(m_pointer.game.getX() + 0.5f, m_pointer.game.getY() + 0.5f, x, y);
    return CPointF(x, y);
}

void CLayerEventContext::fire(int kind, const CScriptBlock& tag) const
{
    if (!m_sink) return;
    // The stored handler may be replaced by what the sink runs.
    const CScriptBlock copy = tag;
    const bool penetrate = IsPenetrating(kind, copy);
    m_sink(copy, kind, penetrate);
}

bool HitTest(const ILayer& layer, const CMatrix2D& inverseWorld, const CPointF& point)
{
    float lx, ly;
    inverseWorld.map(point.getX(), point.getY(), lx, ly);
    // Written so that NaN (a collapsed matrix) is never over.
    if (!(lx >= 0 && ly >= 0 && lx < layer.getWidth() && ly < layer.getHeight())) return false;
    const std::shared_ptr<ISurface> image = layer.getSurface();
    if (!image) return false;
    const CRectF& clip = layer.getClip();
    const double px = std::trunc(static_cast<double>(clip.getLeft()) + lx);
    const double py = std::trunc(static_cast<double>(clip.getTop()) + ly);
    if (!(px >= 0 && py >= 0 && px < image->getWidth() && py < image->getHeight())) return false;
    const int32_t threshold = layer.getClickableThreshold();
    if (threshold == 0) return true;

    // An image without alpha is solid everywhere: its filler byte is 0xFF
    // when decoded but 0 in a colour layer made by lyc, and neither should
    // decide.
    if (image->getFormat() == ISurface::PIXEL_32) return threshold <= 255;
    const int32_t x = static_cast<int32_t>(px), y = static_cast<int32_t>(py);
    image->lock();
    const uint8_t* row = image->getRow(y);
    int32_t top = -1;  // an image whose pixels cannot be read is never hit
    if (row) top = image->getFormat() == ISurface::PIXEL_8 ? row[x] : row[static_cast<ptrdiff_t>(x) * 4 + 3];
    image->unlock();
    return top >= 0 && top >= threshold;
}

namespace {

// The handler of a kind when it is set and switched on.
const CScriptBlock* Active(const ILayer& layer, int kind)
{
    return layer.isEventEnabled(kind) ? layer.getEventHandler(kind) : nullptr;
}

}  // namespace

void StartLayerDrag(ILayer& layer, CLayerEventState& state, const CLayerEventContext& context)
{
    if (const CScriptBlock* handler = Active(layer, kEventDragIn)) context.fire(kEventDragIn, *handler);
    state.dragPointer = context.pointer().game;
    state.dragLayer = CPointF(layer.getX(), layer.getY());
}

void DispatchLayerEvents(CDisplayObject& object, ILayer& layer, CLayerEventState& state,
                         const CMatrix2D& inverseWorld, const CLayerEventContext& context)
{
    const CPointerState& pointer = context.pointer();
    const bool draggable = layer.isDraggable();
    const CScriptBlock* click = Active(layer, kEventClick);
    const CScriptBlock* rollover = Active(layer, kEventRollover);
    const CScriptBlock* rollout = Active(layer, kEventRollout);
    if (!draggable && !click && !rollover && !rollout) return;

    const bool over = HitTest(layer, inverseWorld, context.hitPoint());
    if (state.resync) {
        state.resync = false;
        state.hover = over;
    }
    // Handlers only move the script position; the layer stays as it is
    // while this runs, so the pointers above remain valid.
    if (click && over && !draggable && pointer.click) context.fire(kEventClick, *click);
    if (rollover && over && !state.hover) context.fire(kEventRollover, *rollover);
    if (rollout && !over && state.hover) context.fire(kEventRollout, *rollout);

    if (draggable) {
        if (state.dragging()) {
            float x = pointer.game.getX() - state.dragPointer.getX() + state.dragLayer.getX();
            float y = pointer.game.getY() - state.dragPointer.getY() + state.dragLayer.getY();
            const CRectF& area = layer.getDragArea();
            if (area.getLeft() != 0 || area.getTop() != 0 || area.getRight() != 0 || area.getBottom() != 0) {
                // std::max/min in this order so that an inverted area ends on its left/top edge.
                x = std::max(std::min(x, area.getRight()), area.getLeft());
                y = std::max(std::min(y, area.getBottom()), area.getTop());
            }
            object.setX(x);
            object.setY(y);
            // Layers below and the drawing of this frame see the new place.
            object.updateWorldMatrix();
            if (!pointer.held) {
                if (const CScriptBlock* handler = Active(layer, kEventDragOut)) context.fire(kEventDragOut, *handler);
                state.dragPointer = state.dragLayer = CPointF(-1.0f, -1.0f);
            } else if (const CScriptBlock* handler = Active(layer, kEventDrag)) {
                context.fire(kEventDrag, *handler);
            }
        } else if (over && pointer.pressed) {
            StartLayerDrag(layer, state, context);
        }
    }
    state.hover = over;
}

void CLayerCallbacks::set(Callback click, Callback rollover, Callback rollout)
{
    if (empty()) m_state.resync = true;
    m_click = std::move(click);
    m_rollover = std::move(rollover);
    m_rollout = std::move(rollout);
}

void CLayerCallbacks::clear()
{
    m_click = nullptr;
    m_rollover = nullptr;
    m_rollout = nullptr;
}

void CLayerCallbacks::dispatch(const ILayer& layer, const CMatrix2D& inverseWorld, const CLayerEventContext& context)
{
    if (empty()) return;
    const bool over = HitTest(layer, inverseWorld, context.hitPoint());
    if (m_state.resync) {
        m_state.resync = false;
        m_state.hover = over;
    }
    const bool wasOver = m_state.hover;
    m_state.hover = over;
    // A callback may clear this object's callbacks (a click that makes its
    // link inert); each runs from a copy.
    auto run = [](const Callback& callback) {
        if (Callback copy = callback) copy();
    };
    if (over && context.pointer().click) run(m_click);
    if (over && !wasOver) run(m_rollover);
    if (!over && wasOver) run(m_rollout);
}

}  // namespace quorvel
