// CTagTable: the engine's tags by name, each with its handler, kept in
// registration order. A name not in the table is a macro call.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel {

class CQuorvel;
class CScriptBlock;

// A tag handler. Several names may share one; a handler that must know which
// name it runs under reads block.name. replaying is set while recorded tags
// are replayed after loading; such handlers do not record themselves again.
using TagHandler = void (*)(CQuorvel& engine, const CScriptBlock& block, bool replaying);

class CTagTable {
public:
    // Every tag of the engine, in the engine's registration order.
    CTagTable();

    // Adds a tag, or gives a registered one a new handler in its old place.
    void Register(const std::string& name, TagHandler handler);
    // nullptr for a name not in the table.
    TagHandler Find(const std::string& name) const;
    // Registered names in registration order.
    const std::vector<std::string>& Names() const { return m_names; }

private:
    std::unordered_map<std::string, TagHandler> m_handlers;
    std::vector<std::string> m_names;
};

}  // namespace quorvel
