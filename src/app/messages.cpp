// CQuorvel: message layers - making and switching them, the in tweens at
// waits, the click-wait glyph, hiding with the message window, and what the
// runner asks about text still being shown.
#include "app/quorvel.h"

#include "render/software_renderer.h"
#include "layer/layer.h"
#include "layer/stage.h"
#include "layer/tween_layer.h"
#include "text/font_renderer.h"
#include "text/text_layer.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

namespace {

// The glyph among the extra objects while it is not attached to the text
// (the first byte sorts it above the names scripts use).
const char* const kGlyphObjectName = "\x7f" "clickwaitglyph";

}  // namespace

std::shared_ptr<CTextLayer> CQuorvel::FindMessageLayer(const std::string& name)
{
    CStage::CMessageLayer* entry = m_stage->FindMessageLayer(name);
    // Gives nullptr both when the stage has no entry and when the entry holds something other than
    // a CTextLayer.
    return entry ? std::dynamic_pointer_cast<CTextLayer>(entry->object) : nullptr;
}

std::shared_ptr<CTextLayer> CQuorvel::MessageLayer(const std::string& name)
{
    if (std::shared_ptr<CTextLayer> layer = FindMessageLayer(name)) return layer;
    // A missing layer gets its own font renderer over the shared fonts and is stored only in the
    // stage's map; SelectMessageLayer decides whether it enters the layer tree.
    auto layer = std::make_shared<CTextLayer>(std::make_shared<CFontRenderer>(*m_fonts), &m_stage->Renderer());
    layer->setScene(&m_stage->Scene());
    // Charset 2 selects the UTF-8 renderer, and every other value selects Shift JIS.
    layer->setCharset(m_scriptCharset == 2 ? CFontRenderer::kUtf8 : CFontRenderer::kShiftJis);
    layer->setProperty(m_messages.defaults);
    m_stage->MessageLayers()[name].object = layer;
    m_stage->Scene().noteChange();
    return layer;
}

// Makes the current layer when it is missing, so the reference always refers to a layer.
CTextLayer& CQuorvel::CurrentText() { return *MessageLayer(m_currentMessageLayer); }

void CQuorvel::SelectMessageLayer(const std::string& name, std::optional<bool> layered)
{
    // Captured before RemoveClickWaitGlyph clears it, so the glyph is shown again on the new layer
    // only if one was on show.
    const bool refreshGlyph = m_messages.glyph.object != nullptr;
    RemoveClickWaitGlyph();
    std::shared_ptr<CTextLayer> layer = MessageLayer(name);
    if (layered) m_stage->SetMessageLayerLayered(name, *layered);
    CMessageTables::CLayer& tables = m_messages.layers[name];
    // Only the first selection of a name gives it the default fonts, so later selections keep any
    // fonts its tags changed.
    if (!tables.fontStack) {
        layer->setProperty(m_messages.defaults);
        tables.fontStack = CFontStack{m_messages.defaults};
        tables.backlogFontStack = *tables.fontStack;
    }
    m_currentMessageLayer = name;
    m_variables->setString("s.current_message_layer", name);
    if (refreshGlyph) ShowClickWaitGlyph();
}

void CQuorvel::RecordMessageTag(const CScriptBlock& block)
{
    m_messages.layers[m_currentMessageLayer].recordedTags.push_back(block);
}

void CQuorvel::StartMessageInTweens()
{
    CTextLayer& layer = CurrentText();
    // Either the engine's skip or m_debugSkipActive passes an empty tween list, so the text
    // appears at once.
    const bool atOnce = IsSkipActive() || m_debugSkipActive;
    layer.showTweens(atOnce ? CMessageTables::CTweenList{} : m_messages.layers[m_currentMessageLayer].tweens[CMessageTables::kIn],
                     true);
    m_stage->Scene().noteChange();
}

void CQuorvel::NewMessagePage()
{
    CMessageTables::CLayer& tables = m_messages.layers[m_currentMessageLayer];
    tables.recordedTags.clear();
    if (tables.fontStack) tables.backlogFontStack = *tables.fontStack;
    // The page begins with the line rules in force.
    if (tables.prohibit) tables.pageProhibit = std::move(tables.prohibit);
    if (tables.indent) tables.pageIndent = std::move(tables.indent);
    // A moved-from optional stays engaged, hence the resets. With no new prohibit or indent since
    // the last page, the earlier page rule stays and is recorded again.
    tables.prohibit.reset();
    tables.indent.reset();
    if (tables.pageProhibit) tables.recordedTags.push_back(*tables.pageProhibit);
    if (tables.pageIndent) tables.recordedTags.push_back(*tables.pageIndent);

    CTextLayer& layer = CurrentText();
    // This is the same skip test as StartMessageInTweens; skipping clears the text at once instead
    // of through the out tweens.
    if (IsSkipActive() || m_debugSkipActive)
        layer.clearTextNow();
    else
        layer.clearText(tables.tweens[CMessageTables::kOut]);
    m_stage->Scene().noteChange();
}

const CScriptBlock* CQuorvel::PeekNextBlock() const
{
    // Blocks inserted at the caret come before the script's own, so the front of that queue is the
    // next block.
    if (!m_caret.m_inserted.empty()) return &m_caret.m_inserted.front();
    std::shared_ptr<const CScript> script = FindScript(m_caret.m_file);
    // A script that is not found, or a caret index outside its blocks, gives nullptr; for example,
    // index 12 in a 12-block script.
    if (!script || m_caret.m_index < 0 || static_cast<size_t>(m_caret.m_index) >= script->blocks.size())
        return nullptr;
    return &script->blocks[static_cast<size_t>(m_caret.m_index)];
}

void CQuorvel::ResetMessages()
{
    // The glyph is removed while the tables and stage entries it points at still exist; then the
    // backlog layer and the default layer are made again over the cleared map.
    RemoveClickWaitGlyph();
    m_messages = CMessageTables();
    m_stage->MessageLayers().clear();
    MessageLayer("backlog");
    MessageLayer("");
}

// ---- the click-wait glyph ------------------------------------------------------

void CQuorvel::ShowClickWaitGlyph()
{
    RemoveClickWaitGlyph();
    auto found = m_messages.layers.find(m_currentMessageLayer);
    if (found == m_messages.layers.end()) return;
    const CMessageTables::CLayer& tables = found->second;
    // Before a new page the page glyph shows, and nothing when it has none.
    const CScriptBlock* next = PeekNextBlock();
    // The page glyph is chosen when the next block is rp; a glyph marked absent or without a file
    // shows nothing.
    const CMessageTables::CGlyph& glyph = next && next->name == "rp" ? tables.pageGlyph : tables.clickGlyph;
    if (!glyph.present || glyph.file.empty()) return;

    std::shared_ptr<ISurface> image = m_stage->Surfaces().load(glyph.file);
    // A failed load leaves no glyph recorded, so glyph.object stays null.
    if (!image) return;
    std::shared_ptr<ILayer> layer = m_stage->Renderer().createLayer();
    layer->setScene(&m_stage->Scene());
    layer->setSurface(image);
    layer->setVisible(true);
    CMessageTables::CShownGlyph& shown = m_messages.glyph;
    shown.object = layer;
    shown.image = image;
    shown.messageLayer = m_currentMessageLayer;
    // attached records the placement chosen, so that RemoveClickWaitGlyph undoes the same one.
    shown.attached = tables.homing;
    if (tables.homing) {
        // It follows the end of the text, offset by its position.
        CTextLayer& text = CurrentText();
        text.attachGlyph(layer);
        // The offsets are added to where attachGlyph put the layer; for example, top=-4 raises the
        // glyph 4 pixels above that spot.
        layer->setX(layer->getX() + static_cast<float>(glyph.left));
        layer->setY(layer->getY() + static_cast<float>(glyph.top));
    } else {
        layer->setX(static_cast<float>(glyph.left));
        layer->setY(static_cast<float>(glyph.top));
        // A glyph made while the message window is hidden starts hidden too.
        layer->setVisible(!m_stage->MessageLayersHidden());
        // The glyph is kept among the stage's extra objects under one fixed name, so there is at
        // most one unattached glyph, and removal finds it by that name.
        m_stage->ExtraObjects()[kGlyphObjectName] = layer;
    }
    m_stage->Scene().noteChange();
}

void CQuorvel::RemoveClickWaitGlyph()
{
    CMessageTables::CShownGlyph& shown = m_messages.glyph;
    if (!shown.object) return;
    if (shown.attached) {
        // The glyph is detached from the layer named when it was shown; if that layer is gone,
        // nothing is detached.
        if (std::shared_ptr<CTextLayer> text = FindMessageLayer(shown.messageLayer)) text->attachGlyph(nullptr);
    } else {
        m_stage->ExtraObjects().erase(kGlyphObjectName);
    }
    // The loaded surface is given back and the record cleared, so glyph.object is null again.
    if (shown.image) m_stage->Surfaces().release(shown.image);
    shown = CMessageTables::CShownGlyph();
    m_stage->Scene().noteChange();
}

// ---- what the runner asks --------------------------------------------------------

bool CQuorvel::MessageShowingText() const
{
    CStage::CMessageLayer* entry = m_stage->FindMessageLayer(m_currentMessageLayer);
    // The stage lookup is used instead of MessageLayer, so this const query makes no layer and
    // answers false when there is none.
    auto* layer = entry ? dynamic_cast<CTextLayer*>(entry->object.get()) : nullptr;
    return layer && !layer->inTweensDone();
}

void CQuorvel::CompleteMessageText()
{
    // The scene is marked changed even when there is no layer to finish.
    if (std::shared_ptr<CTextLayer> layer = FindMessageLayer(m_currentMessageLayer)) layer->finishTweens();
    m_stage->Scene().noteChange();
}

bool CQuorvel::MessageTextEffectsRunning() const
{
    CStage::CMessageLayer* entry = m_stage->FindMessageLayer(m_currentMessageLayer);
    auto* layer = entry ? dynamic_cast<CTextLayer*>(entry->object.get()) : nullptr;
    // True while either the in tweens or the out tweens are unfinished, which also covers a page
    // that NewMessagePage is still clearing.
    return layer && (!layer->inTweensDone() || !layer->outTweensDone());
}

void CQuorvel::ShowMessageLayers(bool show)
{
    m_stage->SetMessageLayersHidden(!show);
    // Only an unattached glyph sits among the extra objects; an attached glyph goes with its text
    // layer.
    if (auto it = m_stage->ExtraObjects().find(kGlyphObjectName); it != m_stage->ExtraObjects().end())
        it->second->setVisible(show);
    // Each hide-set path is looked up from the root, and missing paths are skipped. Showing
    // restores the layer through RestoreHiddenLayer rather than setting it visible.
    for (const std::string& path : m_messages.hideSet) {
        std::shared_ptr<CQuorvelLayer> layer = m_stage->Root()->findQuorvelLayer(path);
        if (!layer) continue;
        if (show)
            RestoreHiddenLayer(layer);
        else
            layer->setVisible(false);
    }
}

}  // namespace quorvel
