// CScriptLoader: reads one script file (source or compiled form) into blocks,
// labels and parser errors, for the engine's LoadScript and for tools.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/quorvel_parser.h"
#include "script/script_block.h"

namespace quorvel {

class CIni;

// One script as the engine keeps it.
struct CLoadedScript {
    std::vector<CScriptBlock> blocks;
    ScriptLabels labels;
    // Parser errors, "(" + line + "): " + message, in the script character
    // set; the engine reports each prefixed with the script name.
    std::vector<std::string> errors;
};

class CScriptLoader {
public:
    using CharRule = CScriptParser::CharRule;

    explicit CScriptLoader(CharRule rule = CharRule::ShiftJis) : m_rule(rule) {}

    void SetCharRule(CharRule rule) { m_rule = rule; }
    CharRule GetCharRule() const { return m_rule; }
    // Whether a Shift_JIS load of text that reads as UTF-8 adds an error on
    // line 1 (the engine's loads do; the lint says it its own way).
    void SetNoteUtf8(bool note) { m_noteUtf8 = note; }

    // Opens name through CQuorvelPackFile, or name + ".iet" when name does not
    // open, and reads it: a compiled script by its magic, else source text.
    // openedName receives the name that opened. True when neither opens or a
    // compiled script is damaged; the outputs are then untouched.
    bool Load(const std::string& name, std::string& openedName, CLoadedScript& script);

    // Reads a script held in memory, compiled or source. True when a compiled
    // script is damaged (script untouched; error gets the reason).
    bool LoadFromMemory(std::string_view bytes, CLoadedScript& script, std::string* error = nullptr);

    // The tag table given to every parse. tag.ini is read on the first parse
    // that needs it and kept; ForgetTagTable makes the next parse read it again
    // (when scripts are reloaded). SetTagTable replaces it outright.
    std::shared_ptr<const CIni> TagTable();
    void ForgetTagTable();
    void SetTagTable(std::shared_ptr<const CIni> table);

private:
    CharRule m_rule;
    bool m_noteUtf8 = false;
    bool m_tagTableRead = false;
    std::shared_ptr<const CIni> m_tagTable;
};

}  // namespace quorvel
