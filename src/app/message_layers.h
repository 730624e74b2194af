// CMessageLayers: the engine's message layers as the runner and the text tags
// see them. It makes and switches them, keeps their tables (font stacks,
// character tweens, the tags of the page, glyphs), starts the in tweens at a
// wait, shows and removes the click-wait glyph, hides them with the message
// window, and answers whether text is still being shown.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/script_block.h"
#include "text/message_tables.h"

namespace quorvel {

class CQuorvel;
class CStage;
class CLinkableTextLayer;

class CMessageLayers {
public:
    explicit CMessageLayers(CQuorvel& engine) : m_engine(engine) {}
    CMessageLayers(const CMessageLayers&) = delete;
    CMessageLayers& operator=(const CMessageLayers&) = delete;

    // The tables of every message layer and the default font set.
    CMessageTables& Tables() { return m_tables; }
    // The name of the current message layer (empty: the default one).
    std::string& CurrentName() { return m_current; }
    // The names chgmsg pushed, innermost last.
    std::vector<std::string>& SelectionStack() { return m_selectionStack; }

    // The message layer of that name; nullptr when the stage has none.
    std::shared_ptr<CLinkableTextLayer> Find(const std::string& name);
    // The message layer of that name, made (outside the tree, with its own
    // glyph renderer and the default font set) when missing.
    std::shared_ptr<CLinkableTextLayer> Layer(const std::string& name);
    // The current message layer, made when missing.
    CLinkableTextLayer& Current();
    // Makes name the current message layer: made when missing, put into or
    // out of the layer tree (layered; nullopt leaves that as it is), given
    // its font stack the first time; "s.current_message_layer" follows and
    // the click-wait glyph moves to it.
    void Select(const std::string& name, std::optional<bool> layered);
    // Appends a tag to the current message layer's record of its page.
    void RecordTag(const CScriptBlock& block);
    // At a wait: the current layer's new characters get their in tweens, or
    // show at once while skipping.
    void StartInTweens();
    // Clears the current message layer's page: its record starts again with
    // the prohibit and indent in force, and the text goes (out tweens unless
    // skipping).
    void NewPage();
    // Start and reset: the tables and layers as a new game finds them, with
    // the default layer (empty name) and "backlog" made afresh, and no layer
    // selected.
    void Reset();
    // Forgets the selection and the selection stack (a start).
    void ResetSelection();

    // The click-wait glyph of the current layer (the page glyph before a new
    // page), and whether one is on show.
    void ShowClickWaitGlyph();
    void RemoveClickWaitGlyph();
    bool GlyphShown() const { return m_tables.glyph.object != nullptr; }

    // The current layer's new characters are still coming in.
    bool ShowingText() const;
    // They all show at once.
    void CompleteText();
    // Characters of the current layer are still coming in or going out.
    bool TextEffectsRunning() const;
    // Shows or hides every message layer with the glyph and the hide set.
    void ShowAll(bool show);
    // The auto-mode indicator layer of the current message layer.
    void ShowAutoModeIndicator(bool show);

private:
    CStage& Stage() const;

    CQuorvel& m_engine;
    CMessageTables m_tables;
    std::string m_current;
    std::vector<std::string> m_selectionStack;
};

}  // namespace quorvel
