// CFontProperty: the complete appearance of message text - the text area,
// faces and sizes, spacing, colours, decoration, per-character and whole-text
// transforms, alignment and writing direction. Characters copy what they need
// when they are laid out, so a change only affects text added afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "save/serializer.h"

namespace quorvel {

class CFontProperty : public ISerializable {
public:
    enum LayerMode : int32_t { kNormal = 0, kAdd = 1, kMultiply = 2, kScreen = 4 };
    enum Align : int32_t { kLeft = 0, kCenter = 1, kRight = 2, kEqualize = 3 };
    enum Style : uint32_t {
        kSingle = 0x01, kShadow = 0x02, kOutline = 0x04, kBold = 0x08,
        kItalic = 0x10, kUnderline = 0x20, kStrikeout = 0x40
    };
    static constexpr uint32_t kSaveVersion = 1;

    // Stores every property present among params, converted from its script
    // form; absent names leave their fields as they are.
    void applyParameters(const std::map<std::string, std::string>& params);
    // "font,left,0,top,0,..." in script units, as the variable functions show it.
    std::string toTagText() const;

    void serialize(CSerializer& serializer) override;
    void deserialize(CSerializer& serializer) override;

    // Lines grow by 2 with a shadow and 4 with an outline; the body row moves
    // down by half of that.
    float decorationThickness() const
    {
        return (style & kOutline) ? ((style & kShadow) ? 6.0f : 4.0f) : ((style & kShadow) ? 2.0f : 0.0f);
    }

    float left = 0;
    float top = 0;
    float width = 640;
    float height = 480;
    float entireanchorx = 0;
    float entireanchory = 0;
    uint8_t anchorcenter = 1;
    float entirealpha = 1.0f;
    float entirexscale = 1.0f;
    float entireyscale = 1.0f;
    float entirerotate = 0;
    int32_t layermode = kNormal;
    uint8_t visible = 1;
    float alpha = 1.0f;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float rotate = 0;
    // Shift_JIS bytes of "ＭＳ ゴシック", the face every Windows system had.
    std::string face = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
    std::string rubyface = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
    uint8_t size = 24;
    uint8_t rubysize = 8;
    float spacetop = 0;
    float spacemiddle = 0;
    float spacebottom = 0;
    float kerning = 0;
    float rubykerning = 0;
    uint32_t color = 0xFFFFFF;
    uint32_t shadowcolor = 0;
    uint32_t outlinecolor = 0;
    int32_t align = kLeft;
    uint32_t style = 0;
    uint8_t vertical = 0;
    uint8_t hung = 1;
};

// A message layer's stack of property sets, so that font and /font nest.
using CFontStack = std::vector<CFontProperty>;

// fontinit: the layer's current set and its only stack entry become the defaults.
void FontInit(const CFontProperty& defaults, CFontProperty& current, CFontStack& stack);
// font: a copy of the current set takes params and becomes current; it is
// pushed, or with "stack" exactly "0" on a non-empty stack replaces the top.
void FontPush(const std::map<std::string, std::string>& params, CFontProperty& current, CFontStack& stack);
// /font: pops and makes the new top current. True, with nothing changed,
// when there is no pair to close (fewer than two entries).
bool FontPop(CFontProperty& current, CFontStack& stack);

}  // namespace quorvel
