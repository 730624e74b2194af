// CScriptTable: the scripts the engine has loaded, by file name, each with its
// blocks, labels and tag handlers; the macro files; and the already-read
// record (which blocks of which file the player has seen).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/tag_table.h"
#include "script/script_block.h"
#include "script/script_loader.h"

namespace quorvel {

// One loaded script: its blocks and its labels (label -> index of the block
// after the label).
struct CScript {
    std::vector<CScriptBlock> blocks;
    std::unordered_map<std::string, int32_t> labels;
    // Each block's handler, found once when the script loads (nullptr for a
    // macro call); the tag table does not change after construction.
    std::vector<TagHandler> handlers;
};

class CScriptTable {
public:
    // tags: finds each block's handler. logError: receives the parser's
    // errors of a loaded file, "<file><error>", in the script character set.
    CScriptTable(const CTagTable& tags, std::function<void(const std::string& line)> logError);
    CScriptTable(const CScriptTable&) = delete;
    CScriptTable& operator=(const CScriptTable&) = delete;

    // Shift_JIS or UTF-8 scripts (from ini.Charset at the start).
    void SetCharRule(CScriptParser::CharRule rule) { m_loader.SetCharRule(rule); }
    // Runs the chunk of a lua block when its script is loaded: true on
    // failure, with the Lua message in error.
    using ChunkRunner = std::function<bool(const std::string& text, std::string& error)>;
    void SetChunkRunner(ChunkRunner runner) { m_runChunk = std::move(runner); }

    // Loads a script file unless it is there already (under name, or name +
    // ".iet"). resolved, when given, receives the name it is kept under. True
    // when neither name could be opened.
    bool Load(const std::string& name, std::string* resolved = nullptr);
    // The loaded script under name or name + ".iet"; nullptr when not loaded.
    std::shared_ptr<const CScript> Find(const std::string& name) const;
    // Forgets every loaded script and the line-tag table; they load again
    // when next used.
    void Discard();

    // The macro files, in the order macro added them ("macro.iet" first).
    std::vector<std::string>& MacroFiles() { return m_macroFiles; }
    // Loads every macro file (a game need not have any).
    void LoadMacroFiles();

    // ---- already-read record --------------------------------------------------

    void SetReadTracking(bool on) { m_readTracking = on; }
    bool ReadTracking() const { return m_readTracking; }
    bool IsRead(const std::string& file, int32_t index) const;
    // Records that the block was read. True the first time.
    bool MarkRead(const std::string& file, int32_t index);
    // The record as saved in saveg.dat: file -> block indices.
    std::map<std::string, std::set<int32_t>> ReadRecords() const;
    void SetReadRecords(const std::map<std::string, std::set<int32_t>>& records);

private:
    const CTagTable& m_tags;
    std::function<void(const std::string&)> m_logError;
    ChunkRunner m_runChunk;
    // Scripts whose lua blocks are running: a chunk that loads its own
    // script again finds it missing instead of loading it without end.
    std::set<std::string> m_loading;
    std::unordered_map<std::string, std::shared_ptr<const CScript>> m_scripts;
    CScriptLoader m_loader;
    std::vector<std::string> m_macroFiles{"macro.iet"};

    bool m_readTracking = true;
    std::unordered_map<std::string, std::unordered_set<int32_t>> m_readTable;
    // The record of the file last marked, kept while its name stays the same.
    std::string m_readFile;
    std::unordered_set<int32_t>* m_readIndices = nullptr;
};

}  // namespace quorvel
