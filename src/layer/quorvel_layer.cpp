// CQuorvelLayer: layer properties from tag parameters, the lyedit pixel
// filters, and the bookkeeping the engine keeps per layer.
#include "layer/quorvel_layer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "gfx/blend_kernels.h"
#include "gfx/blit.h"
#include "layer/graphics_renderer.h"
#include "gfx/surface.h"
#include "layer/animation_layer.h"
#include "layer/tween_registry.h"

namespace quorvel {

namespace {

// Error texts returned by the edit functions; callers get them back as std::string, and
// editFramePixels tells kNoPixels from other errors by comparing the text.
const char* const kFileNotFound = "指定されたファイルは見つからないか、非対応形式です。";
const char* const kEconomized =
    "この画像は別のレイヤーに economize=\"1\" で読み込まれているため、使用できません。";
const char* const kNoSurface = "このレイヤーにはサーフェイスがありません。";
const char* const kNoPixels = "このレイヤーはピクセル操作できません。";
const char* const kFrameWithoutSurface = "このアニメーションレイヤーにはサーフェイスが含まれていないフレームがあります。";
const char* const kFrameWithoutPixels = "このアニメーションレイヤーにはピクセル操作できないフレームがあります。";

// A text that does not start with a number gives 0, so a malformed value becomes 0 rather than an
// error.
float Number(const std::string& text)
{
    return static_cast<float>(std::atof(text.c_str()));
}

// atoi without its undefined overflow: out-of-range values are clamped.
int32_t Integer(const std::string& text)
{
    // strtoll reads into a wider type first, so "5000000000" clamps to INT32_MAX and "-5000000000"
    // to INT32_MIN; text that is not a number gives 0.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

uint32_t HexColor(const std::string& text)
{
    // Read as hexadecimal without a prefix, so "ff8000" gives 0x00FF8000; the filters below take
    // the low byte as blue, the next as green, then red, then alpha.
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

bool Flag(const std::string& text)
{
    // Only the exact text "0" is false; an empty value, "false" or "00" all count as true.
    return text != "0";
}

// Empty fields are kept: "1,2,,4" gives four fields with an empty third, "a," gives "a" and "",
// and an empty text gives one empty field.
std::vector<std::string> SplitFields(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

// Runs op(b, g, r, a) over every pixel of a 32-bit image.
template <typename Op>
void ForEachPixel(ISurface& surface, Op op)
{
    const int32_t width = surface.getWidth();
    for (int32_t y = 0; y < surface.getHeight(); ++y) {
        // Each row is fetched by index rather than by stepping a pointer, so padding between rows
        // is never touched; within a row every pixel is four bytes, passed in memory order.
        uint8_t* p = surface.getRow(y);
        for (int32_t x = 0; x < width; ++x, p += 4) op(p[0], p[1], p[2], p[3]);
    }
}

// Where the blend image, placed at (left, top), overlaps the target.
std::string BlendImage(ISurface& target, const CScriptBlock& tag, IFilterContext* context)
{
    // With no context there is nothing to load from, so a missing context reports the same error
    // as a missing file.
    std::shared_ptr<ISurface> image = context ? context->loadImage(tag.Get("file")) : nullptr;
    if (!image) return kFileNotFound;
    std::string error;
    image->lock();
    // A loaded image whose first row cannot be read has no pixels to blend from and gives the
    // kEconomized error.
    if (!image->getRow(0)) {
        error = kEconomized;
    } else if (image->getFormat() != ISurface::PIXEL_8) {
        CRect part;
        int32_t x, y;
        // Only when some of the image placed at (left, top) lands on the target is the blend done;
        // part, x and y are the visible piece and where it goes. Missing left or top read as 0.
        if (ClipToTarget(target.getWidth(), target.getHeight(), CRect(0, 0, image->getWidth(), image->getHeight()),
                         Integer(tag.Get("left")), Integer(tag.Get("top")), part, x, y))
            context->blendNormal(target, x, y, *image, part);
    }
    // The unlock and the release run on every path after a successful load, including the
    // kEconomized one.
    image->unlock();
    context->releaseImage(image);
    return error;
}

}  // namespace

void IFilterContext::blendNormal(ISurface& target, int32_t x, int32_t y, ISurface& source, const CRect& sourceRect)
{
    // Either side being one-byte returns before blending; otherwise the whole sourceRect is
    // blended in the normal mode at opacity 255.
    if (source.getFormat() == ISurface::PIXEL_8 || target.getFormat() == ISurface::PIXEL_8) return;
    BlendClipped(target, x, y, source, sourceRect, blend::kNormal, 255);
}

CQuorvelLayer::CQuorvelLayer(int32_t kind, CScene* scene, std::shared_ptr<IDisplayObject> object)
    : CLayerSet(kind, scene, std::move(object))
{
}

std::shared_ptr<IDisplayObject> CQuorvelLayer::clone(bool withProperties) const
{
    std::shared_ptr<IDisplayObject> copy = CLayerSet::clone(withProperties);
    // The base clone may return an object that is not a CQuorvelLayer, so the extra fields are
    // copied only when the cast succeeds and properties were asked for. The creating tag is
    // shared, not copied.
    if (auto layer = std::dynamic_pointer_cast<CQuorvelLayer>(copy); layer && withProperties) {
        layer->m_baseOpacity = m_baseOpacity;
        layer->m_creatingTag = m_creatingTag;
    }
    return copy;
}

std::shared_ptr<CLayerSet> CQuorvelLayer::newSet(int32_t kind, std::shared_ptr<IDisplayObject> object) const
{
    // Children made by the set are CQuorvelLayers bound to this layer's scene.
    return std::make_shared<CQuorvelLayer>(kind, getScene(), std::move(object));
}

void CQuorvelLayer::collectLayers(const std::string& path, LayerMap& out, const std::string& prefix) const
{
    // With a path, only that layer and, if it is a group, its subtree are collected; a path that
    // does not resolve adds nothing. For path "a" holding group member "b" and prefix "p.", the
    // keys are "p.a" and "p.a.b".
    if (!path.empty()) {
        std::shared_ptr<CQuorvelLayer> layer = findQuorvelLayer(path);
        if (!layer) return;
        out[prefix + path] = layer;
        if (layer->getKind() == kGroup) layer->collectLayers({}, out, prefix + path + ".");
        return;
    }
    // Without a path, only the back page's children are walked, and entries that are not
    // CQuorvelLayers are skipped together with anything below them.
    for (const auto& [name, child] : getBackChildren()) {
        auto layer = std::dynamic_pointer_cast<CQuorvelLayer>(child);
        if (!layer) continue;
        out[prefix + name] = layer;
        if (layer->getKind() == kGroup) layer->collectLayers({}, out, prefix + name + ".");
    }
}

void CQuorvelLayer::collectAllLayers(std::vector<std::shared_ptr<CQuorvelLayer>>& out) const
{
    // seen holds every child visited, so a child that appears on both pages, or twice in the tree,
    // is reported and descended once.
    std::unordered_set<const CLayerSet*> seen;
    auto walk = [&](auto& self, const CLayerSet& set) -> void {
        for (const CChildMap* page : {&set.getFrontChildren(), &set.getBackChildren()}) {
            for (const auto& [name, child] : *page) {
                if (!seen.insert(child.get()).second) continue;
                if (auto layer = std::dynamic_pointer_cast<CQuorvelLayer>(child)) out.push_back(layer);
                // Children that are not CQuorvelLayers are still descended, so layers below them
                // are collected.
                self(self, *child);
            }
        }
    };
    walk(walk, *this);
}

void CQuorvelLayer::setProperties(const CScriptBlock& tag)
{
    // The properties go to the back object, the copy on the page being edited.
    applyProperties(*editBackObject(), tag);
}

void CQuorvelLayer::applyProperties(IDisplayObject& object, const CScriptBlock& tag)
{
    const auto& p = tag.params;
    // Looks a key up without inserting it; a pointer to the value lets each property below be set
    // only when the tag names it.
    auto value = [&p](const char* key) -> const std::string* {
        auto it = p.find(key);
        return it == p.end() ? nullptr : &it->second;
    };
    if (auto v = value("left")) object.setX(Number(*v));
    if (auto v = value("top")) object.setY(Number(*v));
    // alpha is on a 0 to 255 scale: "128" becomes 128 / 255, about 0.502.
    if (auto v = value("alpha")) object.setAlpha(static_cast<float>(std::atof(v->c_str()) / 255.0));
    if (auto v = value("anchorx")) object.setAnchorX(Number(*v));
    if (auto v = value("anchory")) object.setAnchorY(Number(*v));
    if (auto v = value("rotate")) object.setRotate(Number(*v));
    // The scales are percentages: "50" becomes 0.5 and "200" becomes 2.0.
    if (auto v = value("xscale")) object.setXScale(static_cast<float>(std::atof(v->c_str()) / 100.0));
    if (auto v = value("yscale")) object.setYScale(static_cast<float>(std::atof(v->c_str()) / 100.0));
    if (auto v = value("reversex")) object.setReverseX(Flag(*v));
    if (auto v = value("reversey")) object.setReverseY(Flag(*v));
    if (auto v = value("visible")) object.setVisible(Flag(*v));
    // clip needs exactly four comma-separated numbers; any other count leaves the clip as it was.
    if (auto v = value("clip")) {
        const std::vector<std::string> f = SplitFields(*v, ',');
        if (f.size() == 4) object.setClip(CRectF(Number(f[0]), Number(f[1]), Number(f[2]), Number(f[3])));
    }
    // A mode name not among these four leaves the layer mode unchanged.
    if (auto v = value("layermode")) {
        if (*v == "normal") object.setLayerMode(0);
        else if (*v == "add") object.setLayerMode(1);
        else if (*v == "screen") object.setLayerMode(4);
        else if (*v == "multiply") object.setLayerMode(2);
    }
}

CQuorvelLayer::~CQuorvelLayer() { stopTweens(); }

void CQuorvelLayer::stopTweens()
{
    std::set<int> tweens;
    // m_tweens is emptied before any registry call, so the layer holds no ids afterwards; without
    // a scene the ids are simply dropped.
    tweens.swap(m_tweens);
    if (CScene* scene = getScene())
        for (int id : tweens) scene->tweens().stop(id);
}

void CQuorvelLayer::finishTweens()
{
    // Completion actions may add tweens to this layer; those stay.
    std::set<int> tweens;
    tweens.swap(m_tweens);
    if (CScene* scene = getScene())
        for (int id : tweens) scene->tweens().finish(id);
}

void CQuorvelLayer::suspendDrag(bool suspend)
{
    ILayer* front = dynamic_cast<ILayer*>(getFrontObject().get());
    ILayer* back = dynamic_cast<ILayer*>(getBackObject().get());
    // When both pages hold the same object it is handled once, in slot 0, so a second pass cannot
    // overwrite what the first saved.
    if (back == front) back = nullptr;
    ILayer* copies[2] = {front, back};
    for (int i = 0; i < 2; ++i) {
        ILayer* copy = copies[i];
        // Only image wrappers take part; other kinds neither save nor change dragging.
        if (!copy || getKind() != kImageWrapper) continue;
        if (suspend) {
            // A second suspension keeps what the first one saw.
            m_dragSuspended[i] = m_dragSuspended[i] || copy->isDraggable();
            copy->setDraggable(false);
        } else if (m_dragSuspended[i]) {
            copy->setDraggable(true);
        }
    }
    // After a resume both slots are cleared, so the next suspension records afresh.
    if (!suspend) m_dragSuspended[0] = m_dragSuspended[1] = false;
}

std::string CQuorvelLayer::applyFilter(ISurface& surface, const CScriptBlock& tag, IFilterContext* context)
{
    // A one-byte image returns success unchanged and is never locked.
    if (surface.getFormat() == ISurface::PIXEL_8) return {};  // the filters work on colour pixels
    surface.lock();
    // A surface whose first row cannot be read is unlocked again before the error returns, so
    // locks stay paired.
    if (!surface.getRow(0)) {
        surface.unlock();
        return kNoPixels;
    }
    std::string error;
    const std::string& mode = tag.Get("mode");
    if (mode == "negative") {
        // Alpha is left alone: a pixel (10, 20, 30, 200) becomes (245, 235, 225, 200).
        ForEachPixel(surface, [](uint8_t& b, uint8_t& g, uint8_t& r, uint8_t&) {
            b = static_cast<uint8_t>(255 - b);
            g = static_cast<uint8_t>(255 - g);
            r = static_cast<uint8_t>(255 - r);
        });
    } else if (mode == "gray") {
        ForEachPixel(surface, [](uint8_t& b, uint8_t& g, uint8_t& r, uint8_t&) {
            // The weights add up to about 1, so white stays 255 and a red of 255 alone gives about
            // 76.
            const float v = r * 0.298912f + g * 0.586611f + b * 0.114478f;
            b = g = r = static_cast<uint8_t>(static_cast<int32_t>(v));
        });
    } else if (mode == "sepia") {
        ForEachPixel(surface, [](uint8_t& b, uint8_t& g, uint8_t& r, uint8_t&) {
            const float v = r * 0.298912f + g * 0.586611f + b * 0.114478f;
            // Each channel is the gray value scaled by a fraction of 256: gray 255 gives red 239,
            // green 199 and blue 144.
            r = static_cast<uint8_t>(static_cast<int32_t>(v * 240) >> 8);
            g = static_cast<uint8_t>(static_cast<int32_t>(v * 200) >> 8);
            b = static_cast<uint8_t>(static_cast<int32_t>(v * 145) >> 8);
        });
    } else if (mode == "add") {
        const uint32_t color = HexColor(tag.Get("color"));
        ForEachPixel(surface, [color](uint8_t& b, uint8_t& g, uint8_t& r, uint8_t& a) {
            // All four bytes, alpha included, take their byte of the colour with saturation: blue
            // 250 plus 0x10 stays at 255 rather than wrapping to 10.
            uint8_t* bytes[4] = {&b, &g, &r, &a};
            for (int i = 0; i < 4; ++i) {
                const uint32_t sum = *bytes[i] + ((color >> (8 * i)) & 0xFF);
                *bytes[i] = static_cast<uint8_t>(std::min<uint32_t>(sum, 255));
            }
        });
    } else if (mode == "multiply") {
        const uint32_t color = HexColor(tag.Get("color"));
        ForEachPixel(surface, [color](uint8_t& b, uint8_t& g, uint8_t& r, uint8_t&) {
            // Dividing by 256 rather than 255 keeps a channel from reaching full: 255 times 0xFF
            // gives 254. Alpha is untouched.
            b = static_cast<uint8_t>(b * (color & 0xFF) >> 8);
            g = static_cast<uint8_t>(g * ((color >> 8) & 0xFF) >> 8);
            r = static_cast<uint8_t>(r * ((color >> 16) & 0xFF) >> 8);
        });
    } else if (mode == "blend") {
        // Only the blend mode can fail after the lock; an unknown or missing mode leaves the
        // pixels as they were and succeeds.
        error = BlendImage(surface, tag, context);
    }
    // Pixels are committed before the unlock on every mode, including a failed blend.
    surface.commitPixels();
    surface.unlock();
    return error;
}

std::shared_ptr<ISurface> CQuorvelLayer::copyPixels(ISurface& source) const
{
    source.lock();
    std::shared_ptr<ISurface> copy;
    // A source whose first row cannot be read gives a null copy.
    if (source.getRow(0)) {
        // Without a renderer the copy is a plain CSurface.
        copy = getRenderer() ? getRenderer()->createSurface() : std::make_shared<CSurface>();
        // create returning zero is success; a failed creation drops the copy, so the caller sees
        // null.
        if (copy && !copy->create(source.getWidth(), source.getHeight(), source.getFormat(), 0)) {
            const size_t pitch = static_cast<size_t>(source.getPitch());
            copy->lock();
            for (int32_t y = 0; y < source.getHeight(); ++y) {
                uint8_t* to = copy->getRow(y);
                // The row loop stops at the first row of the copy that cannot be written.
                if (!to) break;
                std::memcpy(to, source.getRow(y), pitch);
            }
            copy->commitPixels();
            copy->unlock();
        } else {
            copy.reset();
        }
    }
    source.unlock();
    return copy;
}

namespace {

// Replacing the image drops the mask; the copy has the same size and format,
// so the mask still fits and is kept.
void ReplaceImage(ILayer& layer, std::shared_ptr<ISurface> image)
{
    std::shared_ptr<ISurface> mask = layer.getMask();
    layer.setSurface(std::move(image));
    if (mask) layer.setMask(mask);
}

}  // namespace

std::string CQuorvelLayer::editPixels(const CScriptBlock& tag, IFilterContext* context)
{
    // An object wrapper holding an animation layer has its frames edited; any other kind but an
    // image wrapper has no surface to edit.
    if (getKind() == kObjectWrapper && std::dynamic_pointer_cast<CAnimationLayer>(getBackObject()))
        return editFramePixels(tag, context);
    if (getKind() != kImageWrapper) return kNoSurface;
    auto image = std::dynamic_pointer_cast<ILayer>(editBackObject());
    std::shared_ptr<ISurface> source = image ? image->getSurface() : nullptr;
    if (!source) return kNoSurface;
    // The filter runs on a copy, and an error returns before the copy is given to the layer, so
    // the current image stays as it was.
    std::shared_ptr<ISurface> copy = copyPixels(*source);
    if (!copy) return kNoPixels;
    std::string error = applyFilter(*copy, tag, context);
    if (!error.empty()) return error;
    ReplaceImage(*image, std::move(copy));
    return {};
}

std::string CQuorvelLayer::editFramePixels(const CScriptBlock& tag, IFilterContext* context)
{
    // Every frame is copied and filtered before any is replaced, so that a
    // frame that cannot be edited leaves all of them as they were.
    auto animation = std::dynamic_pointer_cast<CAnimationLayer>(editBackObject());
    if (!animation) return kNoSurface;
    std::vector<std::pair<std::shared_ptr<ILayer>, std::shared_ptr<ISurface>>> edits;
    for (const auto& [offset, frame] : animation->getFrames()) {
        // A null frame is skipped rather than counted as missing a surface.
        if (!frame) continue;  // the end mark
        std::shared_ptr<ISurface> source = frame->getSurface();
        if (!source) return kFrameWithoutSurface;
        std::shared_ptr<ISurface> copy = copyPixels(*source);
        if (!copy) return kFrameWithoutPixels;
        edits.emplace_back(frame, std::move(copy));
    }
    for (auto& [frame, copy] : edits) {
        std::string error = applyFilter(*copy, tag, context);
        // The frame-specific text replaces kNoPixels so the error names the animation layer's
        // frames.
        if (error == kNoPixels) return kFrameWithoutPixels;
        if (!error.empty()) return error;
    }
    for (auto& [frame, copy] : edits) ReplaceImage(*frame, std::move(copy));
    // The animation layer is marked for a new appearance once every frame has its new image.
    animation->addDirtyFlags(kDirtyAppearance);
    return {};
}

}  // namespace quorvel
