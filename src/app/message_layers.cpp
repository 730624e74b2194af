/*
 * Keeps the engine's message layers. Each one lives in the stage's message-layer map as a
 * CLinkableTextLayer, and its tables (font stacks, tweens, recorded page tags, line rules and
 * glyphs) live in m_tables under the same name. Layer makes a missing layer on demand while Find
 * never does, so the const queries and glyph removal answer false or do nothing when a layer is
 * absent. Select, NewPage and the tween calls act on m_current. ShowClickWaitGlyph and
 * RemoveClickWaitGlyph share m_tables.glyph, which records where the glyph went so that removal
 * undoes the same placement.
 */
#include "app/message_layers.h"

#include "app/quorvel.h"

#include "layer/layer.h"
#include "layer/stage.h"
#include "layer/tween_layer.h"
#include "text/font_renderer.h"
#include "text/linkable_text_layer.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

namespace {

// The glyph's name in the root of the tree while it is not attached to the
// text (no script path can reach it, and 0xFF sorts it above every other
// child, so it is drawn on top of the layers yet under the root's transform).
const char* const kGlyphLayerName = "\xff" "clickwaitglyph";

}  // namespace

CStage& CMessageLayers::Stage() const { return m_engine.Stage(); }

std::shared_ptr<CLinkableTextLayer> CMessageLayers::Find(const std::string& name)
{
    CStage::CMessageLayer* entry = Stage().FindMessageLayer(name);
    // A stage entry holding some other layer type gives nullptr here, just as a missing entry
    // does.
    return entry ? std::dynamic_pointer_cast<CLinkableTextLayer>(entry->object) : nullptr;
}

std::shared_ptr<CLinkableTextLayer> CMessageLayers::Layer(const std::string& name)
{
    if (std::shared_ptr<CLinkableTextLayer> layer = Find(name)) return layer;
    // A new layer is only stored in the stage's map and is not placed in the layer tree; Select
    // decides that through its layered argument.
    auto layer =
        std::make_shared<CLinkableTextLayer>(std::make_shared<CFontRenderer>(m_engine.Fonts()), &Stage().Renderer());
    layer->setScene(&Stage().Scene());
    // Script charset 2 picks the UTF-8 renderer, and any other value picks Shift JIS.
    layer->setCharset(m_engine.ScriptCharset() == 2 ? CFontRenderer::kUtf8 : CFontRenderer::kShiftJis);
    layer->setProperty(m_tables.defaults);
    Stage().MessageLayers()[name].object = layer;
    Stage().Scene().noteChange();
    return layer;
}

CLinkableTextLayer& CMessageLayers::Current() { return *Layer(m_current); }

void CMessageLayers::Select(const std::string& name, std::optional<bool> layered)
{
    // Read before RemoveClickWaitGlyph clears glyph.object, so the glyph is shown again, now on
    // the new layer, only if one was on show.
    const bool refreshGlyph = m_tables.glyph.object != nullptr;
    RemoveClickWaitGlyph();
    std::shared_ptr<CLinkableTextLayer> layer = Layer(name);
    if (layered) Stage().SetMessageLayerLayered(name, *layered);
    CMessageTables::CLayer& tables = m_tables.layers[name];
    // The default fonts are given only the first time a name is selected, so a later selection
    // keeps any fonts its tags changed; the backlog stack starts as a copy.
    if (!tables.fontStack) {
        layer->setProperty(m_tables.defaults);
        tables.fontStack = CFontStack{m_tables.defaults};
        tables.backlogFontStack = *tables.fontStack;
    }
    m_current = name;
    m_engine.Variables().setString("s.current_message_layer", name);
    if (refreshGlyph) ShowClickWaitGlyph();
}

void CMessageLayers::RecordTag(const CScriptBlock& block)
{
    m_tables.layers[m_current].recordedTags.push_back(block);
}

void CMessageLayers::StartInTweens()
{
    CTextLayer& layer = Current();
    // While skipping, an empty tween list is passed, so the characters appear with no effect.
    const bool atOnce = m_engine.IsSkipActive();
    layer.showTweens(atOnce ? CMessageTables::CTweenList{} : m_tables.layers[m_current].tweens[CMessageTables::kIn],
                     true);
    Stage().Scene().noteChange();
}

void CMessageLayers::NewPage()
{
    CMessageTables::CLayer& tables = m_tables.layers[m_current];
    tables.recordedTags.clear();
    if (tables.fontStack) tables.backlogFontStack = *tables.fontStack;
    // The page begins with the line rules in force.
    if (tables.prohibit) tables.pageProhibit = std::move(tables.prohibit);
    if (tables.indent) tables.pageIndent = std::move(tables.indent);
    // A moved-from optional stays engaged, hence both resets. A prohibit or indent set during the
    // last page becomes the page rule; with none set, the earlier page rule stays in place.
    tables.prohibit.reset();
    tables.indent.reset();
    // The new page's record opens with the rules in force.
    if (tables.pageProhibit) tables.recordedTags.push_back(*tables.pageProhibit);
    if (tables.pageIndent) tables.recordedTags.push_back(*tables.pageIndent);

    CTextLayer& layer = Current();
    if (m_engine.IsSkipActive())
        layer.clearTextNow();
    else
        layer.clearText(tables.tweens[CMessageTables::kOut]);
    Stage().Scene().noteChange();
}

void CMessageLayers::Reset()
{
    // The glyph goes first, while the tables and layers it refers to still exist.
    RemoveClickWaitGlyph();
    m_tables = CMessageTables();
    Stage().MessageLayers().clear();
    // The backlog layer and the default empty-named layer are made again at once, and m_current is
    // left unchanged.
    Layer("backlog");
    Layer("");
}

// ---- the click-wait glyph ------------------------------------------------------

void CMessageLayers::ShowClickWaitGlyph()
{
    RemoveClickWaitGlyph();
    auto found = m_tables.layers.find(m_current);
    if (found == m_tables.layers.end()) return;
    const CMessageTables::CLayer& tables = found->second;
    // Before a new page the page glyph shows, and nothing when it has none.
    const CScriptBlock* next = m_engine.Runner().PeekNextBlock();
    // A next block named rp picks the page glyph; with no next block, or any other name, the click
    // glyph is used.
    const CMessageTables::CGlyph& glyph = next && next->name == "rp" ? tables.pageGlyph : tables.clickGlyph;
    // A glyph that is absent or has no file shows nothing, and m_tables.glyph stays empty as
    // RemoveClickWaitGlyph left it; a failed image load below ends the same way.
    if (!glyph.present || glyph.file.empty()) return;

    std::shared_ptr<ISurface> image = Stage().Surfaces().load(glyph.file);
    if (!image) return;
    std::shared_ptr<ILayer> layer = Stage().Renderer().createLayer();
    layer->setScene(&Stage().Scene());
    layer->setSurface(image);
    layer->setVisible(true);
    CMessageTables::CShownGlyph& shown = m_tables.glyph;
    shown.object = layer;
    shown.image = image;
    shown.messageLayer = m_current;
    // attached records the placement chosen, so that RemoveClickWaitGlyph undoes the same one.
    shown.attached = tables.homing;
    if (tables.homing) {
        // It follows the end of the text, offset by its position.
        CTextLayer& text = Current();
        text.attachGlyph(layer);
        // The offsets are added to the position attachGlyph gave the layer; for example, left=8
        // puts the glyph 8 pixels right of that position.
        layer->setX(layer->getX() + static_cast<float>(glyph.left));
        layer->setY(layer->getY() + static_cast<float>(glyph.top));
    } else {
        layer->setX(static_cast<float>(glyph.left));
        layer->setY(static_cast<float>(glyph.top));
        // A glyph made while the message layers are hidden starts hidden.
        layer->setVisible(!Stage().MessageLayersHidden());
        // It shows at once, in both pages, and not only after the next flip.
        std::shared_ptr<CQuorvelLayer> root = Stage().Root();
        root->setLayerInBothPages(kGlyphLayerName, Stage().NewImageLayer(layer));
        // holder is read back with lock() on removal, so a root that no longer exists by then is
        // skipped.
        shown.holder = root;
    }
    Stage().Scene().noteChange();
}

void CMessageLayers::RemoveClickWaitGlyph()
{
    CMessageTables::CShownGlyph& shown = m_tables.glyph;
    if (!shown.object) return;
    if (shown.attached) {
        // The glyph is detached from the layer named when it was shown, and nothing is done if
        // that layer is gone.
        if (std::shared_ptr<CLinkableTextLayer> text = Find(shown.messageLayer)) text->attachGlyph(nullptr);
    } else if (std::shared_ptr<CLayerSet> holder = shown.holder.lock()) {
        holder->setLayerInBothPages(kGlyphLayerName, nullptr);
    }
    // Releases the surface loaded at show time and clears the record, so GlyphShown turns false.
    if (shown.image) Stage().Surfaces().release(shown.image);
    shown = CMessageTables::CShownGlyph();
    Stage().Scene().noteChange();
}

// ---- what the runner asks --------------------------------------------------------

bool CMessageLayers::ShowingText() const
{
    CStage::CMessageLayer* entry = Stage().FindMessageLayer(m_current);
    // The stage lookup is used instead of Layer, so this const query never makes a layer and
    // answers false when there is none.
    auto* layer = entry ? dynamic_cast<CTextLayer*>(entry->object.get()) : nullptr;
    return layer && !layer->inTweensDone();
}

void CMessageLayers::CompleteText()
{
    // The scene is marked changed even when there is no layer to finish.
    if (std::shared_ptr<CLinkableTextLayer> layer = Find(m_current)) layer->finishTweens();
    Stage().Scene().noteChange();
}

bool CMessageLayers::TextEffectsRunning() const
{
    CStage::CMessageLayer* entry = Stage().FindMessageLayer(m_current);
    auto* layer = entry ? dynamic_cast<CTextLayer*>(entry->object.get()) : nullptr;
    // True while either the in tweens or the out tweens are unfinished, so it also covers a page
    // being cleared by NewPage.
    return layer && (!layer->inTweensDone() || !layer->outTweensDone());
}

void CMessageLayers::ResetSelection()
{
    m_current.clear();
    m_selectionStack.clear();
}

// Indicator layers come with the backlog and widgets; until then auto mode
// shows none.
void CMessageLayers::ShowAutoModeIndicator(bool) {}

void CMessageLayers::ShowAll(bool show)
{
    Stage().SetMessageLayersHidden(!show);
    CMessageTables::CShownGlyph& glyph = m_tables.glyph;
    // Only an unattached glyph is toggled here; an attached glyph goes with its text layer.
    if (glyph.object && !glyph.attached) glyph.object->setVisible(show);
    // Each hide-set path is looked up afresh from the root, and missing paths are skipped. Showing
    // goes through RestoreHiddenLayer rather than a plain setVisible(true).
    for (const std::string& path : m_tables.hideSet) {
        std::shared_ptr<CQuorvelLayer> layer = Stage().Root()->findQuorvelLayer(path);
        if (!layer) continue;
        if (show)
            RestoreHiddenLayer(layer);
        else
            layer->setVisible(false);
    }
}

}  // namespace quorvel
