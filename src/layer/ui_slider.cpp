// CUISlider: setting up the track and the knob, and dragging the knob.
#include "layer/ui_slider.h"

#include <climits>
#include <cmath>

#include "gfx/surface.h"
#include "image/image_loaders.h"
#include "layer/graphics_renderer.h"
#include "layer/layer_event.h"

namespace quorvel {

namespace {

template <typename T>
const T* Find(const CUISlider::ParameterMap& parameters, const char* key)
{
    // The pointer form of any_cast yields nullptr when the stored type differs from T, so a key of
    // another type counts as missing.
    auto it = parameters.find(key);
    return it == parameters.end() ? nullptr : std::any_cast<T>(&it->second);
}

// A position may come as any number type.
bool FindNumber(const CUISlider::ParameterMap& parameters, const char* key, float& out)
{
    // Tries float, then double, then int32_t. out is written only when one of them matches.
    if (const float* f = Find<float>(parameters, key)) out = *f;
    else if (const double* d = Find<double>(parameters, key)) out = static_cast<float>(*d);
    else if (const int32_t* i = Find<int32_t>(parameters, key)) out = static_cast<float>(*i);
    else return false;
    return true;
}

int32_t Clamp32(double value)
{
    // Anything not above INT32_MIN maps to INT32_MIN, NaN included because every comparison with
    // NaN is false.
    if (!(value > INT32_MIN)) return INT32_MIN;  // NaN as well
    if (value >= INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

}  // namespace

// createLayer may give null layers. setup checks for them before use.
CUISlider::CUISlider(IGraphicsRenderer& renderer, CImageLoaders& loader)
    : m_renderer(&renderer),
      m_loader(&loader),
      m_background(renderer.createLayer()),
      m_controller(renderer.createLayer())
{
}

std::shared_ptr<IDisplayObject> CUISlider::clone(bool withProperties) const
{
    auto copy = std::make_shared<CUISlider>(*m_renderer, *m_loader);
    if (withProperties) copy->copyPropertiesFrom(*this);
    copy->m_scene = m_scene;
    copy->m_orientation = m_orientation;
    // The copy gets clones of both layers rather than sharing them, so moving one slider's knob
    // leaves the other's alone. Drag state is not copied.
    copy->m_background = std::dynamic_pointer_cast<ILayer>(m_background->clone(true));
    copy->m_controller = std::dynamic_pointer_cast<ILayer>(m_controller->clone(true));
    copy->m_track = m_track;
    copy->m_minimum = m_minimum;
    copy->m_range = m_range;
    copy->m_onslide = m_onslide;
    return copy;
}

void CUISlider::setScene(CScene* scene)
{
    CDisplayObject::setScene(scene);
    if (m_background) m_background->setScene(scene);
    if (m_controller) m_controller->setScene(scene);
}

bool CUISlider::setup(const ParameterMap& parameters)
{
    if (!m_background || !m_controller) return true;
    // Both width and height being present still gives horizontal, because width is tested first.
    if (parameters.count("width")) m_orientation = kHorizontal;
    else if (parameters.count("height")) m_orientation = kVertical;
    else return true;

    float x = 0, y = 0;
    const std::string* backgroundPath = Find<std::string>(parameters, "background_path");
    const std::string* controllerPath = Find<std::string>(parameters, "controller_path");
    const int32_t* minimum = Find<int32_t>(parameters, "var_min");
    const int32_t* maximum = Find<int32_t>(parameters, "var_max");
    const int32_t* now = Find<int32_t>(parameters, "var_now");
    const SlideHandler* onslide = Find<SlideHandler>(parameters, "onslide");
    if (!FindNumber(parameters, "x", x) || !FindNumber(parameters, "y", y) || !backgroundPath || !controllerPath ||
        !minimum || !maximum || !now || !onslide)
        return true;
    m_minimum = *minimum;
    // The range is computed in 64 bits: var_min INT32_MIN and var_max INT32_MAX give 4294967295
    // with no overflow.
    m_range = int64_t{*maximum} - *minimum;
    m_onslide = *onslide;

    // The images are the slider's own, decoded outside the image cache.
    std::shared_ptr<ISurface> track = m_renderer->createSurface();
    // loadFile reports failure as true, like setup.
    if (!track || m_loader->loadFile(*track, *backgroundPath)) return true;
    std::shared_ptr<ISurface> knob = m_renderer->createSurface();
    if (!knob || m_loader->loadFile(*knob, *controllerPath)) return true;
    m_background->setX(x);
    m_background->setY(y);
    m_background->setSurface(track);
    m_controller->setSurface(knob);

    // Where the start value puts the knob (not clamped: a value outside the
    // range puts it beyond the track's ends).
    const bool horizontal = m_orientation == kHorizontal;
    // The knob's travel is the track's length minus the knob's own: a 200-pixel track with a
    // 20-pixel knob gives 180.
    m_track = horizontal ? m_background->getWidth() - m_controller->getWidth()
                         : m_background->getHeight() - m_controller->getHeight();
    float along = 0;
    if (!degenerate())
        along = static_cast<float>(int64_t{*now} - m_minimum) * m_track / static_cast<float>(m_range);
    // Across the axis the knob sits level with the track's top or left edge.
    m_controller->setX(horizontal ? x + along : x);
    m_controller->setY(horizontal ? y : y + along);
    m_dragging = false;
    return false;
}

int32_t CUISlider::valueAt(float knob) const
{
    // A slider that cannot slide always reports its minimum.
    if (degenerate()) return m_minimum;
    const float start = m_orientation == kHorizontal ? m_background->getX() : m_background->getY();
    const float offset = knob - start;
    // The ends give the ends of the range exactly, whatever the rounding of
    // the product in between.
    if (offset <= 0) return m_minimum;
    if (offset >= m_track) return Clamp32(static_cast<double>(m_minimum) + static_cast<double>(m_range));
    // With a travel of 180 and a range of 100, an offset of 90 gives 50. trunc moves toward zero,
    // so with a range of -100 an offset of 45 adds -25.
    const float scaled = offset * static_cast<float>(m_range) / m_track;
    return Clamp32(static_cast<double>(m_minimum) + std::trunc(static_cast<double>(scaled)));
}

void CUISlider::onUpdate(const CMatrix2D& worldMatrix, float, int32_t)
{
    const CScene* scene = getScene();
    const CLayerEventContext* context = scene ? scene->eventContext() : nullptr;
    // Without a scene or event context the slider neither drags nor resets its drag.
    if (!context) return;
    const CPointerState& pointer = context->pointer();
    // Releasing the button ends any drag, so the next drag needs a new press on the track.
    if (!pointer.held) {
        m_dragging = false;
        return;
    }
    // The pointer's pixel centre in the slider's coordinates, with the knob
    // centred on it along the slider's axis.
    float localX, localY;
    // The inverse world matrix takes the client pixel into the slider's space, the same space in
    // which the track and knob layers are positioned.
    CMatrix2D::inverse(worldMatrix)
        .map(static_cast<float>(pointer.client.getX()) + 0.5f, static_cast<float>(pointer.client.getY()) + 0.5f,
             localX, localY);
    const bool horizontal = m_orientation == kHorizontal;
    const float p = horizontal ? localX - m_controller->getWidth() * 0.5f : localX;
    const float q = horizontal ? localY : localY - m_controller->getHeight() * 0.5f;

    if (!m_dragging) {
        // Only a press on the track starts a drag; the frame of the press
        // moves nothing.
        if (pointer.pressed && m_background->getX() <= p && p <= m_background->getRight() &&
            m_background->getY() <= q && q <= m_background->getBottom())
            m_dragging = true;
        return;
    }
    const float along = horizontal ? p : q;
    // Because the knob is placed from p or q, the press test below applies to the pointer shifted
    // by half the knob along the axis.
    if (along == m_last) return;  // movement across the axis changes nothing
    m_last = along;
    const float start = horizontal ? m_background->getX() : m_background->getY();
    float knob;
    // The knob is clamped to the track: it never goes before its start or past start + travel.
    if (degenerate()) knob = start;
    else if (along < start) knob = start;
    else if (along < start + m_track) knob = along;
    else knob = start + m_track;
    if (horizontal) m_controller->setX(knob);
    else m_controller->setY(knob);
    // valueAt works from the clamped knob, so dragging past either end reports the exact end
    // values.
    if (m_onslide) m_onslide(valueAt(knob));
}

void CUISlider::onDraw(const CMatrix2D& worldMatrix, float alpha, int32_t)
{
    // The slider's own matrix and alpha apply to both layers. The knob is drawn second, so it
    // covers the track.
    m_background->draw(worldMatrix, alpha);
    m_controller->draw(worldMatrix, alpha);
}

}  // namespace quorvel
