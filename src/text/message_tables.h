// The engine's tables for message text: the default font set, and for each
// message layer its font stack, character-tween lists, click-wait glyphs and
// the tags that built its current page; the ruby being collected, the hide
// set and the glyph on show.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "script/script_block.h"
#include "text/font_property.h"
#include "text/text_layer.h"

namespace quorvel {

class CLayerSet;
class IDisplayObject;
class ISurface;

struct CMessageTables {
    // The four character-tween lists of a message layer, in save order.
    enum TweenList { kIn, kOut, kShow, kHide, kTweenListCount };
    using CTweenList = std::vector<CTextLayer::CTweenInfo>;

    // One glyph setting of the glyph tag: shown at click waits when present
    // and with a file.
    struct CGlyph {
        bool present = false;
        std::string file;
        int32_t left = 0;
        int32_t top = 0;
        bool operator==(const CGlyph&) const = default;
    };

    struct CLayer {
        std::array<CTweenList, kTweenListCount> tweens;
        CGlyph clickGlyph;
        CGlyph pageGlyph;
        bool homing = false;
        // Created the first time the layer becomes current.
        std::optional<CFontStack> fontStack;
        // The font stack as the page being built began, for the backlog.
        CFontStack backlogFontStack;
        // The tags that built the current page.
        std::vector<CScriptBlock> recordedTags;
        // prohibit and indent in force when the page began, and given since.
        std::optional<CScriptBlock> pageProhibit, prohibit;
        std::optional<CScriptBlock> pageIndent, indent;
    };

    // The click-wait glyph on show: the object, and where it went (attached
    // to a message layer, or above the tree).
    struct CShownGlyph {
        std::shared_ptr<IDisplayObject> object;
        std::shared_ptr<ISurface> image;
        std::string messageLayer;
        bool attached = false;
        // Not attached: the group it was put in (the root of the tree then).
        std::weak_ptr<CLayerSet> holder;
    };

    CFontProperty defaults;
    std::map<std::string, CLayer> layers;
    bool rubyMode = false;
    std::string rubyBase;
    std::string rubyText;
    // A ruby that went on to the next page: the tags that opened it and gave
    // its base, recorded again there ahead of its /ruby.
    std::vector<CScriptBlock> carriedRuby;
    // Layers hidden together with the message window.
    std::set<std::string> hideSet;
    CShownGlyph glyph;
};

}  // namespace quorvel
