#include "text/backlog.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text/linkable_text_layer.h"

namespace quorvel {

namespace {

bool On(const CScriptBlock& block, const char* key)
{
    return block.Has(key) && !block.Get(key).empty() && block.Get(key) != "0";
}

// The box of a text layer's laid-out lines, in its own coordinates: left,
// top, right and bottom, the last two inclusive. Empty text gives 0 by 0.
CBackLog::CRect TextBox(CTextLayer& layer)
{
    if (!layer.isLaidOut()) layer.layout();
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
    for (const auto& line : layer.lines()) {
        if (!line || line->blocks.empty()) continue;
        minX = std::min(minX, line->getX());
        minY = std::min(minY, line->getY());
        maxX = std::max(maxX, line->getX() + line->advance - 1);
        maxY = std::max(maxY, line->getY() + line->thickness - 1);
    }
    if (minX > maxX || minY > maxY) return {};
    return {minX, minY, maxX, maxY};
}

}  // namespace

void CBackLog::CPage::Items(CSerializer& s)
{
    s.item(0, extent.left);
    s.item(1, extent.top);
    s.item(2, extent.right);
    s.item(3, extent.bottom);
    s.item(4, annotation);
}

CBackLog::CBackLog(std::shared_ptr<CLinkableTextLayer> prototype) : m_prototype(std::move(prototype)) {}

CBackLog::~CBackLog() = default;

// ---- pages -----------------------------------------------------------------------

void CBackLog::addPage(const CFontStack& fontStack, const std::vector<CScriptBlock>& tags, bool includeFont,
                       const std::string& annotation, CTextLayer* layer)
{
    // A page of font tags and line breaks only has nothing to read again.
    if (std::none_of(tags.begin(), tags.end(), [](const CScriptBlock& tag) { return tag.name == "print"; })) return;
    if (m_pages.size() > kPageLimit) {
        // A page on show in either view keeps its index in step.
        m_pages.front().layer.reset();
        m_pages.pop_front();
        m_pageFontStacks.pop_front();
        m_pageTags.pop_front();
        if (m_firstShown > 0) --m_firstShown;
        if (m_lastShown > 0) --m_lastShown;
    }

    CPage page;
    if (layer) {
        const CRect box = TextBox(*layer);
        page.extent = {0, 0, box.right - box.left, box.bottom - box.top};
    }
    page.annotation = annotation;
    m_pages.push_back(std::move(page));
    m_pageFontStacks.emplace_back();

    std::vector<CScriptBlock> stored;
    if (includeFont) {
        stored = tags;
        if (!fontStack.empty()) {
            // The page needs the fonts it closes without opening, and the one
            // it starts in.
            int32_t open = 0, unmatched = 0;
            for (const CScriptBlock& tag : tags) {
                if (tag.name == "font") ++open;
                else if (tag.name == "/font") {
                    if (open > 0) --open;
                    else ++unmatched;
                }
            }
            const size_t keep = std::min(fontStack.size(), static_cast<size_t>(unmatched) + 1);
            m_pageFontStacks.back().assign(fontStack.end() - static_cast<std::ptrdiff_t>(keep), fontStack.end());
        }
    } else {
        for (const CScriptBlock& tag : tags)
            if (tag.name != "fontinit" && tag.name != "font" && tag.name != "/font") stored.push_back(tag);
    }
    if (!annotation.empty())
        for (CScriptBlock& tag : stored)
            if (tag.name == "print") tag.params["annotation"] = annotation;
    m_pageTags.push_back(std::move(stored));
}

void CBackLog::clearPages()
{
    m_pages.clear();
    m_pageFontStacks.clear();
    m_pageTags.clear();
}

void CBackLog::takePagesFrom(CBackLog& other)
{
    closeView();
    m_pages = std::move(other.m_pages);
    m_pageFontStacks = std::move(other.m_pageFontStacks);
    m_pageTags = std::move(other.m_pageTags);
    for (int i = 0; i < kTweenListCount; ++i) m_tweens[i] = std::move(other.m_tweens[i]);
    other.clearPages();
}

void CBackLog::replayPage(const CFontStack& fontStack, const std::vector<CScriptBlock>& tags, bool scrollMode,
                          CLinkableTextLayer& layer)
{
    CFontStack stack = fontStack;
    // In the scroll view a page sits at its offset, not at its font's top.
    if (scrollMode)
        for (CFontProperty& font : stack) font.top = 0;
    if (!stack.empty()) layer.setProperty(stack.back());

    bool inRuby = false;
    std::string rubyBase, rubyText;
    auto pop = [&] {
        if (stack.size() < 2) return;
        stack.pop_back();
        layer.setProperty(stack.back());
    };
    for (const CScriptBlock& tag : tags) {
        const std::string& name = tag.name;
        if (name == "print") {
            if (inRuby) rubyBase += tag.Get("data");
            else layer.addText(tag.Get("data"));
        } else if (name == "rt") {
            layer.newLine(tag.Has("omitblankline") && tag.Get("omitblankline") != "0");
        } else if (name == "font") {
            CFontProperty next = layer.property();
            next.applyParameters(tag.params);
            if (scrollMode) next.top = 0;
            stack.push_back(next);
            // A change the author kept off the backlog is pushed (its /font
            // still pops it) but not shown.
            if (!On(tag, "exclude_backlog")) layer.setProperty(next);
        } else if (name == "/font") {
            pop();
        } else if (name == "ruby") {
            if (inRuby) continue;
            inRuby = true;
            rubyBase.clear();
            rubyText = tag.Get("text");
        } else if (name == "/ruby") {
            if (!inRuby) continue;
            inRuby = false;
            layer.addUnit(rubyBase, rubyText);
        } else if (name == "voice") {
            CFontProperty next = layer.property();
            next.applyParameters(tag.params);
            layer.setProperty(next);
            stack.push_back(next);
            CLinkableTextLayer* target = &layer;
            const CScriptBlock voice = tag;
            // The layer owns the link, and the link this action: the layer
            // outlives every call.
            layer.beginLink([this, target, voice] {
                if (m_voicePlayer) m_voicePlayer(voice);
                target->enableLinks();
            });
        } else if (name == "/voice") {
            layer.endLink();
            pop();
        }
        // Links, line rules and character tweens of the page are not shown again.
    }
    layer.finishTweensAndRelayout();
}

// ---- the page view -----------------------------------------------------------------

bool CBackLog::openPageView(std::shared_ptr<CLinkableTextLayer> layer)
{
    if (!layer || m_pages.empty()) return true;
    m_shownLayer = std::move(layer);
    m_firstShown = static_cast<int32_t>(m_pages.size()) - 1;
    replayPage(m_pageFontStacks.back(), m_pageTags.back(), false, *m_shownLayer);
    m_shownLayer->showTweens(m_tweens[kDownIn], true);
    return false;
}

void CBackLog::showPage(int32_t index, const CTweenList& outTweens, const CTweenList& inTweens)
{
    if (index < 0 || static_cast<size_t>(index) >= m_pages.size()) return;  // cleared meanwhile
    m_shownLayer->clearText(outTweens);
    m_firstShown = index;
    const size_t i = static_cast<size_t>(index);
    replayPage(m_pageFontStacks[i], m_pageTags[i], false, *m_shownLayer);
    m_shownLayer->showTweens(inTweens, true);
}

bool CBackLog::stepPageView(bool back, bool forward)
{
    if (!m_shownLayer) return true;
    if (back) {
        if (m_firstShown > 0) showPage(m_firstShown - 1, m_tweens[kDownOut], m_tweens[kDownIn]);
    } else if (forward) {
        if (m_firstShown >= static_cast<int32_t>(m_pages.size()) - 1) return true;
        showPage(m_firstShown + 1, m_tweens[kUpOut], m_tweens[kUpIn]);
    }
    return false;
}

void CBackLog::closeView()
{
    if (m_shownLayer) {
        m_shownLayer->clearText(m_tweens[kUpOut]);
        m_shownLayer.reset();
        m_firstShown = -1;
        return;
    }
    if (m_firstShown >= 0)
        for (int32_t i = m_firstShown; i <= m_lastShown && i < static_cast<int32_t>(m_pages.size()); ++i)
            dropLayer(static_cast<size_t>(i));
    m_firstShown = -1;
    m_lastShown = -1;
    m_scrollMax = 0;
}

bool CBackLog::unbind()
{
    if (m_pages.empty()) return true;
    for (CPage& page : m_pages) page.layer.reset();
    m_firstShown = -1;
    m_lastShown = -1;
    m_scrollMax = 0;
    setY(0);
    m_shownLayer.reset();
    return false;
}

// ---- the scroll view -----------------------------------------------------------------

void CBackLog::dropLayer(size_t index)
{
    if (index < m_pages.size()) m_pages[index].layer.reset();
}

void CBackLog::showInScroll(size_t index)
{
    CPage& page = m_pages[index];
    if (page.layer || !m_layerMaker) return;
    page.layer = m_layerMaker();
    if (!page.layer) return;
    if (m_prototype) page.layer->setProperty(m_prototype->property());
    page.layer->setScene(getScene());
    replayPage(m_pageFontStacks[index], m_pageTags[index], true, *page.layer);
    // Its characters are shown at once: the scroll view has no show tweens.
    page.layer->showTweens({}, true);
    page.layer->setY(page.offset);
}

bool CBackLog::visible(size_t index, const CRect& view) const
{
    const CRect& r = m_pages[index].placement;
    return r.left <= view.right && view.left <= r.right && r.top <= view.bottom && view.top <= r.bottom;
}

void CBackLog::layOut(float viewHeight)
{
    const size_t last = m_pages.size() - 1;
    m_firstShown = m_lastShown = static_cast<int32_t>(last);
    float y = m_marginTop;
    for (CPage& page : m_pages) {
        page.offset = y;
        page.placement = {page.extent.left, page.extent.top + y, page.extent.right, page.extent.bottom + y};
        y += (page.extent.bottom - page.extent.top + 1) + m_marginMiddle;
    }
    const float contentHeight = y + m_marginBottom;
    showInScroll(last);
    m_scrollMax = viewHeight - contentHeight;
    setY(m_scrollMax);
}

void CBackLog::onUpdate(const CMatrix2D& world, float alpha, int32_t flags)
{
    (void)flags;
    if (m_shownLayer) return;  // the page view is open: no scrolling meanwhile
    // The frame's game area in the backlog's own coordinates.
    CRect frame = m_viewArea ? m_viewArea() : CRect{0, 0, 0, 0};
    const CMatrix2D inverse = CMatrix2D::inverse(world);
    float xs[4], ys[4];
    inverse.map(frame.left, frame.top, xs[0], ys[0]);
    inverse.map(frame.right, frame.top, xs[1], ys[1]);
    inverse.map(frame.left, frame.bottom, xs[2], ys[2]);
    inverse.map(frame.right, frame.bottom, xs[3], ys[3]);
    const CRect view{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                     *std::max_element(ys, ys + 4)};

    if (m_firstShown == -1 && m_lastShown == -1) {
        if (m_pages.empty()) return;
        // The layout moves the view itself; the pages are placed at the next update.
        layOut(view.bottom - view.top + 1);
        return;
    }
    if (m_pages.empty()) return;
    const int32_t count = static_cast<int32_t>(m_pages.size());
    m_firstShown = std::clamp(m_firstShown, 0, count - 1);
    m_lastShown = std::clamp(m_lastShown, m_firstShown, count - 1);
    auto isVisible = [&](int32_t i) { return visible(static_cast<size_t>(i), view); };
    while (m_firstShown < m_lastShown && !isVisible(m_firstShown)) dropLayer(static_cast<size_t>(m_firstShown++));
    while (m_firstShown < m_lastShown && !isVisible(m_lastShown)) dropLayer(static_cast<size_t>(m_lastShown--));
    if (m_firstShown == m_lastShown && !isVisible(m_firstShown)) {
        // The view jumped far: start again at the first page in sight (the
        // page that was shown keeps no layer).
        dropLayer(static_cast<size_t>(m_firstShown));
        for (int32_t i = 0; i < count; ++i)
            if (isVisible(i)) {
                m_firstShown = m_lastShown = i;
                showInScroll(static_cast<size_t>(i));
                break;
            }
    }
    for (int32_t i = m_firstShown - 1; i >= 0 && isVisible(i); --i) {
        showInScroll(static_cast<size_t>(i));
        m_firstShown = i;
    }
    for (int32_t i = m_lastShown + 1; i < count && isVisible(i); ++i) {
        showInScroll(static_cast<size_t>(i));
        m_lastShown = i;
    }
    for (int32_t i = m_firstShown; i <= m_lastShown; ++i)
        if (const auto& layer = m_pages[static_cast<size_t>(i)].layer) layer->update(world, alpha);
}

void CBackLog::onDraw(const CMatrix2D& world, float alpha, int32_t flags)
{
    (void)flags;
    if (m_firstShown < 0 || m_shownLayer) return;
    for (int32_t i = m_firstShown; i <= m_lastShown && i < static_cast<int32_t>(m_pages.size()); ++i)
        if (const auto& layer = m_pages[static_cast<size_t>(i)].layer) layer->draw(world, alpha);
}

void CBackLog::getBounds(std::vector<CPolygon>& polygons, const CMatrix2D& m, bool matrixIncludesSelf) const
{
    // The tall layer is as big as its pages; its outline is theirs.
    CMatrix2D world = m;
    if (!matrixIncludesSelf) applyLocalTransform(world);
    for (const CPage& page : m_pages) {
        const CRect& r = page.placement;
        auto corner = [&](float x, float y) {
            float wx = 0, wy = 0;
            world.map(x, y, wx, wy);
            return CPointF(wx, wy);
        };
        const CPolygon polygon{corner(r.left, r.top), corner(r.right, r.top), corner(r.right, r.bottom),
                               corner(r.left, r.bottom)};
        polygons.push_back(polygon);
    }
}

// ---- saving ---------------------------------------------------------------------------

void CBackLog::Items(CSerializer& s)
{
    s.item(7, m_pages);
    s.item(1, m_pageFontStacks);
    s.item(2, m_pageTags);
    for (int i = 0; i < kTweenListCount; ++i) {
        std::vector<std::any> values(m_tweens[i].begin(), m_tweens[i].end());
        if (s.item(static_cast<uint32_t>(3 + i), values) && !s.isWriting()) {
            m_tweens[i].clear();
            for (const std::any& value : values)
                if (const auto* info = std::any_cast<CTextLayer::CTweenInfo>(&value)) m_tweens[i].push_back(*info);
        }
    }
    if (s.isWriting()) return;
    // A damaged file may hold queues of different lengths: keep the pages
    // all three describe, and a page limit the engine keeps too.
    size_t count = std::min({m_pages.size(), m_pageFontStacks.size(), m_pageTags.size()});
    while (m_pages.size() > count) m_pages.pop_back();
    while (m_pageFontStacks.size() > count) m_pageFontStacks.pop_back();
    while (m_pageTags.size() > count) m_pageTags.pop_back();
    while (m_pages.size() > kPageLimit + 1) {
        m_pages.pop_front();
        m_pageFontStacks.pop_front();
        m_pageTags.pop_front();
    }
    for (CPage& page : m_pages) {
        // Extents come back as saved; a nonsense one is no page height.
        CRect& e = page.extent;
        if (!std::isfinite(e.right) || !std::isfinite(e.bottom) || e.right < 0 || e.bottom < 0 || e.right > 1e6f ||
            e.bottom > 1e6f)
            e = {};
        e.left = e.top = 0;
    }
}

}  // namespace quorvel
