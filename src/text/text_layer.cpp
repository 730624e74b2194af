// Layout of a message layer: units, blocks with ruby, lines with wrapping,
// prohibition, hanging, indentation and alignment, and the character tweens.
#include "text/text_layer.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "layer/graphics_renderer.h"
#include "layer/layer.h"
#include "layer/tween.h"
#include "layer/tween_registry.h"
#include "text/font_cache.h"

namespace quorvel {

namespace {

// Only the 52 letters A–Z and a–z count, so digits, spaces and the bytes of multi-byte characters
// stay single units in addText.
bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// An English word is one unit so that it never breaks; a very long run is
// cut into units of this many letters.
constexpr size_t kMaxWordLength = 1023;

// Defaults for setProhibit when it is given no head set; they are added for every charset, and a
// block made of one of them gets kHeadProhibited.
const char* const kAsciiHead[] = {"!", "?", "%", ")", "]", "}", ",", ".", ":", ";"};
// A block made of one of these gets kFootProhibited, so placeBlock carries it down to the next
// line with the block that overflowed.
const char* const kAsciiFoot[] = {"(", "[", "{"};
// 、。，．・：；！？」』）｝〕］】
const char* const kShiftJisHead[] = {"\x81\x41", "\x81\x42", "\x81\x43", "\x81\x44", "\x81\x45", "\x81\x46",
                                     "\x81\x47", "\x81\x49", "\x81\x48", "\x81\x76", "\x81\x78", "\x81\x6a",
                                     "\x81\x70", "\x81\x6c", "\x81\x6e", "\x81\x7a"};
// 「『（｛〔［【
const char* const kShiftJisFoot[] = {"\x81\x75", "\x81\x77", "\x81\x69", "\x81\x6f",
                                     "\x81\x6b", "\x81\x6d", "\x81\x79"};
// Added by setProhibit only when the charset is kUtf8, because kShiftJis takes the branch before
// it; other charsets keep only the ASCII defaults.
const char* const kUtf8Head[] = {"、", "。", "，", "．", "・", "：", "；", "！", "？",
                                 "」", "』", "）", "｝", "〕", "］", "】"};
const char* const kUtf8Foot[] = {"「", "『", "（", "｛", "〔", "［", "【"};

// Taking the array by reference lets N be deduced from each table; entries already present are not
// added twice.
template <size_t N>
void insertAll(std::set<std::string>& set, const char* const (&items)[N])
{
    for (const char* item : items) set.insert(item);
}

// Uses the same sum as a block's thickness in makeBlock, so a blank line is as tall as a line of
// the current font: size 24, rubysize 10, no spacing and no decoration give 34.
float emptyLineThickness(const CFontProperty& p)
{
    return static_cast<float>(p.size) + static_cast<float>(p.rubysize) + p.spacetop + p.spacemiddle +
           p.spacebottom + p.decorationThickness();
}

// Blocks of a line other than its indent. A line is never robbed of its
// last text block: a line of only an indent would wrap into another such
// line, over and over, until the page overflowed and dropped the text.
size_t textBlocks(const CTextLayer::COneLine& line)
{
    // For blocks [indent, "A", "B"] this gives 2 and for [indent] it gives 0; an empty line gives
    // 0.
    return line.blocks.size() - (!line.blocks.empty() && line.blocks[0]->isIndent ? 1 : 0);
}

// Undoes appendToLine for the last block. Thickness is recomputed from the blocks left, because
// the removed block may have been the tallest; on an emptied line it becomes 0 until finishLine
// puts in the blank-line height. Block x positions are not touched here.
void removeLastBlock(CTextLayer::COneLine& line)
{
    auto block = line.blocks.back();
    line.blocks.pop_back();
    line.advance -= block->advance;
    line.charCount -= static_cast<int32_t>(block->chars.size() + block->rubyChars.size());
    line.thickness = 0;
    for (const auto& b : line.blocks) line.thickness = std::max(line.thickness, b->thickness);
}

// Unknown kinds, kNothing among them, read as 0 and setValue ignores them, so such a tween runs
// its time and changes nothing.
float currentValue(const IDisplayObject& target, int32_t kind)
{
    switch (kind) {
    case CTextLayer::CTweenInfo::kX: return target.getX();
    case CTextLayer::CTweenInfo::kY: return target.getY();
    case CTextLayer::CTweenInfo::kAlpha: return target.getAlpha();
    case CTextLayer::CTweenInfo::kXScale: return target.getXScale();
    case CTextLayer::CTweenInfo::kYScale: return target.getYScale();
    case CTextLayer::CTweenInfo::kRotate: return target.getRotate();
    default: return 0;
    }
}

void setValue(IDisplayObject& target, int32_t kind, float value)
{
    switch (kind) {
    case CTextLayer::CTweenInfo::kX: target.setX(value); break;
    case CTextLayer::CTweenInfo::kY: target.setY(value); break;
    case CTextLayer::CTweenInfo::kAlpha: target.setAlpha(value); break;
    case CTextLayer::CTweenInfo::kXScale: target.setXScale(value); break;
    case CTextLayer::CTweenInfo::kYScale: target.setYScale(value); break;
    case CTextLayer::CTweenInfo::kRotate: target.setRotate(value); break;
    default: break;
    }
}

// Starts one definition on its targets in order; the ids go into ids.
// Without a registry the targets take their end values at once.
void startTweens(CTweenRegistry* registry, const CTextLayer::CTweenInfo& info,
                 const std::vector<std::shared_ptr<IDisplayObject>>& targets, std::set<int>& ids)
{
    // A definition of no known property moves nothing but still takes its
    // time on every target, so the text counts as showing until it ends.
    const int32_t kind = info.target >= 0 && info.target < CTextLayer::CTweenInfo::kNothing
                             ? info.target
                             : CTextLayer::CTweenInfo::kNothing;
    // Each target starts info.delay later than the one before: with delay 5 the first three start
    // after 0, 5 and 10.
    int32_t step = 0;
    for (const auto& target : targets) {
        const float value = currentValue(*target, kind);
        // In tweens run from the shifted value back to the resting one and out tweens run away
        // from it. With x 40 and diff -20, an in tween goes 20→40 and an out tween goes 40→20.
        const float from = info.out ? value : value + info.diff;
        const float to = info.out ? value + info.diff : value;
        // With no registry an in tween leaves the resting value and an out tween leaves the
        // shifted value.
        if (!registry) {
            setValue(*target, kind, to);
            continue;
        }
        // The start value shows at once, before the delay has passed.
        setValue(*target, kind, from);
        // The setter captures the target's shared_ptr, so the character or block stays alive for
        // as long as the registry keeps the tween.
        auto tween = std::make_unique<TTween<float>>(
            [target, kind](float v) { setValue(*target, kind, v); }, from, to, info.time, info.ease);
        tween->setDelay(info.delay * step++);
        // The registry's ids are kept so that the done checks, finish and stop can find these
        // tweens later.
        ids.insert(registry->add(std::move(tween)));
    }
}

}  // namespace

// ---- drawing ----

void CTextLayer::COneLine::COneBlock::COneChar::onUpdate(const CMatrix2D& world, float alpha, int32_t)
{
    // A character gets a glyph layer only when initChar had a drawing renderer and a glyph
    // surface; without one it neither updates nor draws.
    if (glyphLayer) glyphLayer->update(world, alpha);
}

void CTextLayer::COneLine::COneBlock::COneChar::onDraw(const CMatrix2D& world, float alpha, int32_t)
{
    if (!glyphLayer) return;
    // Any scale or rotation in the matrix, no drawing renderer, or replace mode all go through the
    // glyph layer's own draw.
    if (!world.isTranslation() || !drawing || drawing->getDrawMode() == IGraphicsRenderer::kDrawReplace) {
        glyphLayer->draw(world, alpha);
        return;
    }
    // Moved only, as almost all text is: the glyph's box is blended straight
    // from the atlas page, with no resampling and no copy per character.
    const int32_t left = static_cast<int32_t>(std::floor(world.tx() + 0.5f));
    const int32_t top = static_cast<int32_t>(std::floor(world.ty() + 0.5f));
    const CRect box(static_cast<int32_t>(m_glyph.rect.getLeft()), static_cast<int32_t>(m_glyph.rect.getTop()),
                    static_cast<int32_t>(m_glyph.rect.getWidth()), static_cast<int32_t>(m_glyph.rect.getHeight()));
    // Turns alpha into 0..255, rounded and capped at 255: 0.5 gives floor(128.0) = 128.
    const int32_t a = std::min(static_cast<int32_t>(std::floor(alpha * 255.0f + 0.5f)), 255);
    // A true result from blitAt sends the character through the glyph layer's own draw as well.
    if (drawing->blitAt(*m_glyph.surface, box, left, top, getLayerMode(), a)) glyphLayer->draw(world, alpha);
}

// Ruby, then body, then the attached glyph. onDraw uses the same order, so an attached glyph is
// drawn over the text of its block.
void CTextLayer::COneLine::COneBlock::onUpdate(const CMatrix2D& world, float alpha, int32_t)
{
    for (const auto& c : rubyChars) c->update(world, alpha);
    for (const auto& c : chars) c->update(world, alpha);
    if (attached) attached->update(world, alpha);
}

void CTextLayer::COneLine::COneBlock::onDraw(const CMatrix2D& world, float alpha, int32_t)
{
    for (const auto& c : rubyChars) c->draw(world, alpha);
    for (const auto& c : chars) c->draw(world, alpha);
    if (attached) attached->draw(world, alpha);
}

// A line draws its blocks in placement order, and its own attached glyph (set by attachGlyph on an
// empty line) last.
void CTextLayer::COneLine::onUpdate(const CMatrix2D& world, float alpha, int32_t)
{
    for (const auto& b : blocks) b->update(world, alpha);
    if (attached) attached->update(world, alpha);
}

void CTextLayer::COneLine::onDraw(const CMatrix2D& world, float alpha, int32_t)
{
    for (const auto& b : blocks) b->draw(world, alpha);
    if (attached) attached->draw(world, alpha);
}

// One walk serves both passes. Text leaving by out tweens comes before the current lines, so new
// text is drawn over old.
void CTextLayer::drawChildren(const CMatrix2D& world, float alpha, bool drawing)
{
    for (const auto& o : m_attached) drawing ? o->draw(world, alpha) : o->update(world, alpha);
    for (const auto& l : m_leaving) drawing ? l->draw(world, alpha) : l->update(world, alpha);
    for (const auto& l : m_lines) drawing ? l->draw(world, alpha) : l->update(world, alpha);
}

// Leaving lines go once the registry holds none of the out-tween ids; noteSceneChange tells the
// scene that the picture changed without them.
void CTextLayer::onUpdate(const CMatrix2D& world, float alpha, int32_t)
{
    if (!m_leaving.empty() && outTweensDone()) {
        // Text that moved out rather than faded must leave the picture too.
        m_leaving.clear();
        noteSceneChange();
    }
    // placeBlock, newLine and clearText clear m_laidOut, so layout runs at most once per change,
    // on the next update or draw.
    if (!m_laidOut) layout();
    drawChildren(world, alpha, false);
}

void CTextLayer::onDraw(const CMatrix2D& world, float alpha, int32_t)
{
    if (!m_laidOut) layout();
    drawChildren(world, alpha, true);
}

// ---- the scene ----

void CTextLayer::COneLine::COneBlock::COneChar::setScene(CScene* scene)
{
    // Characters pass the scene on to their glyph layer, the only child they have.
    m_scene = scene;
    if (glyphLayer) glyphLayer->setScene(scene);
}

void CTextLayer::COneLine::COneBlock::setScene(CScene* scene)
{
    m_scene = scene;
    for (const auto& c : rubyChars) c->setScene(scene);
    for (const auto& c : chars) c->setScene(scene);
    if (attached) attached->setScene(scene);
}

void CTextLayer::COneLine::setScene(CScene* scene)
{
    m_scene = scene;
    for (const auto& b : blocks) b->setScene(scene);
    if (attached) attached->setScene(scene);
}

// Returning early when the scene is unchanged avoids walking every line, block and character
// again.
void CTextLayer::setScene(CScene* scene)
{
    if (scene == m_scene) return;
    m_scene = scene;
    for (const auto& o : m_attached) o->setScene(scene);
    for (const auto& l : m_leaving) l->setScene(scene);
    for (const auto& l : m_lines) l->setScene(scene);
}

// ---- construction and settings ----

CTextLayer::CTextLayer(std::shared_ptr<CFontRenderer> renderer, IGraphicsRenderer* drawing)
    : m_renderer(std::move(renderer)), m_drawing(drawing)
{
    // Gives the renderer the same charset that characterLength uses, so charCode in makeBlock
    // splits text the same way addText does.
    if (m_renderer) m_renderer->setCharset(m_charset);
    // Loads the default prohibition sets for the initial charset.
    resetProhibit();
    // m_lines is never empty, and m_currentLine indexes into it; clearText restores this line too.
    m_lines.push_back(makeLine());
}

// stop, unlike finish, leaves the targets where they are; the layer is going away anyway.
CTextLayer::~CTextLayer()
{
    // Tweens still running hold their characters; they end here with the
    // layer instead of animating text nobody draws.
    if (CTweenRegistry* registry = tweenRegistry()) {
        for (int id : m_inTweens) registry->stop(id);
        for (int id : m_outTweens) registry->stop(id);
    }
}

// Any custom prohibition sets are replaced by the new charset's defaults, so setProhibit has to be
// called again after this.
void CTextLayer::setCharset(Encoding charset)
{
    m_charset = charset;
    if (m_renderer) m_renderer->setCharset(charset);
    resetProhibit();
}

// An empty set restores that side's defaults rather than clearing it, so the head and foot sets
// can never be made empty.
void CTextLayer::setProhibit(const std::set<std::string>& head, const std::set<std::string>& foot)
{
    // The else-if branches below are reached with this true only for kUtf8.
    const bool multiByteDefaults = m_charset == CFontRenderer::kShiftJis || m_charset == CFontRenderer::kUtf8;
    if (head.empty()) {
        m_headProhibited.clear();
        insertAll(m_headProhibited, kAsciiHead);
        if (m_charset == CFontRenderer::kShiftJis) insertAll(m_headProhibited, kShiftJisHead);
        else if (multiByteDefaults) insertAll(m_headProhibited, kUtf8Head);
    } else {
        m_headProhibited = head;
    }
    if (foot.empty()) {
        m_footProhibited.clear();
        insertAll(m_footProhibited, kAsciiFoot);
        if (m_charset == CFontRenderer::kShiftJis) insertAll(m_footProhibited, kShiftJisFoot);
        else if (multiByteDefaults) insertAll(m_footProhibited, kUtf8Foot);
    } else {
        m_footProhibited = foot;
    }
}

void CTextLayer::resetProhibit() { setProhibit({}, {}); }

// pairs maps an opening unit to its closing unit. A nonzero range is the largest charCount the
// line may have after the opener for the opener to set an indent; nest lets a new indent open
// while another is open.
void CTextLayer::setIndent(const std::map<std::string, std::string>& pairs, int32_t range, bool nest)
{
    m_indentPairs = pairs;
    m_indentRange = range;
    m_indentNest = nest;
}

// A result of 1 starts a single-byte character; addText builds words only from those.
size_t CTextLayer::characterLength(const std::string& text, size_t position) const
{
    // Message text has its own rule for bytes that begin no character
    // (kMessageLeadRule); a lead byte cut off at the end of the text stands alone.
    return CharLength(text, position, m_charset, kMessageLeadRule);
}

// ---- measurements ----

float CTextLayer::maxLineAdvance() const
{
    // Only lines up to the current one count; the current line's advance includes blocks not yet
    // aligned by finishLine.
    float longest = 0;
    for (int32_t i = 0; i <= m_currentLine && i < static_cast<int32_t>(m_lines.size()); ++i)
        longest = std::max(longest, m_lines[static_cast<size_t>(i)]->advance);
    return longest;
}

// Finished lines are already counted in m_usedHeight; the current line's thickness may still be 0
// if it has no blocks.
float CTextLayer::currentBottom() const { return m_usedHeight + m_lines[static_cast<size_t>(m_currentLine)]->thickness; }

// ---- building the tree ----

std::shared_ptr<CTextLayer::COneLine> CTextLayer::makeLine()
{
    // New lines join the layer's current scene at once, just as blocks and characters do.
    auto line = std::make_shared<COneLine>();
    line->setScene(m_scene);
    return line;
}

// Ruby characters take rubykerning instead of kerning in initChar.
std::shared_ptr<CTextLayer::COneChar> CTextLayer::makeChar(uint32_t code, bool isRuby)
{
    auto c = std::make_shared<COneChar>();
    initChar(*c, code, isRuby);
    return c;
}

// Indices come from m_charCount in creation order, so addUnit can drop a refused block's
// characters by putting the counter back. makeBlock builds the body row before the ruby row, so
// ruby indices follow those of their base.
void CTextLayer::initChar(COneChar& c, uint32_t code, bool isRuby)
{
    c.setScene(m_scene);
    c.index = m_charCount++;
    const CFontProperty& p = m_property;
    // Colours are opaque; the text's opacity is the characters' alpha.
    if (m_renderer)
        c.m_glyph = m_renderer->renderGlyph(code, 0xFF000000u | p.color, 0xFF000000u | p.shadowcolor,
                                            0xFF000000u | p.outlinecolor);
    // A character is as wide as its glyph box, which already holds the
    // shadow and outline margins.
    c.advance = c.m_glyph.rect.getWidth() + (isRuby ? p.rubykerning : p.kerning);
    c.charAlpha = p.alpha;
    c.charXScale = p.xscale;
    c.charYScale = p.yscale;
    c.charRotate = p.rotate;
    // Centring the anchor makes each character's own scale and rotation turn about the middle of
    // its box.
    c.setAnchorX(c.m_glyph.rect.getWidth() / 2);
    c.setAnchorY(c.m_glyph.rect.getHeight() / 2);
    c.setLayerMode(p.layermode);
    // Without a drawing renderer or a surface the character keeps its advance for layout but draws
    // nothing.
    if (m_drawing && c.m_glyph.surface) {
        // The atlas page is the image and the glyph box its clip: the blend
        // kernels of the image layer draw the glyph exactly, and the page is
        // shared, not copied, by every character on it.
        std::shared_ptr<ILayer> layer = m_drawing->createLayer();
        layer->setScene(m_scene);
        layer->setSurface(c.m_glyph.surface);
        layer->setClip(c.m_glyph.rect);
        layer->setLayerMode(p.layermode);
        c.glyphLayer = layer;
        c.drawing = m_drawing;
    }
}

// Builds a block with a body row and an optional ruby row, sets its prohibition and indent flags,
// places the narrower row centred over the wider one, and fixes the block's thickness and row
// heights.
std::shared_ptr<CTextLayer::COneBlock> CTextLayer::makeBlock(const std::string& text, const std::string& ruby)
{
    auto block = std::make_shared<COneBlock>();
    block->setScene(m_scene);
    const CFontProperty& p = m_property;
    // Flags go only to units of exactly one character, so a word from addText never counts as
    // prohibited or as a bracket.
    if (!text.empty() && characterLength(text, 0) == text.size()) {
        // newLine sets m_afterBreak, so the first unit after a forced break gets no prohibition
        // flags and is never hung or pulled back across that break.
        if (!m_afterBreak) {
            if (m_headProhibited.count(text)) block->flags |= COneBlock::kHeadProhibited;
            if (m_footProhibited.count(text)) block->flags |= COneBlock::kFootProhibited;
        }
        // A unit in the pairs opens an indent; only the innermost expected closer can close one.
        if (m_indentPairs.count(text)) block->flags |= COneBlock::kOpensIndent;
        else if (!m_closeStack.empty() && m_closeStack.back() == text) block->flags |= COneBlock::kClosesIndent;
    }
    // Cleared whatever the unit, so only the first block after a break is spared.
    m_afterBreak = false;

    // A row with size 0, no text or no renderer makes no characters, which is how a block without
    // ruby gets an empty ruby row.
    auto makeRow = [&](const std::string& row, const std::string& face, uint8_t size, bool isRuby,
                       std::vector<std::shared_ptr<COneChar>>& out) {
        if (size == 0 || row.empty() || !m_renderer) return;
        const bool bold = p.style & CFontProperty::kBold, italic = p.style & CFontProperty::kItalic;
        const bool underline = p.style & CFontProperty::kUnderline;
        const bool strikeout = p.style & CFontProperty::kStrikeout;
        uint8_t wanted = 0;
        if (bold) wanted |= CFontRenderer::kBold;
        if (italic) wanted |= CFontRenderer::kItalic;
        if (underline) wanted |= CFontRenderer::kUnderline;
        if (strikeout) wanted |= CFontRenderer::kStrikeout;
        constexpr uint8_t kVariant = CFontRenderer::kBold | CFontRenderer::kItalic | CFontRenderer::kUnderline |
                                     CFontRenderer::kStrikeout;
        // The font is reset only when face, size or the four style bits differ, so runs of text in
        // one style reuse the same font.
        if (!m_renderer->current() || m_renderer->getFace() != face || m_renderer->getSize() != size ||
            (m_renderer->getFlags() & kVariant) != wanted)
            m_renderer->setFont(face, size, bold, italic, underline, strikeout);
        m_renderer->setShadow(p.style & CFontProperty::kShadow);
        m_renderer->setOutline(p.style & CFontProperty::kOutline);
        // If the font could not be set, the row stays empty and the block's advance comes from the
        // other row.
        if (!m_renderer->current()) return;
        size_t position = 0;
        while (position < row.size()) {
            size_t length = 0;
            // A zero length still moves one byte forward, so the loop always ends.
            const uint32_t code = m_renderer->charCode(row, position, &length);
            out.push_back(makeChar(code, isRuby));
            position += std::max<size_t>(length, 1);
        }
    };
    makeRow(text, p.face, p.size, false, block->chars);
    makeRow(ruby, p.rubyface, p.rubysize, true, block->rubyChars);

    // Each sum includes the kerning after every character; b and r drop the last one's to get the
    // visible width.
    float bodySum = 0, rubySum = 0;
    for (const auto& c : block->chars) bodySum += c->advance;
    for (const auto& c : block->rubyChars) rubySum += c->advance;
    const float b = block->chars.empty() ? 0 : bodySum - p.kerning;
    const float r = block->rubyChars.empty() ? 0 : rubySum - p.rubykerning;
    // The narrower row is spread over the wider one with equal gaps, before
    // the first character and after the last as well.
    auto place = [](std::vector<std::shared_ptr<COneChar>>& row, float gap) {
        float x = gap;
        for (const auto& c : row) {
            c->x = x;
            x += c->advance + gap;
        }
    };
    // Body of two 28-wide characters with kerning 2: bodySum 56, b 54. Ruby of three 12-wide
    // characters with no kerning: r 36. Since b > r, gap = (54-36)/4 = 4.5, and the ruby sits at
    // 4.5, 21 and 37.5.
    if (b < r) {
        block->advance = rubySum;
        place(block->rubyChars, 0);
        // When the ruby is wider, the block's width comes from the ruby.
        place(block->chars, (r - b) / static_cast<float>(block->chars.size() + 1));
    } else if (b > r) {
        block->advance = bodySum;
        place(block->chars, 0);
        place(block->rubyChars, (b - r) / static_cast<float>(block->rubyChars.size() + 1));
    } else {
        block->advance = bodySum;
        place(block->chars, 0);
        place(block->rubyChars, 0);
    }

    // From the top: spacetop, ruby, spacemiddle, body, spacebottom, plus decoration, half of it
    // above the body. With rubysize 10, spacetop 2, spacemiddle 1, size 24, spacebottom 3 and no
    // decoration, thickness is 40, ruby y is 2 and body y is 13.
    const float decoration = p.decorationThickness();
    block->thickness = static_cast<float>(p.rubysize) + p.spacetop + p.spacemiddle + static_cast<float>(p.size) +
                       p.spacebottom + decoration;
    const float bodyY = static_cast<float>(p.rubysize) + p.spacetop + p.spacemiddle + decoration / 2;
    for (const auto& c : block->chars) c->y = bodyY;
    for (const auto& c : block->rubyChars) c->y = p.spacetop;
    // Entire values are kept per block and applied by layout; they are also where in tweens on
    // entire targets come to rest.
    block->entireAlpha = p.entirealpha;
    block->entireXScale = p.entirexscale;
    block->entireYScale = p.entireyscale;
    block->entireRotate = p.entirerotate;
    block->style = p.style;
    return block;
}

// An indent block has no characters and no thickness: it only moves the rest of the line right by
// the indent width.
std::shared_ptr<CTextLayer::COneBlock> CTextLayer::makeIndentBlock(float width)
{
    auto block = std::make_shared<COneBlock>();
    block->setScene(m_scene);
    block->advance = width;
    block->isIndent = true;
    return block;
}

// Only running totals change here; block x positions are set when finishLine aligns the line.
void CTextLayer::appendToLine(COneLine& line, std::shared_ptr<COneBlock> block)
{
    line.advance += block->advance;
    line.thickness = std::max(line.thickness, block->thickness);
    line.charCount += static_cast<int32_t>(block->chars.size() + block->rubyChars.size());
    line.blocks.push_back(std::move(block));
}

// The new line is pushed last, so afterwards m_lines.back() is the current line, which the indent
// code after this call relies on.
void CTextLayer::startNextLine()
{
    COneLine& line = *m_lines[static_cast<size_t>(m_currentLine)];
    finishLine(line);
    m_usedHeight += line.thickness;
    m_lines.push_back(makeLine());
    m_currentLine = static_cast<int32_t>(m_lines.size()) - 1;
}

// A line holding only its indent block counts as empty while an indent is open.
bool CTextLayer::lineHoldsNoText(const COneLine& line) const
{
    if (line.blocks.empty()) return true;
    return line.blocks.size() == 1 && line.blocks[0]->isIndent && !m_indentStack.empty();
}

// Sets each block's x by alignment, and sets the line's thickness and each block's vertical
// offset. Width 300 and advance 240 give x0 = 30 centred, 60 right, and gap 20 between four
// equalized blocks; an indent block counts among them.
void CTextLayer::finishLine(COneLine& line)
{
    const CFontProperty& p = m_property;
    const float w = p.width;
    int32_t align = p.align;
    const size_t n = line.blocks.size();
    // With fewer than two blocks, equalizing would divide by zero gaps, so such a line is
    // left-aligned.
    if (align == CFontProperty::kEqualize && n < 2) align = CFontProperty::kLeft;
    float x = 0;
    float gap = 0;
    if (align == CFontProperty::kCenter) x = (w - line.advance) / 2;
    else if (align == CFontProperty::kRight) x = w - line.advance;
    else if (align == CFontProperty::kEqualize) gap = (w - line.advance) / static_cast<float>(n - 1);
    for (const auto& b : line.blocks) {
        b->x = x;
        x += b->advance + gap;
    }
    line.thickness = 0;
    for (const auto& b : line.blocks) line.thickness = std::max(line.thickness, b->thickness);
    // A line with no blocks or only an indent takes the blank-line height.
    if (line.thickness == 0) line.thickness = emptyLineThickness(p);
    // Blocks stand on the line's bottom: in a 40-high line a 30-high block gets offset 10.
    for (const auto& b : line.blocks) b->yOffset = line.thickness - b->thickness;
    // A vertical line turns a quarter about the text area's origin (its
    // anchor, set by layout), so lines become columns from right to left.
    line.setRotate(p.vertical ? 90.0f : 0.0f);
}

// ---- placing ----

bool CTextLayer::placeBlock(std::shared_ptr<COneBlock> block)
{
    // True from here means the page is full and the block was not placed; false means it was
    // placed.
    m_laidOut = false;
    const float w = m_property.width;
    const float h = m_property.height;
    COneLine& line = *m_lines[static_cast<size_t>(m_currentLine)];

    // Wrapping: prohibited trailing blocks are set aside first, the line ends, and the block is
    // placed again on the next line.
    if (line.advance + block->advance > w) {
        // A character that must not end a line goes down with the one that
        // did not fit.
        std::vector<std::shared_ptr<COneBlock>> kept;
        // Stops while one text block would remain, so a line of all prohibited units keeps its
        // first one.
        while (textBlocks(line) >= 2 && (line.blocks.back()->flags & COneBlock::kFootProhibited)) {
            kept.insert(kept.begin(), line.blocks.back());
            removeLastBlock(line);
        }
        if (!kept.empty()) {
            // When the page ends here the kept characters would be dropped
            // with the overflow, and the rest of the text handed on would
            // not hold them; they stay on this line instead.
            float thickness = 0;
            for (const auto& b : line.blocks) thickness = std::max(thickness, b->thickness);
            if (thickness == 0) thickness = emptyLineThickness(m_property);
            // Compares against the height the line would have without the kept blocks, plus the
            // first kept block's thickness for the next line.
            if (m_usedHeight + thickness + kept.front()->thickness > h) {
                for (auto& b : kept) appendToLine(line, b);
                return true;
            }
        }
        startNextLine();
        // The continuation indent is used only if it leaves room for this block: width 300, indent
        // 280 and a 28-wide block give 308, so the innermost indent is closed instead.
        if (!m_indentStack.empty()) {
            if (w >= m_indentStack.back() + block->advance) {
                appendToLine(*m_lines.back(), makeIndentBlock(m_indentStack.back()));
            } else {
                m_indentStack.pop_back();
                m_closeStack.pop_back();
            }
        }
        // `line` still refers to the finished line, because the vector holds pointers and the line
        // object stays alive.
        for (size_t i = 0; i < kept.size(); ++i) {
            if (!placeBlock(kept[i])) continue;
            // Placed text is never dropped by an overflow: what no longer
            // fits goes back where it was, and the page ends.
            const float before = line.thickness;
            for (size_t j = i; j < kept.size(); ++j) appendToLine(line, kept[j]);
            finishLine(line);
            m_usedHeight += line.thickness - before;
            return true;
        }
        // The kept blocks are on the new line, so this placement starts after them.
        return placeBlock(std::move(block));
    }

    // Only this block's own thickness is tested: with h 200, m_usedHeight 170 and a 40-high block,
    // the page ends here.
    if (m_usedHeight + block->thickness > h) return true;

    // Applies only to a head-prohibited block that would start a line with no text below the first
    // line.
    if (m_currentLine > 0 && (block->flags & COneBlock::kHeadProhibited) && lineHoldsNoText(line)) {
        COneLine& previous = *m_lines[static_cast<size_t>(m_currentLine - 1)];
        const float before = previous.thickness;
        // Hanging needs the property, a previous line with text that is still within width, and no
        // pull in progress.
        if (m_property.hung && !m_pulling && previous.advance != 0 && previous.advance <= w) {
            // The character hangs past the end of the line before.
            appendToLine(previous, std::move(block));
            finishLine(previous);
            // The hung block may make the line before taller; m_usedHeight takes the difference.
            m_usedHeight += previous.thickness - before;
            return false;
        }
        // The line before must keep at least one text block after giving one up.
        if (textBlocks(previous) >= 2) {
            // The last character of the line before comes down to lead this line.
            m_pulling = true;
            auto pulled = previous.blocks.back();
            removeLastBlock(previous);
            // If the pulled block does not fit, it goes back where it was and the page ends
            // without the new block.
            if (placeBlock(pulled)) {
                appendToLine(previous, pulled);
                finishLine(previous);
                m_usedHeight += previous.thickness - before;
                return true;
            }
            finishLine(previous);
            m_usedHeight += previous.thickness - before;
            return placeBlock(std::move(block));
        }
    }

    // Any normal placement ends a pull.
    m_pulling = false;
    appendToLine(line, std::move(block));
    return false;
}

// Returns the new character count, -1 for a unit that can never be placed, or -2 when the page is
// full and the unit should start the next page.
int32_t CTextLayer::addUnit(const std::string& text, const std::string& ruby)
{
    if (text == "\n") {
        newLine(false);
        return m_charCount;
    }
    const int32_t before = m_charCount;
    auto block = makeBlock(text, ruby);
    // A block wider than the whole line could never be placed, on this page or another.
    if (block->advance > m_property.width) {
        // The dropped block's characters never existed.
        m_charCount = before;
        return -1;
    }
    const int32_t flags = block->flags;
    // On a page that holds nothing yet, a block that does not fit never
    // will: a new page would overflow again, for ever.
    const bool emptyPage = m_currentLine == 0 && m_usedHeight == 0 && lineHoldsNoText(*m_lines.front());
    if (placeBlock(block)) {
        m_charCount = before;
        return emptyPage ? -1 : -2;
    }
    // The indent is decided after placement, so its width is the line's advance just after the
    // opener: wrapped lines then start under the character that follows it.
    if (flags & COneBlock::kOpensIndent) {
        const COneLine& line = *m_lines[static_cast<size_t>(m_currentLine)];
        // With range 3, an opener that makes the line's count 4 opens no indent.
        const bool outOfRange = m_indentRange != 0 && m_indentRange < line.charCount;
        const bool nested = !m_indentStack.empty() && !m_indentNest;
        if (!outOfRange && !nested) {
            m_indentStack.push_back(line.advance);
            m_closeStack.push_back(m_indentPairs[text]);
        }
    } else if ((flags & COneBlock::kClosesIndent) && !m_indentStack.empty()) {
        m_indentStack.pop_back();
        m_closeStack.pop_back();
    }
    return m_charCount;
}

// On failure, stop is the byte offset of the unit that was refused, so the caller can go on from
// there on the next page; on success it is the text's size.
int32_t CTextLayer::addText(const std::string& text, size_t& stop)
{
    size_t position = 0;
    while (position < text.size()) {
        size_t length = characterLength(text, position);
        // "Hello, world" gives the units "Hello", ",", " " and "world".
        if (length == 1 && isAsciiLetter(static_cast<unsigned char>(text[position]))) {
            while (position + length < text.size() && length < kMaxWordLength &&
                   isAsciiLetter(static_cast<unsigned char>(text[position + length])))
                ++length;
        }
        // Text added this way never has ruby.
        const int32_t result = addUnit(text.substr(position, length), std::string());
        if (result < 0) {
            stop = position;
            return result;
        }
        position += length;
    }
    stop = text.size();
    return m_charCount;
}

// For callers that do not need to know where a refused unit began.
int32_t CTextLayer::addText(const std::string& text)
{
    size_t stop = 0;
    return addText(text, stop);
}

// A line holding only an indent block is not empty here, so it still gets a new line.
void CTextLayer::newLine(bool onlyIfNotEmpty)
{
    if (onlyIfNotEmpty && m_lines[static_cast<size_t>(m_currentLine)]->blocks.empty()) return;
    m_laidOut = false;
    m_afterBreak = true;
    startNextLine();
    // An open bracket's indent continues on the line after a forced break as well.
    if (!m_indentStack.empty()) appendToLine(*m_lines.back(), makeIndentBlock(m_indentStack.back()));
}

// Any earlier attachment is cleared from every line and block first, so at most one glyph is
// attached.
void CTextLayer::attachGlyph(std::shared_ptr<IDisplayObject> glyph)
{
    for (const auto& line : m_lines) {
        line->attached.reset();
        for (const auto& b : line->blocks) b->attached.reset();
    }
    if (!glyph) return;
    glyph->setScene(m_scene);
    COneLine& line = *m_lines[static_cast<size_t>(m_currentLine)];
    if (line.blocks.empty()) {
        line.attached = glyph;
        glyph->setX(0);
        glyph->setY(0);
        return;
    }
    const float w = m_property.width;
    // With hanging the glyph wraps only once the line is already past the width; otherwise it
    // wraps when its own width does not fit.
    const bool doesNotFit = m_property.hung ? line.advance > w : glyph->getWidth() + line.advance > w;
    if (doesNotFit) {
        // At the head of the next line.
        auto& first = line.blocks.front();
        first->attached = glyph;
        glyph->setX(0);
        glyph->setY(first->thickness);
    } else {
        auto& last = line.blocks.back();
        last->attached = glyph;
        // Coordinates are those of the block, so the glyph sits just after the block's last
        // character.
        glyph->setX(last->advance);
        glyph->setY(0);
    }
}

// ---- layout ----

void CTextLayer::layout()
{
    // Earlier lines were finished by startNextLine; only the current one still needs aligning.
    CFontProperty& p = m_property;
    COneLine& current = *m_lines[static_cast<size_t>(m_currentLine)];
    if (!current.blocks.empty()) finishLine(current);
    float offset = 0;
    float longest = 0;
    for (const auto& line : m_lines) {
        line->setX(p.left);
        line->setY(p.top + offset);
        offset += line->thickness;
        longest = std::max(longest, line->advance);
    }
    if (p.anchorcenter) {
        if (p.align == CFontProperty::kLeft) p.entireanchorx = longest / 2;
        else if (p.align == CFontProperty::kRight) p.entireanchorx = p.width - longest / 2;
        else p.entireanchorx = p.width / 2;
        p.entireanchory = offset / 2;
    }
    offset = 0;
    // Each line's anchor is at the top of the text area, so every line turns about the one point
    // that finishLine's rotation expects.
    for (const auto& line : m_lines) {
        line->setAnchorX(0);
        line->setAnchorY(-offset);
        for (const auto& b : line->blocks) {
            b->setX(b->x);
            b->setY(b->yOffset);
            // Every block turns and scales about the one pivot of the text area.
            b->setAnchorX(p.entireanchorx - b->x);
            b->setAnchorY(p.entireanchory - offset - b->yOffset);
            b->setAlpha(b->entireAlpha);
            b->setXScale(b->entireXScale);
            b->setYScale(b->entireYScale);
            b->setRotate(b->entireRotate);
            // Blocks and characters go back to their resting values, undoing whatever state tweens
            // left them in.
            for (auto* row : {&b->rubyChars, &b->chars})
                for (const auto& c : *row) {
                    c->setX(c->x);
                    c->setY(c->y);
                    c->setAlpha(c->charAlpha);
                    c->setXScale(c->charXScale);
                    c->setYScale(c->charYScale);
                    c->setRotate(c->charRotate);
                }
        }
        offset += line->thickness;
    }
    m_laidOut = true;
}

// ---- tweens ----

std::vector<std::shared_ptr<CTextLayer::COneChar>> CTextLayer::collectOrder()
{
    struct Entry {
        double key;
        std::shared_ptr<COneChar> c;
    };
    std::vector<Entry> entries;
    for (const auto& line : m_lines)
        for (const auto& b : line->blocks) {
            for (const auto& c : b->chars)
                if (c->index >= m_shownCount) entries.push_back({static_cast<double>(c->index), c});
            // Ruby characters are spread evenly over the time of their base.
            const size_t n = b->chars.size(), m = b->rubyChars.size();
            for (size_t k = 0; k < m; ++k) {
                const auto& c = b->rubyChars[k];
                if (c->index < m_shownCount) continue;
                // Body indices 10 and 11 with three ruby characters give keys 10, 10.67 and 11.33;
                // ruby without a body keeps its own index.
                const double first = n ? b->chars.front()->index : c->index;
                entries.push_back({n ? first + static_cast<double>(k * n) / static_cast<double>(m) : first, c});
            }
        }
    // A stable sort keeps tree order for equal keys, so a body character comes before the ruby
    // character that shares its key.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    std::vector<std::shared_ptr<COneChar>> order;
    order.reserve(entries.size());
    for (auto& e : entries) order.push_back(std::move(e.c));
    return order;
}

namespace {

// The targets of one definition: the characters, or for entire definitions
// the blocks in the order their first characters come.
std::vector<std::shared_ptr<IDisplayObject>> targetsOf(
    const CTextLayer::CTweenInfo& info, const std::vector<std::shared_ptr<CTextLayer::COneChar>>& order,
    const std::vector<std::shared_ptr<CTextLayer::COneLine>>& lines, CFontRenderer* renderer)
{
    std::vector<std::shared_ptr<IDisplayObject>> targets;
    if (!info.entire) {
        targets.assign(order.begin(), order.end());
    } else {
        std::map<const CTextLayer::COneChar*, std::shared_ptr<CTextLayer::COneBlock>> owner;
        for (const auto& line : lines)
            for (const auto& b : line->blocks) {
                for (const auto& c : b->chars) owner[c.get()] = b;
                for (const auto& c : b->rubyChars) owner[c.get()] = b;
            }
        std::set<const CTextLayer::COneBlock*> seen;
        for (const auto& c : order) {
            auto it = owner.find(c.get());
            // seen keeps each block once, at the place of its first collected character.
            if (it != owner.end() && seen.insert(it->second.get()).second) targets.push_back(it->second);
        }
    }
    if (info.randomDelay) {
        // The engine's one order, kept in its font cache; a layer without a
        // renderer draws nothing and starts from the same seed every time.
        std::mt19937 unshared(CFontCache::kShuffleSeed);
        // Every target list is shuffled the same way, whether it holds characters or blocks.
        std::shuffle(targets.begin(), targets.end(), renderer ? renderer->fonts().ShuffleSource() : unshared);
    }
    return targets;
}

}  // namespace

// With onlyNew false, every character is tweened again; afterwards m_shownCount moves to
// m_charCount, so the next call picks up only text added since.
void CTextLayer::showTweens(const std::vector<CTweenInfo>& tweens, bool onlyNew)
{
    if (!m_laidOut) layout();
    if (!onlyNew) m_shownCount = 0;
    const auto order = collectOrder();
    for (const CTweenInfo& info : tweens)
        startTweens(tweenRegistry(), info, targetsOf(info, order, m_lines, m_renderer.get()), info.out ? m_outTweens : m_inTweens);
    m_shownCount = m_charCount;
}

void CTextLayer::clearText(const std::vector<CTweenInfo>& tweens)
{
    // A page with no characters that is still on its first line has nothing to clear.
    if (m_charCount == 0 && m_currentLine == 0) return;
    if (CTweenRegistry* registry = tweenRegistry())
        for (int id : m_inTweens) registry->finish(id);
    m_inTweens.clear();
    if (!tweens.empty()) {
        if (!m_laidOut) layout();
        m_shownCount = 0;
        const auto order = collectOrder();
        for (const CTweenInfo& info : tweens)
            startTweens(tweenRegistry(), info, targetsOf(info, order, m_lines, m_renderer.get()), m_outTweens);
        // The old text stays drawn until its out tweens have run.
        m_leaving.insert(m_leaving.end(), m_lines.begin(), m_lines.end());
    }
    // Ids in m_outTweens are kept, so outTweensDone keeps watching the leaving text.
    m_lines.clear();
    m_charCount = 0;
    m_shownCount = 0;
    m_currentLine = 0;
    m_usedHeight = 0;
    m_laidOut = false;
    m_lines.push_back(makeLine());
    // An open bracket carries its indent over to the next page.
    if (!m_indentStack.empty()) appendToLine(*m_lines.back(), makeIndentBlock(m_indentStack.back()));
}

// With no out tweens, the old text disappears at once.
void CTextLayer::clearTextNow() { clearText({}); }

// finish takes every tween to its end value; the leaving text is dropped without waiting.
void CTextLayer::finishTweens()
{
    if (CTweenRegistry* registry = tweenRegistry()) {
        for (int id : m_inTweens) registry->finish(id);
        for (int id : m_outTweens) registry->finish(id);
    }
    m_inTweens.clear();
    m_outTweens.clear();
    m_leaving.clear();
}

// Out tweens end at their shifted values; layout puts blocks and characters back on their resting
// values.
void CTextLayer::finishTweensAndRelayout()
{
    finishTweens();
    m_laidOut = false;
    layout();
}

// True once the registry holds none of the ids, or at once without a registry; ids stay in the set
// until cleared, so the check asks the registry each time.
bool CTextLayer::inTweensDone() const
{
    const CTweenRegistry* registry = tweenRegistry();
    return !registry ||
           std::none_of(m_inTweens.begin(), m_inTweens.end(), [&](int id) { return registry->contains(id); });
}

// onUpdate uses this to know when the leaving text can be dropped.
bool CTextLayer::outTweensDone() const
{
    const CTweenRegistry* registry = tweenRegistry();
    return !registry ||
           std::none_of(m_outTweens.begin(), m_outTweens.end(), [&](int id) { return registry->contains(id); });
}

}  // namespace quorvel
