// CVariables: lookup, storing and erasing in a plain variable table.
#include "vars/variables.h"

namespace quorvel {

// The map's hash and equality are transparent, so a string_view is looked up without building a
// std::string; the pointer returned aims into the map's node and stays valid until that entry is
// erased, even across later inserts.
CVariant* CVariables::find(std::string_view name)
{
    auto it = m_variables.find(name);
    return it == m_variables.end() ? nullptr : &it->second;
}

// A missing name reads as 0, and a stored string goes through CVariant's strtoul-style conversion,
// so "abc" also reads as 0.
int32_t CVariables::getInt(std::string_view name)
{
    const CVariant* v = find(name);
    return v ? v->getInt() : 0;
}

std::string CVariables::getString(std::string_view name)
{
    const CVariant* v = find(name);
    return v ? v->getString() : std::string();
}

void CVariables::setInt(std::string_view name, int32_t value)
{
    auto it = m_variables.find(name);
    // The key string is built only when the lookup fails. A new entry starts as the integer 0 and
    // is overwritten on the next line.
    if (it == m_variables.end()) it = m_variables.emplace(std::string(name), CVariant()).first;
    it->second.setInt(value);
}

void CVariables::setString(std::string_view name, std::string_view text)
{
    auto it = m_variables.find(name);
    if (it == m_variables.end()) it = m_variables.emplace(std::string(name), CVariant()).first;
    it->second.setString(text);
}

void CVariables::erase(std::string_view name)
{
    // The empty name clears the whole table, members included, before any lookup.
    if (name.empty()) {
        m_variables.clear();
        return;
    }
    // An exact match wins alone: with "a", "a.0" and "a.1" stored, erase("a") removes only "a".
    auto it = m_variables.find(name);
    if (it != m_variables.end()) {
        m_variables.erase(it);
        return;
    }
    // Only reached when no variable has exactly this name; with "a.0", "a.1" and "ab" stored,
    // erase("a") removes the first two.
    eraseMembers(name);
}

bool CVariables::eraseMembers(std::string_view prefix)
{
    bool removed = false;
    for (auto it = m_variables.begin(); it != m_variables.end();) {
        const std::string& key = it->first;
        // The size check keeps key[prefix.size()] in range and demands a '.' right after the
        // prefix, so "ab" never matches "a" while "a." does.
        if (key.size() > prefix.size() && key[prefix.size()] == '.' && key.compare(0, prefix.size(), prefix) == 0) {
            // erase hands back the next iterator, so the loop never touches the erased one.
            it = m_variables.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

}  // namespace quorvel
