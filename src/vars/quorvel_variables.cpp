// CQuorvelVariables: scopes, local tables and the saved forms of the store.
#include "vars/quorvel_variables.h"

#include <map>

namespace quorvel {

namespace {

// Local tables hold local tables only in a payload someone made up; reading
// stops nesting there rather than following it down the stack.
constexpr int kMaxLocalDepth = 16;

}  // namespace

// Only the top local table is searched, so a nested call cannot read its caller's locals. A name
// missing there falls back to the store's own variables.
CVariant* CQuorvelVariables::find(std::string_view name)
{
    if (!m_localTables.empty())
        if (CVariant* local = m_localTables.back()->CVariables::find(name)) return local;
    return CVariables::find(name);
}

int32_t CQuorvelVariables::getInt(std::string_view name)
{
    const CVariant* v = find(name);
    return v ? v->getInt() : 0;
}

std::string CQuorvelVariables::getString(std::string_view name)
{
    const CVariant* v = find(name);
    return v ? v->getString() : std::string();
}

void CQuorvelVariables::setInt(std::string_view name, int32_t value)
{
    // The check looks at the store's own entry, not a local table's. A local of the same name
    // therefore never suppresses the write.
    if (const CVariant* own = CVariables::find(name); own && own->equalsInt(value)) return;
    if (IsGlobalName(name)) m_globalDirty = true;
    CVariables::setInt(name, value);
}

void CQuorvelVariables::setString(std::string_view name, std::string_view text)
{
    if (const CVariant* own = CVariables::find(name); own && own->getString() == text) return;
    if (IsGlobalName(name)) m_globalDirty = true;
    CVariables::setString(name, text);
}

void CQuorvelVariables::erase(std::string_view name)
{
    // The empty name clears everything except "s." variables. Each "g." variable removed marks the
    // globals dirty.
    if (name.empty()) {
        for (auto it = m_variables.begin(); it != m_variables.end();) {
            if (IsSystemName(it->first)) {
                ++it;
                continue;
            }
            if (IsGlobalName(it->first)) m_globalDirty = true;
            // map erase returns the next iterator, which keeps the loop valid while entries are
            // removed.
            it = m_variables.erase(it);
        }
        return;
    }
    // An exact match wins. Members are removed only when no variable has the name itself, and only
    // if eraseMembers reports true is dirtiness considered.
    if (auto it = m_variables.find(name); it != m_variables.end()) {
        if (IsGlobalName(name)) m_globalDirty = true;
        m_variables.erase(it);
        return;
    }
    // The members of name are "g." names exactly when name is "g" or a "g." name.
    if (eraseMembers(name) && (IsGlobalName(name) || name == "g")) m_globalDirty = true;
}

void CQuorvelVariables::eraseGameVariables()
{
    // "t." variables count as game variables here and are removed. No "g." name is touched, so
    // globalDirty stays as it was.
    std::erase_if(m_variables, [](const auto& entry) { return !IsGlobalName(entry.first) && !IsSystemName(entry.first); });
}

void CQuorvelVariables::copyGameVariables(const CQuorvelVariables& from)
{
    // Clearing first means names found only in this store do not survive the copy.
    eraseGameVariables();
    for (const auto& [name, value] : from.m_variables)
        if (!IsGlobalName(name) && !IsSystemName(name)) m_variables.insert_or_assign(name, value);
    m_quoteChars = from.m_quoteChars;
    m_localTables.clear();
    // Each table is rebuilt recursively with its source's character set. As with the store, any
    // "g." or "s." names inside a table are not carried over.
    for (const auto& table : from.m_localTables) {
        auto copy = std::make_unique<CQuorvelVariables>();
        copy->setCharset(table->charset());
        copy->copyGameVariables(*table);
        m_localTables.push_back(std::move(copy));
    }
}

void CQuorvelVariables::replaceGameVariables(CQuorvelVariables& from)
{
    eraseGameVariables();
    for (auto& [name, value] : from.m_variables)
        if (!IsGlobalName(name) && !IsSystemName(name)) m_variables.insert_or_assign(name, std::move(value));
    // Clearing after the moves leaves from in a known empty state rather than holding moved-from
    // values.
    from.m_variables.clear();
    m_quoteChars = from.m_quoteChars;
    m_localTables = std::move(from.m_localTables);
    from.m_localTables.clear();
}

CQuorvelVariables& CQuorvelVariables::pushLocalTable()
{
    // The table inherits this store's character set, so string functions step through characters
    // the same way inside a call.
    auto table = std::make_unique<CQuorvelVariables>();
    table->setCharset(charset());
    m_localTables.push_back(std::move(table));
    return *m_localTables.back();
}

void CQuorvelVariables::popLocalTable()
{
    if (!m_localTables.empty()) m_localTables.pop_back();
}

CQuorvelVariables* CQuorvelVariables::topLocalTable()
{
    return m_localTables.empty() ? nullptr : m_localTables.back().get();
}

void CQuorvelVariables::writePrefixed(CSerializer& serializer, uint32_t tag, std::string_view prefix)
{
    std::map<std::string, std::string> values;
    for (const auto& [name, value] : m_variables)
        if (name.compare(0, prefix.size(), prefix) == 0) values.emplace(name, value.getString());
    serializer.item(tag, values);
}

bool CQuorvelVariables::readPrefixed(CSerializer& serializer, uint32_t tag)
{
    std::map<std::string, std::string> values;
    if (!serializer.item(tag, values)) return true;
    // The plain CVariables setter is used, so loading never sets globalDirty.
    for (const auto& [name, text] : values) CVariables::setString(name, text);
    return false;
}

void CQuorvelVariables::serialize(CSerializer& serializer)
{
    serializer.item(1, m_quoteChars);
    std::map<std::string, std::string> values;
    for (const auto& [name, value] : m_variables)
        if (!IsGlobalName(name) && !IsSystemName(name) && !IsTemporaryName(name)) values.emplace(name, value.getString());
    serializer.item(2, values);
    // The stack is a sequence of records: a count under the tag, then each
    // table as an untagged object.
    uint32_t count = static_cast<uint32_t>(m_localTables.size());
    // The count goes first because deserializeAt reads it before any table record.
    serializer.item(3, count);
    for (auto& table : m_localTables) serializer.object(0, *table);
}

void CQuorvelVariables::deserialize(CSerializer& serializer) { deserializeAt(serializer, 0); }

void CQuorvelVariables::deserializeAt(CSerializer& serializer, int depth)
{
    serializer.item(1, m_quoteChars);
    // If tag 2 is absent, the game variables are still erased, so the load never mixes old and new
    // state.
    eraseGameVariables();
    std::map<std::string, std::string> values;
    if (serializer.item(2, values))
        for (const auto& [name, text] : values) CVariables::setString(name, text);
    m_localTables.clear();
    uint32_t count = 0;
    // The top store reads at depth 0. A table at depth 16 still gets its variables but reads no
    // tables of its own.
    if (depth >= kMaxLocalDepth || !serializer.item(3, count)) return;
    // Each table must come with a scope of its own, so a made-up count ends
    // with the scopes the payload really has.
    for (uint32_t i = 0; i < count; ++i) {
        auto table = std::make_unique<CQuorvelVariables>();
        table->setCharset(charset());
        // object() takes an ISerializable, so this adapter forwards to deserializeAt one level
        // deeper. Its serialize is empty because it is used only for reading.
        struct Reader : ISerializable {
            CQuorvelVariables& table;
            int depth;
            Reader(CQuorvelVariables& t, int d) : table(t), depth(d) {}
            void serialize(CSerializer&) override {}
            void deserialize(CSerializer& s) override { table.deserializeAt(s, depth); }
        } reader(*table, depth + 1);
        // On a failed record the half-read table is dropped and the rest of the count is ignored.
        if (!serializer.object(0, reader)) break;
        m_localTables.push_back(std::move(table));
    }
}

}  // namespace quorvel
