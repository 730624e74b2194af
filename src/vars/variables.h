// CVariables: a table of script variables keyed by their full, case-sensitive
// name; the base of the expression evaluator and of the engine's store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vars/variant.h"

namespace quorvel {

class CVariables {
public:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };
    // Iteration order is the hash map's and means nothing.
    using Map = std::unordered_map<std::string, CVariant, NameHash, std::equal_to<>>;

    CVariables() = default;
    CVariables(const CVariables&) = delete;
    CVariables& operator=(const CVariables&) = delete;
    virtual ~CVariables() = default;

    // The stored value, or nullptr.
    virtual CVariant* find(std::string_view name);
    // 0 or the empty string when the variable does not exist.
    virtual int32_t getInt(std::string_view name);
    virtual std::string getString(std::string_view name);
    // Create the variable when needed and store the value.
    virtual void setInt(std::string_view name, int32_t value);
    virtual void setString(std::string_view name, std::string_view text);
    // A variable of exactly this name goes alone; when there is none, every
    // variable named name + "." + anything goes (an array or a record). The
    // empty name removes everything.
    virtual void erase(std::string_view name);

    // This table's own variables, without anything a derived store layers on top.
    const Map& variables() const { return m_variables; }
    size_t size() const { return m_variables.size(); }

protected:
    // Removes every variable whose name begins with prefix + ".". True when
    // any was removed.
    bool eraseMembers(std::string_view prefix);

    Map m_variables;
};

}  // namespace quorvel
