// CBackLog: the pages the player has read, kept as the tags that built them
// and the font stack each began with, and shown again by replaying those tags
// into a text layer: one page at a time in the page view (the runner's
// backlog state), or every page stacked in one tall layer of the tree in the
// scroll view, where only the pages in sight have a text layer.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "layer/display_object.h"
#include "save/serializer.h"
#include "script/script_block.h"
#include "text/font_property.h"
#include "text/text_layer.h"

namespace quorvel {

class CLinkableTextLayer;

// The engine's backlog settings: saved with the scenario and back to these
// defaults at every start, reset and load (whether the player may open the
// backlog is a player mode).
struct CBackLogSettings {
    std::string layerName = "backlog";
    bool write = true;
    bool includeFont = true;
    // Layers faded out while the page view is open.
    std::set<std::string> hideSet;
    // Per message layer: a layer faded in while the page view is open (the
    // entry is "set" when the block has a "set" parameter, and names the
    // layer in "path").
    std::map<std::string, CScriptBlock> companions;
};

class CBackLog : public CDisplayObject, public ISerializable {
public:
    // The oldest page goes once more than this many are kept, so a backlog
    // holds at most kPageLimit + 1 pages.
    static constexpr size_t kPageLimit = 100;

    struct CRect {
        float left = 0, top = 0, right = 0, bottom = 0;
    };

    class CPage : public ISerializable {
    public:
        // The page's text box with its top-left corner at 0, 0.
        CRect extent;
        // The extent moved down by offset (scroll view only).
        CRect placement;
        std::string annotation;
        // The page's text layer while the scroll view shows it.
        std::shared_ptr<CLinkableTextLayer> layer;
        float offset = 0;

        void serialize(CSerializer& s) override { Items(s); }
        void deserialize(CSerializer& s) override { Items(s); }

    private:
        void Items(CSerializer& s);
    };

    using CTweenList = std::vector<CTextLayer::CTweenInfo>;
    enum TweenList { kDownIn, kDownOut, kUpIn, kUpOut, kTweenListCount };

    // prototype: the layer whose properties the scroll view's pages take
    // (may be null: they keep those the layer maker gives them).
    explicit CBackLog(std::shared_ptr<CLinkableTextLayer> prototype = nullptr);
    ~CBackLog() override;

    // What a click on a replayed voice does: play that voice tag again.
    void setVoicePlayer(std::function<void(const CScriptBlock&)> player) { m_voicePlayer = std::move(player); }
    // Makes a text layer for a page of the scroll view, like the prototype.
    void setLayerMaker(std::function<std::shared_ptr<CLinkableTextLayer>()> maker) { m_layerMaker = std::move(maker); }
    // How the scroll view finds the part of its frame that shows the game:
    // left, top, right, bottom (inclusive), in frame pixels.
    void setViewArea(std::function<CRect()> area) { m_viewArea = std::move(area); }

    // Stores a page (nothing when its tags hold no text).
    void addPage(const CFontStack& fontStack, const std::vector<CScriptBlock>& tags, bool includeFont,
                 const std::string& annotation, CTextLayer* layer);
    // Rebuilds a page in layer, complete, without show tweens.
    void replayPage(const CFontStack& fontStack, const std::vector<CScriptBlock>& tags, bool scrollMode,
                    CLinkableTextLayer& layer);

    // The page view. True when nothing can be shown (no layer, no pages).
    bool openPageView(std::shared_ptr<CLinkableTextLayer> layer);
    // One frame of the page view with the step roles; true when it is to close.
    bool stepPageView(bool back, bool forward);
    void closeView();
    // Resets the scroll view before binding; true when there are no pages.
    bool unbind();
    void clearPages();
    // The pages and tween lists of other (a backlog just read from saved
    // data) become this one's; other is left empty.
    void takePagesFrom(CBackLog& other);

    size_t pageCount() const { return m_pages.size(); }
    const CPage& page(size_t i) const { return m_pages[i]; }
    const CFontStack& pageFontStack(size_t i) const { return m_pageFontStacks[i]; }
    const std::vector<CScriptBlock>& pageTags(size_t i) const { return m_pageTags[i]; }
    int32_t firstShown() const { return m_firstShown; }
    int32_t lastShown() const { return m_lastShown; }
    float scrollMax() const { return m_scrollMax; }
    bool pageViewOpen() const { return m_shownLayer != nullptr; }
    CTweenList& tweens(TweenList which) { return m_tweens[which]; }
    void setMargins(float top, float middle, float bottom)
    {
        m_marginTop = top;
        m_marginMiddle = middle;
        m_marginBottom = bottom;
    }
    float marginTop() const { return m_marginTop; }
    float marginMiddle() const { return m_marginMiddle; }
    float marginBottom() const { return m_marginBottom; }
    void setMarginTop(float v) { m_marginTop = v; }
    void setMarginMiddle(float v) { m_marginMiddle = v; }
    void setMarginBottom(float v) { m_marginBottom = v; }

    // The scroll view.
    void onUpdate(const CMatrix2D& world, float alpha, int32_t flags) override;
    void onDraw(const CMatrix2D& world, float alpha, int32_t flags) override;
    void getBounds(std::vector<CPolygon>& polygons, const CMatrix2D& m, bool matrixIncludesSelf) const override;

    void serialize(CSerializer& s) override { Items(s); }
    void deserialize(CSerializer& s) override { Items(s); }

private:
    void Items(CSerializer& s);
    // A page shown in the page view, with the tweens of that direction.
    void showPage(int32_t index, const CTweenList& outTweens, const CTweenList& inTweens);
    // Scroll view helpers.
    void layOut(float viewHeight);
    bool visible(size_t index, const CRect& view) const;
    void showInScroll(size_t index);
    void dropLayer(size_t index);

    std::shared_ptr<CLinkableTextLayer> m_prototype;
    std::deque<CPage> m_pages;
    std::deque<CFontStack> m_pageFontStacks;
    std::deque<std::vector<CScriptBlock>> m_pageTags;
    float m_marginTop = 0, m_marginMiddle = 0, m_marginBottom = 0;
    int32_t m_firstShown = -1, m_lastShown = -1;
    float m_scrollMax = 0;
    std::shared_ptr<CLinkableTextLayer> m_shownLayer;
    CTweenList m_tweens[kTweenListCount];
    std::function<void(const CScriptBlock&)> m_voicePlayer;
    std::function<CRect()> m_viewArea;
    std::function<std::shared_ptr<CLinkableTextLayer>()> m_layerMaker;
};

}  // namespace quorvel
