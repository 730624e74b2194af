// CQuorvelVariables: the engine's one variable store. The first two bytes of a
// name choose its scope: "s." system (system.dat), "g." global (saveg.dat),
// "t." temporary (never saved), anything else the game state of a save slot.
// Calls and macro calls push local tables that reads consult first.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "save/serializer.h"
#include "vars/compute.h"

namespace quorvel {

class CQuorvelVariables : public CCompute, public ISerializable {
public:
    CQuorvelVariables() = default;
    ~CQuorvelVariables() override = default;

    // Reads: the top local table when it has the name, else the store.
    CVariant* find(std::string_view name) override;
    int32_t getInt(std::string_view name) override;
    std::string getString(std::string_view name) override;
    // Writes always go to the store itself, never to a local table. Storing
    // what the variable already holds changes nothing (the string "05" stays
    // "05" when 5 is stored); any other write to a "g." name sets globalDirty.
    void setInt(std::string_view name, int32_t value) override;
    void setString(std::string_view name, std::string_view text) override;
    // As in CVariables, except that the empty name keeps every "s." variable.
    // Removing a "g." variable sets globalDirty.
    void erase(std::string_view name) override;
    // Removes every variable but the "g." and "s." ones.
    void eraseGameVariables();
    // This store's game variables (all but "g." and "s."), quote characters
    // and local tables become copies of those of from.
    void copyGameVariables(const CQuorvelVariables& from);
    // The game variables, quote characters and local tables of from replace
    // this store's; its "g." and "s." variables stay. from is left empty.
    void replaceGameVariables(CQuorvelVariables& from);

    // A fresh local table for a call or a macro call, carrying the script
    // character set; a macro stores its arguments into it with its own
    // setString.
    CQuorvelVariables& pushLocalTable();
    // Deletes the top local table; nothing on an empty stack.
    void popLocalTable();
    // The top local table, or nullptr.
    CQuorvelVariables* topLocalTable();
    size_t localTableCount() const { return m_localTables.size(); }

    // A "g." variable changed since saveg.dat was last written.
    bool globalDirty() const { return m_globalDirty; }
    void setGlobalDirty(bool dirty) { m_globalDirty = dirty; }

    // Writes every variable whose name begins with prefix as one map of name to
    // text under tag (saveg.dat: "g.", system.dat: "s.").
    void writePrefixed(CSerializer& serializer, uint32_t tag, std::string_view prefix);
    // Reads such a map and stores each entry as a string, leaving globalDirty
    // alone. True when the map is absent or unreadable (nothing changes then).
    bool readPrefixed(CSerializer& serializer, uint32_t tag);

    // The save-slot record: the quote characters (tag 1), the game variables as
    // a map of name to text (tag 2) and the local tables bottom to top, each
    // a record of its own (tag 3). Loading keeps the "g." and "s." variables
    // and replaces everything else; every restored value is a string.
    void serialize(CSerializer& serializer) override;
    void deserialize(CSerializer& serializer) override;

    static bool IsSystemName(std::string_view name) { return name.substr(0, 2) == "s."; }
    static bool IsGlobalName(std::string_view name) { return name.substr(0, 2) == "g."; }
    static bool IsTemporaryName(std::string_view name) { return name.substr(0, 2) == "t."; }

private:
    void deserializeAt(CSerializer& serializer, int depth);

    std::deque<std::unique_ptr<CQuorvelVariables>> m_localTables;
    bool m_globalDirty = false;
};

}  // namespace quorvel
