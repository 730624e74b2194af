// CLayerSet: named children ordered for drawing, front and back pages with
// copy-on-first-change, commit, and the offscreen composition of a group.
#include "layer/layer_set.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "layer/graphics_renderer.h"
#include "gfx/surface.h"

namespace quorvel {

namespace {

// Accepts an optional leading '-' followed only by decimal digits; the empty string and a lone "-"
// also pass, and both CompareIntegerNames and key read them as 0.
bool IsIntegerName(std::string_view s)
{
    size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

// Compares two integer names by value at any length, so that no name is too
// long to order.
int CompareIntegerNames(std::string_view a, std::string_view b)
{
    // Strips the sign and leading zeros and returns the remaining digits; an all-zero name leaves
    // no digits and is made non-negative, so "-0", "000" and "" all compare equal.
    auto parts = [](std::string_view s, bool& negative) {
        negative = !s.empty() && s[0] == '-';
        if (negative) s.remove_prefix(1);
        while (!s.empty() && s[0] == '0') s.remove_prefix(1);
        if (s.empty()) negative = false;  // -0 is 0
        return s;
    };
    bool negA, negB;
    const std::string_view da = parts(a, negA);
    const std::string_view db = parts(b, negB);
    // Any negative value orders before any non-negative one.
    if (negA != negB) return negA ? -1 : 1;
    // Without leading zeros, a longer digit string is the larger magnitude, and equal lengths
    // compare digit by digit: "10" against "9" gives 1 from the lengths alone.
    int magnitude = da.size() != db.size() ? (da.size() < db.size() ? -1 : 1) : da.compare(db);
    if (magnitude != 0) magnitude = magnitude < 0 ? -1 : 1;
    // For two negatives the magnitude order is reversed: "-007" against "-10" reduces to "7" and
    // "10", magnitude -1, result 1, since -7 > -10.
    return negA ? -magnitude : magnitude;
}

// Bytes in these two ranges begin a two-byte Shift_JIS character.
bool IsShiftJisLead(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Sets a value for the length of a scope.
template <typename T>
class CPassScope {
public:
    // Saves the current value and assigns the new one; the destructor puts the saved value back on
    // every exit from the scope, including early returns and exceptions, so a nested pass restores
    // the outer page.
    CPassScope(T& target, T value) : m_target(target), m_old(target) { m_target = value; }
    ~CPassScope() { m_target = m_old; }

private:
    T& m_target;
    T m_old;
};

}  // namespace

// ---- names and paths ----

int CLayerSet::compareNames(std::string_view a, std::string_view b)
{
    // Value order is used only when both are integer names, so "2" < "10"; "2" against "1a" falls
    // to byte order, where "1a" comes first.
    if (IsIntegerName(a) && IsIntegerName(b)) return CompareIntegerNames(a, b);
    const int c = a.compare(b);  // unsigned bytes; a proper prefix first
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool CLayerSet::splitPath(std::string_view path, std::string& head, std::string& rest, bool utf8)
{
    // Scans byte by byte. In Shift_JIS mode a lead byte skips the byte after it, but a lead byte
    // in the last position is read as a plain byte. Example: "a.b.c" yields head "a" and rest
    // "b.c".
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (!utf8 && IsShiftJisLead(c) && i + 1 < path.size()) {
            ++i;  // the trail byte may be 0x2E and is not a dot
            continue;
        }
        if (c == '.') {
            head.assign(path.substr(0, i));
            rest.assign(path.substr(i + 1));
            return true;
        }
    }
    head.assign(path);
    rest.clear();
    return false;
}

std::string CLayerSet::CChildMap::key(std::string_view name)
{
    // A non-integer name is its own key. An integer name gets a leading marker byte before its
    // normalized digits, so "01" and "1" share one key and "-0" becomes the bare marker.
    if (!IsIntegerName(name)) return std::string(name);
    // As CompareIntegerNames reads it: the sign, then the digits without
    // leading zeros; -0 is 0.
    bool negative = !name.empty() && name[0] == '-';
    if (negative) name.remove_prefix(1);
    while (!name.empty() && name[0] == '0') name.remove_prefix(1);
    if (name.empty()) negative = false;
    std::string k = "\x01";
    if (negative) k += '-';
    k += name;
    return k;
}

bool CLayerSet::CChildMap::canHalve(std::string_view name) const
{
    // Halving needs the entries in order and the name of the same kind as all of them, because
    // integer names and other names are each totally ordered only among themselves.
    if (!m_sorted) return false;
    const bool integer = IsIntegerName(name);
    return integer ? m_integerNames == m_entries.size() : m_integerNames == 0;
}

size_t CLayerSet::CChildMap::position(std::string_view name) const
{
    // The match uses compareNames equality, which agrees with key equality, so "01" finds the
    // entry stored as "1".
    if (canHalve(name)) {
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), name, [](const value_type& entry, std::string_view n) {
            return compareNames(entry.first, n) < 0;
        });
        return it != m_entries.end() && compareNames(it->first, name) == 0 ? size_t(it - m_entries.begin())
                                                                           : m_entries.size();
    }
    // A linear search is used once the kinds are mixed or the order is broken.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (compareNames(m_entries[i].first, name) == 0) return i;
    return m_entries.size();
}

std::shared_ptr<CLayerSet> CLayerSet::CChildMap::find(std::string_view name) const
{
    // Lookups go through the hash index by normalized key and never walk the ordered vector.
    auto it = m_index.find(key(name));
    return it == m_index.end() ? nullptr : it->second;
}

void CLayerSet::CChildMap::set(std::string_view name, std::shared_ptr<CLayerSet> layer)
{
    const std::string k = key(name);
    if (auto found = m_index.find(k); found != m_index.end()) {
        // A replacement writes both containers, finding the vector slot through position; the
        // stored name stays the spelling first given.
        m_entries[position(name)].second = layer;
        found->second = std::move(layer);
        return;
    }
    // The new name goes before the first entry that is not less than it. A
    // linear walk keeps that well defined even where integer and other names
    // do not sort transitively ("2" < "10" < "1a" < "2"); names of one kind
    // are in order, and there halving finds the same place.
    size_t at = 0;
    if (canHalve(name)) {
        at = size_t(std::lower_bound(m_entries.begin(), m_entries.end(), name,
                                     [](const value_type& entry, std::string_view n) {
                                         return compareNames(entry.first, n) < 0;
                                     }) -
                    m_entries.begin());
    } else {
        while (at < m_entries.size() && compareNames(m_entries[at].first, name) < 0) ++at;
    }
    const bool integer = IsIntegerName(name);
    // The vector drives draw order and the index drives lookups, so every add, replace and erase
    // must change both alike.
    m_entries.emplace(m_entries.begin() + static_cast<std::ptrdiff_t>(at), std::string(name), layer);
    m_index.emplace(k, std::move(layer));
    if (integer) ++m_integerNames;
    // Once both kinds are present the order is by insertion only, and m_sorted stays false until
    // erase sees a single kind again.
    if (m_integerNames != 0 && m_integerNames != m_entries.size()) m_sorted = false;
}

bool CLayerSet::CChildMap::erase(std::string_view name)
{
    auto found = m_index.find(key(name));
    if (found == m_index.end()) return false;
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(position(name)));
    m_index.erase(found);
    if (IsIntegerName(name)) --m_integerNames;
    // Names within one kind are totally ordered, so when every neighbouring pair is strictly
    // ascending the whole vector is sorted and halving may resume.
    if (!m_sorted && (m_integerNames == 0 || m_integerNames == m_entries.size())) {
        m_sorted = true;
        for (size_t i = 1; i < m_entries.size() && m_sorted; ++i)
            m_sorted = compareNames(m_entries[i - 1].first, m_entries[i].first) < 0;
    }
    return true;
}

// ---- the property holder ----

std::shared_ptr<IDisplayObject> CLayerSet::CPropertyHolder::clone(bool withProperties) const
{
    // The copy points at the same owner, so a clone made by editBackObject still forwards its
    // hooks into this set.
    auto copy = std::make_shared<CPropertyHolder>(m_owner);
    if (withProperties) copy->copyPropertiesFrom(*this);
    // The scene is copied whether or not properties are.
    copy->m_scene = m_scene;
    return copy;
}

void CLayerSet::CPropertyHolder::onUpdate(const CMatrix2D& worldMatrix, float alpha, int32_t)
{
    // The holder draws nothing of its own; it hands the world matrix and opacity it computed to
    // the set, which walks the page named by m_pass.
    m_owner->updateChildren(worldMatrix, alpha);
}

void CLayerSet::CPropertyHolder::onDraw(const CMatrix2D& worldMatrix, float alpha, int32_t)
{
    m_owner->drawChildren(worldMatrix, alpha);
}

// ---- the set ----

CLayerSet::CLayerSet(int32_t kind, CScene* scene, std::shared_ptr<IDisplayObject> object)
    : m_kind(kind), m_scene(scene)
{
    // A group gets a fresh holder bound to this set. A wrapper takes the given object, and with
    // asserts disabled a null object is replaced by a plain display object.
    if (kind == kGroup) {
        m_objects[0] = std::make_shared<CPropertyHolder>(this);
    } else {
        assert(object && "a wrapper needs the object it wraps");
        assert((kind != kImageWrapper || dynamic_cast<ILayer*>(object.get())) && "an image wrapper wraps an image layer");
        m_objects[0] = object ? std::move(object) : std::make_shared<CDisplayObject>();
    }
    m_objects[0]->setScene(scene);
}

void CLayerSet::setScene(CScene* scene)
{
    m_scene = scene;
    // Both page slots and both child maps are walked, so a child present in both maps is told
    // twice.
    for (const auto& object : m_objects)
        if (object) object->setScene(scene);
    for (const CChildMap& children : m_children)
        for (const auto& [name, child] : children) child->setScene(scene);
}

CLayerSet::~CLayerSet() = default;

std::shared_ptr<CLayerSet> CLayerSet::newSet(int32_t kind, std::shared_ptr<IDisplayObject> object) const
{
    return std::make_shared<CLayerSet>(kind, m_scene, std::move(object));
}

std::shared_ptr<IDisplayObject> CLayerSet::clone(bool withProperties) const
{
    // A wrapper clone wraps a clone of the front object in a new set of the same kind, made
    // through newSet. A group clone is an empty group: no children are copied, only the holder's
    // properties when asked.
    if (m_kind != kGroup) return newSet(m_kind, front().clone(withProperties));
    auto set = newSet(kGroup, nullptr);
    if (withProperties) {
        auto* mine = dynamic_cast<const CPropertyHolder*>(m_objects[m_frontObject].get());
        auto* theirs = dynamic_cast<CPropertyHolder*>(set->m_objects[set->m_frontObject].get());
        if (mine && theirs) theirs->copyProperties(*mine);
    }
    return set;
}

ILayer* CLayerSet::frontImage() const
{
    // Only image wrappers expose an image, and always the front copy; every ILayer accessor below
    // goes through this.
    return m_kind == kImageWrapper ? dynamic_cast<ILayer*>(m_objects[m_frontObject].get()) : nullptr;
}

void CLayerSet::update(const CMatrix2D& parentMatrix, float parentAlpha)
{
    // m_pass tells the holder's hooks which page's children to walk; the scope resets it when this
    // call returns.
    CPassScope scope(m_pass, kFront);
    auto object = m_objects[m_frontObject];  // an event handler may replace it
    // The local shared_ptr keeps the object alive through the call even if its slot is reassigned
    // meanwhile.
    object->update(parentMatrix, parentAlpha);
}

void CLayerSet::draw(const CMatrix2D& parentMatrix, float parentAlpha)
{
    CPassScope scope(m_pass, kFront);
    m_objects[m_frontObject]->draw(parentMatrix, parentAlpha);
}

void CLayerSet::updateBack(const CMatrix2D& parentMatrix, float parentAlpha)
{
    CPassScope scope(m_pass, kBack);
    auto object = m_objects[m_backObject];
    object->update(parentMatrix, parentAlpha);
}

void CLayerSet::drawBack(const CMatrix2D& parentMatrix, float parentAlpha)
{
    CPassScope scope(m_pass, kBack);
    IDisplayObject& object = *m_objects[m_backObject];
    // Before each back draw, a video source refreshes its frame and marks the back object's
    // appearance dirty, so the new frame is drawn.
    if (hasVideoSource()) {
        refreshVideoSource();
        object.addDirtyFlags(kDirtyAppearance);
    }
    object.draw(parentMatrix, parentAlpha);
}

void CLayerSet::updateChildren(const CMatrix2D& matrix, float alpha)
{
    // Handlers fired in this pass may add, remove or commit layers at once,
    // so the pass walks a snapshot of the page.
    const bool back = m_pass == kBack;
    // Copying through reverse iterators walks the page topmost first, and the copied shared
    // pointers keep each child alive for the pass even if it leaves the page.
    const std::vector<CChildMap::value_type> children(
        (back ? getBackChildren() : getFrontChildren()).rbegin(),
        (back ? getBackChildren() : getFrontChildren()).rend());
    for (const auto& [name, child] : children) {
        if (back) child->updateBack(matrix, alpha);
        else child->update(matrix, alpha);
    }
}

void CLayerSet::drawChildren(const CMatrix2D& matrix, float alpha)
{
    // Composition is on for both pages whenever the front slot holds a layer; composeOffscreen
    // picks the image of the page being drawn.
    if (m_offscreen[kFront]) {
        composeOffscreen(matrix, alpha, m_pass);
        return;
    }
    const bool back = m_pass == kBack;
    for (const auto& [name, child] : back ? getBackChildren() : getFrontChildren()) {
        if (back) child->drawBack(matrix, alpha);
        else child->draw(matrix, alpha);
    }
}

void CLayerSet::composeOffscreen(const CMatrix2D& matrix, float alpha, Page page)
{
    // While both slots share one layer, drawing the back page into it would overwrite the front's
    // image.
    if (page == kBack && m_offscreen[kBack] == m_offscreen[kFront]) {
        // The back page gets its own image the first time it is drawn, so a
        // transition can show both pages at once.
        auto own = getRenderer()->createLayer();
        // If no layer can be made, nothing is drawn this time and the slots stay shared, so the
        // next back draw tries again.
        if (!own) return;
        m_offscreen[kBack] = std::move(own);
        m_offscreenDrawn[kBack] = false;
    }
    ILayer& offscreen = *m_offscreen[page];
    const bool back = page == kBack;
    // A page is redrawn when it has not been drawn since the last change, when anything in the
    // page is dirty (recursively, video sources included), or when the image itself is dirty.
    const bool redraw = !m_offscreenDrawn[page] || isDirty(back) || offscreen.getDirtyFlags() != 0;
    if (redraw) {
        float minX = 0, minY = 0;
        int32_t width, height;
        // With a mask, the image takes the mask's size and its origin stays at 0,0 in the group's
        // space.
        if (m_offscreenMask) {
            width = m_offscreenMask->getWidth();
            height = m_offscreenMask->getHeight();
        } else {
            std::vector<CPolygon> outlines;
            // Outlines are taken in the group's own space (identity matrix), because
            // offscreen.draw applies the group's transform later.
            getChildrenBounds(outlines, CMatrix2D(), back);
            // With no outlines there is nothing to compose, and the page stays marked as not
            // drawn.
            if (outlines.empty()) return;
            float maxX = -std::numeric_limits<float>::infinity();
            float maxY = maxX;
            minX = minY = std::numeric_limits<float>::infinity();
            for (const CPolygon& polygon : outlines) {
                for (const CPointF& p : polygon) {
                    minX = std::fmin(minX, p.getX());
                    minY = std::fmin(minY, p.getY());
                    maxX = std::fmax(maxX, p.getX());
                    maxY = std::fmax(maxY, p.getY());
                }
            }
            // Example: outlines spanning x from 10.5 to 109.7 give floor(99.2 + 1) = 100 pixels,
            // and minX 10.5 becomes the image's x.
            const double w = std::floor(static_cast<double>(maxX) - minX + 1);
            const double h = std::floor(static_cast<double>(maxY) - minY + 1);
            // Also refuses NaN and sizes no surface could hold.
            if (!(w >= 1 && h >= 1 && w <= CSurface::kMaxSide && h <= CSurface::kMaxSide)) return;
            width = static_cast<int32_t>(w);
            height = static_cast<int32_t>(h);
        }
        std::shared_ptr<ISurface> surface = offscreen.getSurface();
        // The surface is kept while its size still fits and is made anew otherwise; a new surface
        // also receives the mask.
        if (!surface || surface->getWidth() != width || surface->getHeight() != height) {
            surface = getRenderer()->createSurface();
            if (!surface) return;
            // This returns without drawing only when both create calls return true, and the plain
            // surface is tried only when the render-target call returns true.
            if (surface->create(width, height, ISurface::PIXEL_32_ALPHA, ISurface::kRenderTarget) &&
                surface->create(width, height, ISurface::PIXEL_32_ALPHA, 0))
                return;
            offscreen.setSurface(surface);
            if (m_offscreenMask) offscreen.setMask(m_offscreenMask);
        }
        // The target and mode are saved so that the outer draw continues on its own target after
        // the children are drawn here.
        const std::shared_ptr<ISurface> savedTarget = getRenderer()->getRenderTarget();
        const int32_t savedMode = getRenderer()->getDrawMode();
        getRenderer()->setRenderTarget(surface);
        getRenderer()->setDrawMode(IGraphicsRenderer::kDrawReplace);
        CMatrix2D shift;
        // The shift moves the outline's top-left corner to the surface origin, and setX/setY below
        // put the image back at that corner.
        shift.translate(-minX, -minY);
        // Children draw at opacity 1, so the group's opacity and mask reach the whole image only
        // once, in offscreen.draw.
        for (const auto& [name, child] : back ? getBackChildren() : getFrontChildren()) {
            if (back) child->drawBack(shift, 1);
            else child->draw(shift, 1);
        }
        // Draw mode 1 is still set when no child drew anything; the image
        // would otherwise show old content or, when just made, unset bytes.
        if (getRenderer()->getDrawMode() == IGraphicsRenderer::kDrawReplace) surface->fill(0);
        getRenderer()->setRenderTarget(savedTarget);
        getRenderer()->setDrawMode(savedMode);
        offscreen.setX(minX);
        offscreen.setY(minY);
        // This is set only after a full draw; every early return above leaves it false, so the
        // next draw retries.
        m_offscreenDrawn[page] = true;
    }
    offscreen.draw(matrix, alpha);
}

bool CLayerSet::setIntermediateRender(bool on, std::shared_ptr<ISurface> mask)
{
    // Every call counts as a change, even one that fails or does nothing.
    if (m_scene) m_scene->noteChange();
    if (!on) {
        // Turning composition off drops both images and the mask and always succeeds.
        m_offscreen[kFront].reset();
        m_offscreen[kBack].reset();
        m_offscreenMask.reset();
        m_offscreenDrawn[kFront] = m_offscreenDrawn[kBack] = false;
        return false;
    }
    // A repeat request with the same mask keeps the current images; a different mask replaces both
    // with one new layer.
    if (m_offscreen[kFront] && mask == m_offscreenMask) return false;
    // Only a group whose scene has a renderer can compose, and other cases report failure with
    // true.
    if (m_kind != kGroup || !getRenderer()) return true;
    auto layer = getRenderer()->createLayer();
    if (!layer) return true;
    // Both pages start on one layer; composeOffscreen forks the back one on its first back-page
    // draw.
    m_offscreen[kFront] = m_offscreen[kBack] = std::move(layer);
    m_offscreenMask = std::move(mask);
    m_offscreenDrawn[kFront] = m_offscreenDrawn[kBack] = false;
    return false;
}

// ---- pages ----

std::shared_ptr<IDisplayObject> CLayerSet::getBackObject() const
{
    return m_objects[m_backObject];
}

std::shared_ptr<IDisplayObject> CLayerSet::editBackObject()
{
    // The first edit after a commit clones the front object, with all its properties, into the
    // other slot; later edits return that same copy until commit.
    if (m_backObject == m_frontObject) {
        m_backObject = 1 - m_frontObject;
        m_objects[m_backObject] = m_objects[m_frontObject]->clone(true);
    }
    return m_objects[m_backObject];
}

std::shared_ptr<CLayerSet> CLayerSet::findLayer(std::string_view path) const
{
    std::string head, rest;
    const bool more = splitPath(path, head, rest, m_scene && m_scene->utf8Paths());
    // The search uses back pages throughout, so layers set since the last commit are found.
    // Example: "a.b" finds child "a" here, then "b" inside it.
    std::shared_ptr<CLayerSet> child = getBackChildren().find(head);
    if (!child || !more) return child;
    // A wrapper holds no children, so a path that continues past it has no target.
    if (child->getKind() != kGroup) return nullptr;
    return child->findLayer(rest);
}

size_t CLayerSet::pathDepth(std::string_view path, bool utf8)
{
    // The dots splitPath splits at: a Shift_JIS trail byte may be 0x2E.
    size_t depth = 1;
    // Example: "a.b.c" gives 3, and a path with no dot, the empty path included, gives 1.
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (!utf8 && IsShiftJisLead(c) && i + 1 < path.size()) ++i;
        else if (c == '.') ++depth;
    }
    return depth;
}

bool CLayerSet::setLayer(std::string_view path, std::shared_ptr<CLayerSet> layer)
{
    if (m_kind != kGroup) return true;
    // A tree deeper than any game builds would only exhaust the stack of
    // every pass that walks it.
    if (pathDepth(path, m_scene && m_scene->utf8Paths()) > kMaxPathDepth) return true;
    std::string head, rest;
    if (!splitPath(path, head, rest, m_scene && m_scene->utf8Paths())) {
        setLayerHere(head, std::move(layer));
        return false;
    }
    std::shared_ptr<CLayerSet> child = getBackChildren().find(head);
    if (!child) {
        if (!layer) return false;  // nothing to remove below a missing name
        // A missing component becomes an empty group of this set's class and scene. It is made
        // through clone(false), so no properties or children are copied, and it is placed in this
        // group's back page before the recursion.
        child = std::dynamic_pointer_cast<CLayerSet>(clone(false));
        setLayerHere(head, child);
    } else if (child->getKind() != kGroup) {
        // A non-group in the middle of the path stops the call with nothing changed.
        return true;
    }
    return child->setLayer(rest, std::move(layer));
}

void CLayerSet::setLayerHere(const std::string& name, std::shared_ptr<CLayerSet> layer)
{
    // Removing an absent name neither forks the page nor notes a change.
    if (!layer && !getBackChildren().find(name)) return;
    // The first child change after a commit copies the front map into the other slot. Both maps
    // then point at the same child sets, and the front map stays as shown until commit.
    if (m_backChildren == m_frontChildren) {
        m_backChildren = 1 - m_frontChildren;
        m_children[m_backChildren] = m_children[m_frontChildren];
    }
    if (layer) {
        // A layer made elsewhere joins this set's scene.
        if (layer->getScene() != m_scene) layer->setScene(m_scene);
        m_children[m_backChildren].set(name, std::move(layer));
    } else {
        m_children[m_backChildren].erase(name);
    }
    // Only the back image is stale, because the front page's children are untouched.
    m_offscreenDrawn[kBack] = false;
    if (m_scene) m_scene->noteChange();
}

void CLayerSet::setLayerInBothPages(const std::string& name, std::shared_ptr<CLayerSet> layer)
{
    if (m_kind != kGroup) return;
    if (layer && layer->getScene() != m_scene) layer->setScene(m_scene);
    // Both maps when the back page is forked, else the one they share.
    for (int page : {m_frontChildren, m_backChildren}) {
        // A name present in both maps is replaced in each and keeps its place in each.
        if (layer) m_children[page].set(name, layer);
        else m_children[page].erase(name);
        if (m_frontChildren == m_backChildren) break;
    }
    // Both pages changed, so both images must be redrawn.
    m_offscreenDrawn[kFront] = m_offscreenDrawn[kBack] = false;
    if (m_scene) m_scene->noteChange();
}

bool CLayerSet::isDirty(bool back) const
{
    // Recurses into child groups of the same page, so a change anywhere below makes the whole
    // branch dirty; the first dirty child ends the walk.
    for (const auto& [name, child] : back ? getBackChildren() : getFrontChildren()) {
        const auto object = back ? child->getBackObject() : child->getFrontObject();
        if (object->getDirtyFlags() != 0 || child->hasVideoSource()) return true;
        if (child->getKind() == kGroup && child->isDirty(back)) return true;
    }
    return false;
}

void CLayerSet::commit()
{
    // Children commit first, along the back page, which is the page about to become the front.
    for (const auto& [name, child] : getBackChildren()) child->commit();
    if (m_scene && (m_frontObject != m_backObject || m_frontChildren != m_backChildren)) m_scene->noteChange();
    // The old front object is released, and front and back name one slot again until the next
    // editBackObject.
    if (m_frontObject != m_backObject) {
        m_objects[m_frontObject].reset();
        m_frontObject = m_backObject;
    }
    if (m_frontChildren != m_backChildren) {
        // The old front map is emptied so it holds no child references; it becomes the free slot
        // for the next fork.
        m_children[m_frontChildren].clear();
        m_frontChildren = m_backChildren;
    }
    if (m_offscreen[kFront]) {
        // The front now shows the back page's image. Both drawn flags survive only if both pages
        // had been drawn, otherwise both are cleared; for example, a drawn back page with an
        // undrawn front leaves both false, so the shared image is redrawn before it is shown.
        m_offscreen[kFront] = m_offscreen[kBack];
        if (!(m_offscreenDrawn[kFront] && m_offscreenDrawn[kBack]))
            m_offscreenDrawn[kFront] = m_offscreenDrawn[kBack] = false;
    }
}

// ---- outlines ----

void CLayerSet::getBounds(std::vector<CPolygon>& polygons, const CMatrix2D& m, bool matrixIncludesSelf) const
{
    // A wrapper's outlines are those of its front object.
    if (m_kind != kGroup) {
        front().getBounds(polygons, m, matrixIncludesSelf);
        return;
    }
    CMatrix2D matrix = m;
    // Unless the caller's matrix already includes this group, the holder's local transform is
    // added, so the children's outlines land in the caller's space.
    if (!matrixIncludesSelf) {
        if (auto* holder = dynamic_cast<const CDisplayObject*>(m_objects[m_frontObject].get()))
            holder->applyLocalTransform(matrix);
    }
    getChildrenBounds(polygons, matrix, false);
}

void CLayerSet::getBackBounds(std::vector<CPolygon>& polygons, const CMatrix2D& m, bool matrixIncludesSelf) const
{
    // Works as getBounds does, but with the back object and the back children, which are the front
    // ones until a change forks them.
    const IDisplayObject& object = *m_objects[m_backObject];
    if (m_kind != kGroup) {
        object.getBounds(polygons, m, matrixIncludesSelf);
        return;
    }
    CMatrix2D matrix = m;
    if (!matrixIncludesSelf) {
        if (auto* holder = dynamic_cast<const CDisplayObject*>(&object)) holder->applyLocalTransform(matrix);
    }
    getChildrenBounds(polygons, matrix, true);
}

void CLayerSet::getChildrenBounds(std::vector<CPolygon>& polygons, const CMatrix2D& m, bool back) const
{
    // Each child appends to the same vector: wrappers add their object's outline and groups
    // recurse.
    for (const auto& [name, child] : back ? getBackChildren() : getFrontChildren()) {
        if (back) child->getBackBounds(polygons, m, false);
        else child->getBounds(polygons, m, false);
    }
}

// ---- ILayer ----

std::shared_ptr<ISurface> CLayerSet::getSurface() const
{
    if (ILayer* image = frontImage()) return image->getSurface();
    // A composing group reports the surface of its front offscreen image.
    if (m_offscreen[kFront]) return m_offscreen[kFront]->getSurface();
    return nullptr;
}

std::shared_ptr<ISurface> CLayerSet::getMask() const
{
    if (ILayer* image = frontImage()) return image->getMask();
    if (m_offscreen[kFront]) return m_offscreenMask;
    return nullptr;
}

uint32_t CLayerSet::getColorKey() const
{
    ILayer* image = frontImage();
    // Without an image, the getters answer neutral values: zero, an empty range, false or null.
    return image ? image->getColorKey() : 0;
}

std::pair<int32_t, int32_t> CLayerSet::getMaskRange() const
{
    ILayer* image = frontImage();
    return image ? image->getMaskRange() : std::pair<int32_t, int32_t>(0, 0);
}

int32_t CLayerSet::getClickableThreshold() const
{
    ILayer* image = frontImage();
    return image ? image->getClickableThreshold() : 0;
}

bool CLayerSet::isDraggable() const
{
    ILayer* image = frontImage();
    return image && image->isDraggable();
}

const CRectF& CLayerSet::getDragArea() const
{
    // The static empty rectangle lets a set with no image still return a reference that outlives
    // the call.
    static const CRectF none;
    ILayer* image = frontImage();
    return image ? image->getDragArea() : none;
}

const CScriptBlock* CLayerSet::getEventHandler(int kind) const
{
    ILayer* image = frontImage();
    return image ? image->getEventHandler(kind) : nullptr;
}

bool CLayerSet::isEventEnabled(int kind) const
{
    ILayer* image = frontImage();
    return image && image->isEventEnabled(kind);
}

void CLayerSet::setSurface(std::shared_ptr<ISurface> surface)
{
    // Setters on a set with no image do nothing. On an image wrapper only the front copy changes,
    // so a forked back copy keeps its old value.
    if (ILayer* image = frontImage()) image->setSurface(std::move(surface));
}

bool CLayerSet::setMask(std::shared_ptr<ISurface> mask)
{
    ILayer* image = frontImage();
    // Without an image setMask returns true; it is the only setter here that can report this.
    return image ? image->setMask(std::move(mask)) : true;
}

void CLayerSet::setColorKey(uint32_t color)
{
    if (ILayer* image = frontImage()) image->setColorKey(color);
}

void CLayerSet::setMaskRange(std::pair<int32_t, int32_t> range)
{
    if (ILayer* image = frontImage()) image->setMaskRange(range);
}

void CLayerSet::setClickableThreshold(int32_t threshold)
{
    if (ILayer* image = frontImage()) image->setClickableThreshold(threshold);
}

void CLayerSet::setDraggable(bool draggable)
{
    if (ILayer* image = frontImage()) image->setDraggable(draggable);
}

void CLayerSet::setDragArea(const CRectF& area)
{
    if (ILayer* image = frontImage()) image->setDragArea(area);
}

void CLayerSet::setEventHandler(int kind, const CScriptBlock* handler)
{
    if (ILayer* image = frontImage()) image->setEventHandler(kind, handler);
}

void CLayerSet::setEventEnabled(int kind, bool enabled)
{
    if (m_kind == kImageWrapper) {
        // Both slots are set, so the choice survives the next commit whichever copy becomes the
        // front; with no fork both name one object, which gets the call twice.
        for (int slot : {m_frontObject, m_backObject}) {
            if (auto* image = dynamic_cast<ILayer*>(m_objects[slot].get())) image->setEventEnabled(kind, enabled);
        }
    } else if (m_kind == kGroup) {
        // Every child of both maps is set, recursively through groups, and a child shared by both
        // maps gets the call once per map.
        for (const auto& page : m_children) {
            for (const auto& [name, child] : page) child->setEventEnabled(kind, enabled);
        }
    }
}

void CLayerSet::updateDrag()
{
    // Only an image wrapper's front image tracks dragging.
    if (ILayer* image = frontImage()) image->updateDrag();
}

}  // namespace quorvel
