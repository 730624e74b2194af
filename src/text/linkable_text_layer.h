// CLinkableTextLayer: the message layer as the engine uses it, a text layer
// whose text can hold links. A link is opened, takes the characters placed
// while it is open, and is closed; each of its characters carries a white
// box drawn additively over its glyph. The boxes follow the pointer: while
// it rests on any character of a link, all of that link's boxes pulse
// together, and a click on one runs the link's action and makes every link
// of the page inert until they are enabled again or the page is cleared.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "layer/layer.h"
#include "layer/layer_event.h"
#include "text/text_layer.h"

namespace quorvel {

class ISurface;

class CLinkableTextLayer : public CTextLayer {
public:
    // A character that can belong to a link. Only one made while a link is
    // open has a box; one without never reacts to the pointer.
    class CLinkableOneChar : public COneChar {
    public:
        // No tween: registry identifiers start at 0, so 0 names a real one.
        static constexpr int kNoTween = -1;

        // The glyph, then the box; the box's pointer events are dispatched
        // inside the character's update.
        void onUpdate(const CMatrix2D& world, float alpha, int32_t flags) override;
        void onDraw(const CMatrix2D& world, float alpha, int32_t flags) override;
        void setScene(CScene* scene) override;

        // The box answers clicks and the pointer coming and going.
        void enable();
        // The box stops answering, its pulse ends where it is and it goes dark.
        void disable();
        // The box's opacity runs 0 -> 0.5 -> 0 ... every 500 ms, endlessly.
        void startPulse();
        // The running pulse finishes its way back to 0 and ends there.
        void endPulse();
        void onClick() { clicked = true; }
        void onRollOver() { over = true; }
        void onRollOut() { over = false; }

        // Gives the character its box (an image layer of a white surface).
        void setBox(std::shared_ptr<ILayer> box);
        // The box answers the pointer (enabled, not yet made inert).
        bool answering() const { return !m_callbacks.empty(); }

        bool clicked = false;  // consumed by the link's update
        bool over = false;
        std::shared_ptr<ILayer> box;
        int pulseTween = kNoTween;

    private:
        CTweenRegistry* registry() const { return m_scene ? &m_scene->tweens() : nullptr; }
        void stopPulse();

        // The box as a display object, for its world matrix.
        CDisplayObject* m_boxObject = nullptr;
        CLayerCallbacks m_callbacks;
    };

    // One link: its characters (ruby included) in placing order, and what a
    // click on any of them does.
    class COneLink {
    public:
        // Every frame: a click on a character makes the layer's links inert
        // and runs the action; otherwise the link lights up while the
        // pointer is over any of its characters.
        void update();

        // Owned by the layer's lines; a character that is gone is skipped.
        std::vector<std::weak_ptr<CLinkableOneChar>> chars;
        CLinkableTextLayer* layer = nullptr;
        std::function<void()> action;
        // The pointer was over one of the characters at the last update.
        bool hovered = false;
    };

    using CTextLayer::CTextLayer;
    ~CLinkableTextLayer() override;

    // The text's update, then each link's, in the order they were opened.
    void onUpdate(const CMatrix2D& world, float alpha, int32_t flags) override;
    // A placed block joins the open link, its body and then its ruby.
    bool placeBlock(std::shared_ptr<COneBlock> block) override;
    // The links go with the text.
    void clearText(const std::vector<CTweenInfo>& tweens) override;
    // Always a CLinkableOneChar; with a box while a link is open.
    std::shared_ptr<COneChar> makeChar(uint32_t code, bool isRuby) override;
    // A link cannot stay open across a layout (nor so across a wait).
    void layout() override;

    // Opens a link with action (closing one that is open).
    virtual void beginLink(std::function<void()> action);
    virtual void endLink();
    virtual void enableLinks();
    virtual void disableLinks();

    const std::vector<std::shared_ptr<COneLink>>& links() const { return m_links; }
    bool linkOpen() const { return m_linkOpen; }

private:
    // The white image of a box of that size, shared by the boxes of this
    // layer (they never change it); nullptr when it cannot be made.
    std::shared_ptr<ISurface> boxSurface(int32_t width, int32_t height);

    std::vector<std::shared_ptr<COneLink>> m_links;
    bool m_linkOpen = false;
    // Depth of placeBlock: blocks placed again while one is placed (wrapped
    // or pulled down) are not new to the link.
    int32_t m_placing = 0;
    std::map<std::pair<int32_t, int32_t>, std::shared_ptr<ISurface>> m_boxSurfaces;
};

}  // namespace quorvel
