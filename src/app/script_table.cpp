/*
 * Keeps every loaded script under the file name it was opened as, and answers lookups under either
 * that name or the name plus ".iet". Load asks the script loader for the file and runs the chunk
 * of each lua block once through the chunk runner. It then finds each block's handler in the tag
 * table and stores the script. The runner must be set before loading, or lua blocks are kept
 * without their chunks having run. The read record keeps one set of block indices per file and
 * caches a pointer to the set of the file last marked.
 */
#include "app/script_table.h"

namespace quorvel {

CScriptTable::CScriptTable(const CTagTable& tags, std::function<void(const std::string& line)> logError)
    : m_tags(tags), m_logError(std::move(logError))
{
    // A UTF-8 script in a game without CHARSET=utf-8 would show garbled text.
    m_loader.SetNoteUtf8(true);
}

std::shared_ptr<const CScript> CScriptTable::Find(const std::string& name) const
{
    auto it = m_scripts.find(name);
    // The exact name wins: with both "a" and "a.iet" loaded, Find("a") returns "a".
    if (it == m_scripts.end()) it = m_scripts.find(name + ".iet");
    return it == m_scripts.end() ? nullptr : it->second;
}

bool CScriptTable::Load(const std::string& name, std::string* resolved)
{
    if (m_scripts.count(name)) {
        if (resolved) *resolved = name;
        // False here means success, the same answer as a fresh load.
        return false;
    }
    if (m_scripts.count(name + ".iet")) {
        if (resolved) *resolved = name + ".iet";
        return false;
    }
    // Both forms are checked because m_loading holds the name actually opened, which may carry the
    // added ".iet".
    if (m_loading.count(name) || m_loading.count(name + ".iet")) return true;
    std::string opened;
    CLoadedScript loaded;
    if (m_loader.Load(name, opened, loaded)) return true;
    if (m_runChunk) {
        m_loading.insert(opened);
        for (CScriptBlock& block : loaded.blocks) {
            if (block.name != "lua") continue;
            auto it = block.params.find("script");
            if (it == block.params.end()) continue;
            std::string error;
            // Gives lines such as "start.iet(12): [Lua] message".
            if (m_runChunk(it->second, error))
                m_logError(opened + "(" + std::to_string(block.line) + "): [Lua] " + error);
            // The stored block keeps no chunk text, so the chunk runs only at load and never again
            // from the kept script.
            it->second.clear();
        }
        m_loading.erase(opened);
    }
    auto script = std::make_shared<CScript>();
    script->blocks = std::move(loaded.blocks);
    script->labels = std::move(loaded.labels);
    script->handlers.reserve(script->blocks.size());
    // handlers stays index-aligned with blocks, so handlers[i] belongs to blocks[i].
    for (const CScriptBlock& block : script->blocks) script->handlers.push_back(m_tags.Find(block.name));
    m_scripts[opened] = std::move(script);
    for (const std::string& error : loaded.errors) m_logError(opened + error);
    if (resolved) *resolved = opened;
    return false;
}

void CScriptTable::Discard()
{
    m_scripts.clear();
    m_loader.ForgetTagTable();
}

void CScriptTable::LoadMacroFiles()
{
    // A copy: loading may run code that adds macro files.
    for (const std::string& file : std::vector<std::string>(m_macroFiles)) Load(file);
}

// ---- already-read record -----------------------------------------------------

bool CScriptTable::IsRead(const std::string& file, int32_t index) const
{
    auto it = m_readTable.find(file);
    return it != m_readTable.end() && it->second.count(index) != 0;
}

bool CScriptTable::MarkRead(const std::string& file, int32_t index)
{
    if (!m_readIndices || m_readFile != file) {
        // The pointer stays valid while other files are added, because an unordered_map rehash
        // never moves its elements.
        m_readIndices = &m_readTable[file];
        m_readFile = file;
    }
    return m_readIndices->insert(index).second;
}

std::map<std::string, std::set<int32_t>> CScriptTable::ReadRecords() const
{
    std::map<std::string, std::set<int32_t>> records;
    // Copying into std::set sorts each file's indices, for example {7, 2} becomes {2, 7}.
    for (const auto& [file, indices] : m_readTable) records[file] = std::set<int32_t>(indices.begin(), indices.end());
    return records;
}

void CScriptTable::SetReadRecords(const std::map<std::string, std::set<int32_t>>& records)
{
    m_readTable.clear();
    // clear destroys the sets, so the cached pointer would dangle without this reset.
    m_readIndices = nullptr;
    m_readFile.clear();
    for (const auto& [file, indices] : records) m_readTable[file].insert(indices.begin(), indices.end());
}

}  // namespace quorvel
