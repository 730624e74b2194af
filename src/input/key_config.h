// CKeyConfig: numbered roles, each bound to a set of keys and the two wheel notches.
#pragma once

#include <map>
#include <set>

#include "input/input_base.h"

namespace quorvel {

class CKeyConfig {
public:
    // input: the input to ask; with none every role reads up.
    explicit CKeyConfig(CInputBase* input = nullptr) : m_input(input) {}
    virtual ~CKeyConfig() = default;

    // Adds a key to a role; 136 and 137 set the role's wheel flags instead.
    void addKey(int role, int key);
    // Empties the role's key set and clears both of its wheel flags.
    void clearRole(int role);

    // The input must outlive the configuration, or be replaced first.
    void setInput(CInputBase* input) { m_input = input; }
    CInputBase* input() const { return m_input; }

    bool isRoleDown(int role);
    bool isRoleDecide(int role);
    // isRoleDecide, except that Alt+Return never triggers a role holding Return.
    bool isRoleTriggered(int role);

    std::map<int, std::set<int>>& keySets() { return m_keySets; }
    const std::map<int, std::set<int>>& keySets() const { return m_keySets; }
    bool hasWheelUp(int role) const;
    bool hasWheelDown(int role) const;

private:
    // Whether the role holds a key (or wheel notch) for which ask answers true.
    template <class Ask>
    bool AnyKey(int role, Ask ask);

    CInputBase* m_input;
    std::map<int, std::set<int>> m_keySets;
    std::map<int, bool> m_wheelUp;
    std::map<int, bool> m_wheelDown;
};

}  // namespace quorvel
