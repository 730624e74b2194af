// CLayerSet: a node of the named layer tree - a group of named children, or a
// wrapper around one display object or one image layer - with a front page
// that is shown and a back page that scripts change until the next commit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "layer/display_object.h"
#include "layer/layer.h"

namespace quorvel {

class IGraphicsRenderer;

class CLayerSet : public virtual ILayer {
public:
    enum Kind : int32_t { kGroup = 0, kObjectWrapper = 1, kImageWrapper = 2 };

    // The display object of a group: its transform and opacity apply to all
    // children, because its hooks hand the world matrix on to the set.
    class CPropertyHolder : public CDisplayObject {
    public:
        explicit CPropertyHolder(CLayerSet* owner) : m_owner(owner) {}
        std::shared_ptr<IDisplayObject> clone(bool withProperties) const override;
        void copyProperties(const CPropertyHolder& other) { copyPropertiesFrom(other); }
        void onUpdate(const CMatrix2D& worldMatrix, float alpha, int32_t dirtyFlags) override;
        void onDraw(const CMatrix2D& worldMatrix, float alpha, int32_t dirtyFlags) override;

    private:
        CLayerSet* m_owner;  // the set owns its holders, so it outlives them
    };

    // Children by name in drawing order (see compareNames). Lookups treat
    // names of equal integer value as the same name ("01" finds "1").
    class CChildMap {
    public:
        using value_type = std::pair<std::string, std::shared_ptr<CLayerSet>>;
        using const_iterator = std::vector<value_type>::const_iterator;
        using const_reverse_iterator = std::vector<value_type>::const_reverse_iterator;

        const_iterator begin() const { return m_entries.begin(); }
        const_iterator end() const { return m_entries.end(); }
        const_reverse_iterator rbegin() const { return m_entries.rbegin(); }
        const_reverse_iterator rend() const { return m_entries.rend(); }
        size_t size() const { return m_entries.size(); }
        bool empty() const { return m_entries.empty(); }
        std::shared_ptr<CLayerSet> find(std::string_view name) const;
        // Adds or replaces; an existing entry keeps its place and its name.
        void set(std::string_view name, std::shared_ptr<CLayerSet> layer);
        // False when there was no such name.
        bool erase(std::string_view name);
        void clear()
        {
            m_entries.clear();
            m_index.clear();
            m_integerNames = 0;
            m_sorted = true;
        }

    private:
        // One key for all names that compare equal ("01", "1" and "+1" are
        // not all integer names, but "01" and "1" are, and share a key).
        static std::string key(std::string_view name);
        // Names of one kind (all integer names, or none) are totally
        // ordered; only then may a position be found by halving.
        bool canHalve(std::string_view name) const;
        // The position of the entry equal to name, or size().
        size_t position(std::string_view name) const;

        std::vector<value_type> m_entries;
        std::unordered_map<std::string, std::shared_ptr<CLayerSet>> m_index;
        size_t m_integerNames = 0;
        // The entries are in order (checked again whenever the names become
        // of one kind after a mix, which orders them by insertion only).
        bool m_sorted = true;
    };

    // scene: the scene the set draws in, whose renderer makes the offscreen
    // images of a group; may be null when the set is drawn nowhere. object:
    // the wrapped display object (an ILayer for kImageWrapper), which joins
    // the scene; a group makes its own property holder.
    CLayerSet(int32_t kind, CScene* scene, std::shared_ptr<IDisplayObject> object = {});
    CLayerSet(const CLayerSet&) = delete;
    CLayerSet& operator=(const CLayerSet&) = delete;
    ~CLayerSet() override;

    // Name order: two integers (optional '-', decimal digits; the empty name is
    // 0) by value, anything else byte by byte with a proper prefix first.
    static int compareNames(std::string_view a, std::string_view b);
    // Splits at the first single-byte '.': in a Shift_JIS game a lead byte
    // takes its trail byte with it; in a UTF-8 game (utf8) no byte of a
    // multibyte character can be a dot, so nothing is skipped. False (head =
    // path, rest empty) when there is none.
    static bool splitPath(std::string_view path, std::string& head, std::string& rest, bool utf8 = false);

    // IDisplayObject: acts on the front object (the shown copy).
    std::shared_ptr<IDisplayObject> clone(bool withProperties) const override;
    void update(const CMatrix2D& parentMatrix, float parentAlpha) override;
    void draw(const CMatrix2D& parentMatrix, float parentAlpha) override;
    float getX() const override { return front().getX(); }
    float getY() const override { return front().getY(); }
    float getRight() const override { return front().getRight(); }
    float getBottom() const override { return front().getBottom(); }
    float getWidth() const override { return front().getWidth(); }
    float getHeight() const override { return front().getHeight(); }
    float getAlpha() const override { return front().getAlpha(); }
    float getAnchorX() const override { return front().getAnchorX(); }
    float getAnchorY() const override { return front().getAnchorY(); }
    float getXScale() const override { return front().getXScale(); }
    float getYScale() const override { return front().getYScale(); }
    float getRotate() const override { return front().getRotate(); }
    bool getReverseX() const override { return front().getReverseX(); }
    bool getReverseY() const override { return front().getReverseY(); }
    const CRectF& getClip() const override { return front().getClip(); }
    int32_t getLayerMode() const override { return front().getLayerMode(); }
    bool isVisible() const override { return front().isVisible(); }
    int32_t getDirtyFlags() const override { return front().getDirtyFlags(); }
    void setX(float value) override { front().setX(value); }
    void setY(float value) override { front().setY(value); }
    void setAlpha(float value) override { front().setAlpha(value); }
    void setAnchorX(float value) override { front().setAnchorX(value); }
    void setAnchorY(float value) override { front().setAnchorY(value); }
    void setXScale(float value) override { front().setXScale(value); }
    void setYScale(float value) override { front().setYScale(value); }
    void setRotate(float degrees) override { front().setRotate(degrees); }
    void setReverseX(bool value) override { front().setReverseX(value); }
    void setReverseY(bool value) override { front().setReverseY(value); }
    void setClip(const CRectF& clip) override { front().setClip(clip); }
    void setLayerMode(int32_t mode) override { front().setLayerMode(mode); }
    void setVisible(bool value) override { front().setVisible(value); }
    void addDirtyFlags(int32_t mask) override { front().addDirtyFlags(mask); }
    CScene* getScene() const override { return m_scene; }
    // Both page copies of the object and every child of both pages join it.
    void setScene(CScene* scene) override;
    void getBounds(std::vector<CPolygon>& polygons, const CMatrix2D& m, bool matrixIncludesSelf) const override;

    // ILayer: an image wrapper passes these to its front image layer; other
    // kinds have no image (a group composing offscreen shows its offscreen
    // image and mask) and ignore the setters.
    std::shared_ptr<ISurface> getSurface() const override;
    std::shared_ptr<ISurface> getMask() const override;
    uint32_t getColorKey() const override;
    std::pair<int32_t, int32_t> getMaskRange() const override;
    int32_t getClickableThreshold() const override;
    bool isDraggable() const override;
    const CRectF& getDragArea() const override;
    const CScriptBlock* getEventHandler(int kind) const override;
    bool isEventEnabled(int kind) const override;
    void setSurface(std::shared_ptr<ISurface> surface) override;
    bool setMask(std::shared_ptr<ISurface> mask) override;
    void setColorKey(uint32_t color) override;
    void setMaskRange(std::pair<int32_t, int32_t> range) override;
    void setClickableThreshold(int32_t threshold) override;
    void setDraggable(bool draggable) override;
    void setDragArea(const CRectF& area) override;
    void setEventHandler(int kind, const CScriptBlock* handler) override;
    // On an image wrapper both copies; on a group every child of both pages.
    void setEventEnabled(int kind, bool enabled) override;
    void updateDrag() override;

    virtual void updateBack(const CMatrix2D& parentMatrix, float parentAlpha);
    virtual void drawBack(const CMatrix2D& parentMatrix, float parentAlpha);
    virtual int32_t getKind() const { return m_kind; }
    // The back copy; the front one while no change is pending.
    virtual std::shared_ptr<IDisplayObject> getBackObject() const;
    // The back copy, cloned with all properties from the front on first use.
    virtual std::shared_ptr<IDisplayObject> editBackObject();
    // The layer at a dotted path in the back pages; null when missing or when
    // the path runs through a layer that is not a group.
    virtual std::shared_ptr<CLayerSet> findLayer(std::string_view path) const;
    virtual const CChildMap& getFrontChildren() const { return m_children[m_frontChildren]; }
    virtual const CChildMap& getBackChildren() const { return m_children[m_backChildren]; }
    // Something in that page changed since it was last drawn.
    virtual bool isDirty(bool back) const;
    // Adds, replaces or (null layer) removes the layer at a dotted path in the
    // back pages, making empty groups for missing components. True when
    // nothing was changed because the path runs through a non-group.
    virtual bool setLayer(std::string_view path, std::shared_ptr<CLayerSet> layer);
    // Paths of more parts than this are refused (setLayer answers true).
    static constexpr size_t kMaxPathDepth = 64;
    // The number of parts of a dotted path.
    static size_t pathDepth(std::string_view path, bool utf8);
    // Adds, replaces or (null layer) removes a direct child in the front and
    // the back page at once: for what the engine itself shows and takes away
    // outside the page flip (the click-wait mark).
    void setLayerInBothPages(const std::string& name, std::shared_ptr<CLayerSet> layer);
    // Compose this group's children into one image before drawing them, so
    // that its opacity and mask apply to the whole. True on failure.
    virtual bool setIntermediateRender(bool on, std::shared_ptr<ISurface> mask = {});
    virtual void getBackBounds(std::vector<CPolygon>& polygons, const CMatrix2D& m, bool matrixIncludesSelf) const;
    // Back pages become front pages, children first.
    virtual void commit();
    // The children of the page being traversed, updated topmost first.
    virtual void updateChildren(const CMatrix2D& matrix, float alpha);
    // The children of the page being traversed, drawn bottom first.
    virtual void drawChildren(const CMatrix2D& matrix, float alpha);
    // The outlines of a page's children, each through its own transform.
    virtual void getChildrenBounds(std::vector<CPolygon>& polygons, const CMatrix2D& m, bool back) const;

    // A video source makes the layer dirty and refreshes its image before each
    // back-page draw.
    virtual bool hasVideoSource() const { return false; }
    virtual void refreshVideoSource() {}

    std::shared_ptr<IDisplayObject> getFrontObject() const { return m_objects[m_frontObject]; }
    bool isIntermediateRender() const { return m_offscreen[0] != nullptr; }
    IGraphicsRenderer* getRenderer() const { return m_scene ? m_scene->renderer() : nullptr; }

protected:
    // A new empty set of the caller's class; clone and the creation of
    // intermediate groups go through it.
    virtual std::shared_ptr<CLayerSet> newSet(int32_t kind, std::shared_ptr<IDisplayObject> object) const;

    IDisplayObject& front() const { return *m_objects[m_frontObject]; }
    ILayer* frontImage() const;

private:
    enum Page { kFront = 0, kBack = 1 };


    void composeOffscreen(const CMatrix2D& matrix, float alpha, Page page);
    void setLayerHere(const std::string& name, std::shared_ptr<CLayerSet> layer);

    const int32_t m_kind;
    CScene* m_scene;
    std::shared_ptr<IDisplayObject> m_objects[2];
    int m_frontObject = 0;
    int m_backObject = 0;
    CChildMap m_children[2];
    int m_frontChildren = 0;
    int m_backChildren = 0;
    // The page whose traversal is running, for the holder's hooks.
    Page m_pass = kFront;
    // Offscreen composition: the image layer per page (shared until the back
    // page is first drawn), whether that page has been drawn into it since
    // the last change, and the optional mask.
    std::shared_ptr<ILayer> m_offscreen[2];
    bool m_offscreenDrawn[2] = {false, false};
    std::shared_ptr<ISurface> m_offscreenMask;
};

}  // namespace quorvel
