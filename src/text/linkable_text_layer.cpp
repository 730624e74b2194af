// Links in message text: characters with pointer boxes, the pulse that
// lights a link, and the update that turns a click into the link's action.
#include "text/linkable_text_layer.h"

#include <cmath>

#include "gfx/surface.h"
#include "layer/graphics_renderer.h"
#include "layer/tween.h"
#include "layer/tween_registry.h"

namespace quorvel {

namespace {

constexpr float kPulseOpacity = 0.5f;
constexpr int32_t kPulseTime = 500;
constexpr int32_t kAdditive = 1;

// A box side in pixels: the length rounded up, 0 when no box can have it.
int32_t BoxSide(double length)
{
    if (!(length > 0) || length > CSurface::kMaxSide) return 0;
    return static_cast<int32_t>(std::ceil(length));
}

}  // namespace

// ---- characters ----

void CLinkableTextLayer::CLinkableOneChar::onUpdate(const CMatrix2D& world, float alpha, int32_t flags)
{
    COneChar::onUpdate(world, alpha, flags);
    if (!box) return;
    box->update(world, alpha);
    const CLayerEventContext* context = m_scene ? m_scene->eventContext() : nullptr;
    if (context && m_boxObject)
        m_callbacks.dispatch(*box, CMatrix2D::inverse(m_boxObject->getWorldMatrix()), *context);
}

void CLinkableTextLayer::CLinkableOneChar::onDraw(const CMatrix2D& world, float alpha, int32_t flags)
{
    COneChar::onDraw(world, alpha, flags);
    if (box) box->draw(world, alpha);
}

void CLinkableTextLayer::CLinkableOneChar::setScene(CScene* scene)
{
    COneChar::setScene(scene);
    if (box) box->setScene(scene);
}

void CLinkableTextLayer::CLinkableOneChar::setBox(std::shared_ptr<ILayer> layer)
{
    box = std::move(layer);
    m_boxObject = dynamic_cast<CDisplayObject*>(box.get());
    if (box) box->setScene(m_scene);
}

void CLinkableTextLayer::CLinkableOneChar::enable()
{
    if (!box) return;
    m_callbacks.set([this] { onClick(); }, [this] { onRollOver(); }, [this] { onRollOut(); });
}

void CLinkableTextLayer::CLinkableOneChar::disable()
{
    stopPulse();
    clicked = false;
    over = false;
    if (!box) return;
    box->setAlpha(0);
    m_callbacks.clear();
}

void CLinkableTextLayer::CLinkableOneChar::stopPulse()
{
    // A pulse that already ended is found nowhere: identifiers are never reused.
    if (CTweenRegistry* tweens = registry(); tweens && pulseTween != kNoTween) tweens->stop(pulseTween);
}

void CLinkableTextLayer::CLinkableOneChar::startPulse()
{
    stopPulse();
    CTweenRegistry* tweens = registry();
    if (!box || !tweens) return;
    // The tween holds the box, not the character: a character that goes
    // first leaves nothing dangling.
    auto tween = std::make_unique<TTween<float>>([target = box](float value) { target->setAlpha(value); }, 0.0,
                                                 kPulseOpacity, kPulseTime, 0);
    tween->setYoyo(-1);
    pulseTween = tweens->add(std::move(tween));
}

void CLinkableTextLayer::CLinkableOneChar::endPulse()
{
    CTweenRegistry* tweens = registry();
    if (!tweens || pulseTween == kNoTween) return;
    // Rising, it turns once more and comes back to 0; falling, it ends at 0.
    if (auto* pulse = dynamic_cast<TTween<float>*>(tweens->find(pulseTween)))
        pulse->setYoyo(pulse->isReversed() ? 0 : 1);
}

// ---- links ----

void CLinkableTextLayer::COneLink::update()
{
    bool anyClicked = false, anyOver = false;
    std::vector<std::shared_ptr<CLinkableOneChar>> live;
    live.reserve(chars.size());
    for (const auto& weak : chars) {
        std::shared_ptr<CLinkableOneChar> c = weak.lock();
        if (!c) continue;
        anyClicked |= c->clicked;
        anyOver |= c->over;
        c->clicked = false;
        live.push_back(std::move(c));
    }
    if (anyClicked) {
        if (layer) layer->disableLinks();
        hovered = false;
        // The action may clear the page and with it this link.
        if (std::function<void()> run = action) run();
        return;
    }
    if (!hovered && anyOver) {
        for (const auto& c : live) c->startPulse();
        hovered = true;
    } else if (hovered && !anyOver) {
        for (const auto& c : live) c->endPulse();
        hovered = false;
    }
}

// ---- the layer ----

CLinkableTextLayer::~CLinkableTextLayer()
{
    // Pulses still running would light boxes nobody draws, for ever.
    disableLinks();
}

void CLinkableTextLayer::onUpdate(const CMatrix2D& world, float alpha, int32_t flags)
{
    CTextLayer::onUpdate(world, alpha, flags);
    if (m_links.empty()) return;
    // A link's action may clear the page, and the links with it.
    const std::vector<std::shared_ptr<COneLink>> links = m_links;
    for (const auto& link : links) link->update();
}

bool CLinkableTextLayer::placeBlock(std::shared_ptr<COneBlock> block)
{
    ++m_placing;
    const bool overflow = CTextLayer::placeBlock(block);
    --m_placing;
    if (overflow || !m_linkOpen || m_placing != 0 || m_links.empty()) return overflow;
    COneLink& link = *m_links.back();
    for (const auto* row : {&block->chars, &block->rubyChars})
        for (const auto& c : *row)
            if (auto linkable = std::dynamic_pointer_cast<CLinkableOneChar>(c)) link.chars.push_back(linkable);
    return false;
}

void CLinkableTextLayer::clearText(const std::vector<CTweenInfo>& tweens)
{
    // The old text may stay on show while its out tweens run; its boxes
    // stop pulsing and answering now.
    disableLinks();
    CTextLayer::clearText(tweens);
    m_links.clear();
    m_linkOpen = false;
}

std::shared_ptr<CTextLayer::COneChar> CLinkableTextLayer::makeChar(uint32_t code, bool isRuby)
{
    auto c = std::make_shared<CLinkableOneChar>();
    initChar(*c, code, isRuby);
    if (!m_linkOpen || !m_drawing) return c;

    const CFontProperty& p = m_property;
    const double height = isRuby ? static_cast<double>(p.rubysize) + p.spacetop
                                 : static_cast<double>(p.size) + p.spacemiddle + p.spacebottom;
    std::shared_ptr<ISurface> surface = boxSurface(BoxSide(c->advance), BoxSide(height));
    if (!surface) return c;
    std::shared_ptr<ILayer> box = m_drawing->createLayer();
    box->setSurface(surface);
    // From the top of the ruby row (ruby) or of the gap above the body.
    box->setY(-(isRuby ? p.spacetop : p.spacemiddle));
    box->setAlpha(0);
    box->setLayerMode(kAdditive);
    c->setBox(std::move(box));
    c->enable();
    return c;
}

std::shared_ptr<ISurface> CLinkableTextLayer::boxSurface(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return nullptr;
    std::shared_ptr<ISurface>& surface = m_boxSurfaces[{width, height}];
    if (surface) return surface;
    std::shared_ptr<ISurface> made = m_drawing->createSurface();
    if (!made || made->create(width, height, ISurface::PIXEL_32_ALPHA, 0)) {
        m_boxSurfaces.erase({width, height});
        return nullptr;
    }
    made->lock();
    made->fill(0xFFFFFFFF);
    made->commitPixels();
    made->unlock();
    surface = made;
    return surface;
}

void CLinkableTextLayer::layout()
{
    if (m_linkOpen) endLink();
    CTextLayer::layout();
}

void CLinkableTextLayer::beginLink(std::function<void()> action)
{
    if (m_linkOpen) endLink();
    auto link = std::make_shared<COneLink>();
    link->layer = this;
    link->action = std::move(action);
    m_links.push_back(std::move(link));
    m_linkOpen = true;
}

void CLinkableTextLayer::endLink() { m_linkOpen = false; }

void CLinkableTextLayer::enableLinks()
{
    for (const auto& link : m_links)
        for (const auto& weak : link->chars)
            if (auto c = weak.lock()) c->enable();
}

void CLinkableTextLayer::disableLinks()
{
    for (const auto& link : m_links)
        for (const auto& weak : link->chars)
            if (auto c = weak.lock()) c->disable();
}

}  // namespace quorvel
