// CQuorvelLayer: the layer-tree node the engine instantiates. It adds to the
// set what scripts need: the property applier of lyprop, the pixel filters of
// lyedit, the tweens running on it and the record of its creating tag.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "layer/layer_set.h"
#include "script/script_block.h"

namespace quorvel {

class ISurface;

// What the blend filter needs from the stage: images by name through the
// surface cache, and the normal blend kernel.
class IFilterContext {
public:
    virtual ~IFilterContext() = default;
    // nullptr when the file is missing or is not a supported image.
    virtual std::shared_ptr<ISurface> loadImage(const std::string& name) = 0;
    // Gives an image from loadImage back to the cache.
    virtual void releaseImage(const std::shared_ptr<ISurface>& image) = 0;
    // Blends sourceRect of source over target with its top-left corner at
    // (x, y), in the normal mode at full opacity; the filter passes only the
    // part that lands on the target. A one-byte image on either side draws
    // nothing.
    virtual void blendNormal(ISurface& target, int32_t x, int32_t y, ISurface& source, const CRect& sourceRect);
};

class CQuorvelLayer : public CLayerSet {
public:
    using LayerMap = std::map<std::string, std::shared_ptr<CQuorvelLayer>>;

    CQuorvelLayer(int32_t kind, CScene* scene, std::shared_ptr<IDisplayObject> object = {});
    // A deleted layer's tweens stop where they are.
    ~CQuorvelLayer() override;

    // With properties the base opacity and the creating tag come along.
    std::shared_ptr<IDisplayObject> clone(bool withProperties) const override;

    // The layer at path (or with an empty path every layer of the back pages)
    // and everything below it, keyed by prefix + full dotted path.
    void collectLayers(const std::string& path, LayerMap& out, const std::string& prefix = {}) const;
    // Every layer below this one in either page, each once.
    void collectAllLayers(std::vector<std::shared_ptr<CQuorvelLayer>>& out) const;
    // The layer properties of a tag, applied to the back object.
    void setProperties(const CScriptBlock& tag);
    // The same properties on any display object (a message layer's, say).
    static void applyProperties(IDisplayObject& object, const CScriptBlock& tag);

    // Remembers a tween of the registry (CTweenRegistry) that acts on this layer.
    void addTween(int id) { m_tweens.insert(id); }
    const std::set<int>& getTweens() const { return m_tweens; }
    // Stops the tweens where they are (the layer is being destroyed).
    void stopTweens();
    // Moves the tweens to their final values and runs their completion
    // actions, which may delete this layer: callers hold a reference.
    void finishTweens();
    virtual bool isVideoPlaying() const { return false; }
    // true: dragging off, remembering which copies had it; false: back on.
    void suspendDrag(bool suspend);

    // A lyedit filter (tag parameter "mode") on a 32-bit image. The error
    // text, empty on success. context serves the blend mode.
    static std::string applyFilter(ISurface& surface, const CScriptBlock& tag, IFilterContext* context = nullptr);
    // Filters a private copy of the back image and gives it to the layer, so
    // that an image shared through the cache stays as it was; an animation
    // layer has each of its frames filtered so. The error text, empty on
    // success; on error every image is unchanged.
    virtual std::string editPixels(const CScriptBlock& tag, IFilterContext* context = nullptr);

    float getBaseOpacity() const { return m_baseOpacity; }
    void setBaseOpacity(float opacity) { m_baseOpacity = opacity; }
    const std::shared_ptr<const CScriptBlock>& getCreatingTag() const { return m_creatingTag; }
    void setCreatingTag(std::shared_ptr<const CScriptBlock> tag) { m_creatingTag = std::move(tag); }

    // Keeps something alive as long as this layer: a cached image's hold,
    // which gives the image back to the cache when the layer goes away.
    void holdResource(std::shared_ptr<void> resource) { m_resources.push_back(std::move(resource)); }

    std::shared_ptr<CQuorvelLayer> findQuorvelLayer(std::string_view path) const
    {
        return std::dynamic_pointer_cast<CQuorvelLayer>(findLayer(path));
    }

protected:
    std::shared_ptr<CLayerSet> newSet(int32_t kind, std::shared_ptr<IDisplayObject> object) const override;
    // A new surface of the renderer holding the pixels of source; null when
    // they cannot be read or copied.
    std::shared_ptr<ISurface> copyPixels(ISurface& source) const;
    std::string editFramePixels(const CScriptBlock& tag, IFilterContext* context);

private:
    float m_baseOpacity = 1.0f;
    std::shared_ptr<const CScriptBlock> m_creatingTag;
    std::set<int> m_tweens;
    std::vector<std::shared_ptr<void>> m_resources;
    // Per object slot (front/back copy): dragging was on when suspended.
    bool m_dragSuspended[2] = {false, false};
};

}  // namespace quorvel
