// Fuzzes message-layer layout with arbitrary script text: the first bytes
// choose the charset, the text area and where a link opens, the rest is
// text, part of it with ruby. Checks that adding stops inside the text, the
// line counts agree, and every character of a link is a character of the
// page with a box, however the text wrapped, was pulled down or overflowed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <set>

#include "layer/layer_event.h"
#include "render/software_renderer.h"
#include "text/font_cache.h"
#include "text/linkable_text_layer.h"

namespace {

// Every character a box: half its size wide below code 0x100, else its size.
class CBoxFont : public quorvel::CFont {
public:
    bool open(const std::string&, int32_t, uint8_t size, bool, bool, bool) override
    {
        m_size = size;
        return false;
    }
    bool getGlyph(uint32_t code, quorvel::CGlyph& glyph) override
    {
        glyph = quorvel::CGlyph{};
        glyph.advance = code < 0x100 ? m_size / 2 : m_size;
        glyph.cellHeight = m_size;
        return false;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quorvel;
    if (size < 6) return 0;
    CFontCache fonts;
    auto renderer =
        std::make_shared<CFontRenderer>(fonts, std::vector<std::shared_ptr<CFont>>{std::make_shared<CBoxFont>()});
    CSoftwareRenderer drawing;
    CScene scene(&drawing);
    CLinkableTextLayer layer(renderer, &drawing);
    layer.setScene(&scene);
    layer.setCharset(static_cast<Encoding>(data[0] % 3));
    CFontProperty& p = layer.property();
    p.face = p.rubyface = "fuzz box";
    p.size = data[1] % 40;
    p.rubysize = data[2] % 12;
    p.width = static_cast<float>(data[3]);
    p.height = static_cast<float>(data[4]) * 2;
    p.hung = data[5] & 1;
    p.align = (data[5] >> 1) % 4;
    p.vertical = (data[5] >> 3) & 1;
    if (data[5] & 0x10) layer.setIndent({{"(", ")"}, {"[", "]"}}, (data[5] >> 5) % 3, data[5] & 0x80);
    // 0: a link from the start, 1: from the ruby unit on, 2: none.
    const int linkFrom = (data[2] / 12) % 3;
    const std::string text(reinterpret_cast<const char*>(data) + 6, size - 6);
    const size_t half = text.size() / 2;
    size_t stop = 0;
    if (linkFrom == 0) layer.beginLink({});
    if (layer.addText(text.substr(0, half), stop) == -2) layer.clearTextNow();
    if (stop > half) std::abort();
    if (linkFrom == 1) layer.beginLink({});
    layer.addUnit(text.substr(half, 3), text.substr(half + std::min<size_t>(3, text.size() - half)));
    layer.addText(text.substr(half), stop);
    if (stop > text.size() - half) std::abort();
    int32_t chars = 0;
    std::set<const CTextLayer::COneChar*> onPage;
    for (const auto& line : layer.lines()) {
        chars += line->charCount;
        for (const auto& block : line->blocks)
            for (const auto* row : {&block->chars, &block->rubyChars})
                for (const auto& c : *row) onPage.insert(c.get());
    }
    if (chars != layer.charCount()) std::abort();
    for (const auto& link : layer.links())
        for (const auto& weak : link->chars) {
            const auto c = weak.lock();
            if (!c || !onPage.count(c.get())) std::abort();
        }
    layer.layout();
    if (layer.linkOpen()) std::abort();
    // The pointer over the first character, with a click: the links go inert.
    CLayerEventContext context;
    CLayerEventContext::CScope scope(scene, context);
    CPointerState pointer;
    pointer.game = CPointF(p.left + 1, p.top + p.rubysize + 1);
    pointer.click = true;
    context.setPointer(pointer);
    layer.update(CMatrix2D(), 1);
    layer.update(CMatrix2D(), 1);
    layer.clearTextNow();
    if (!layer.links().empty() || scene.tweens().size() != 0) std::abort();
    return 0;
}
