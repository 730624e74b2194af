// CKeyConfig: roles answered from their own keys only.
#include "input/key_config.h"

namespace quorvel {

void CKeyConfig::addKey(int role, int key)
{
    if (key == keys::kWheelUp)
        m_wheelUp[role] = true;
    else if (key == keys::kWheelDown)
        m_wheelDown[role] = true;
    else
        m_keySets[role].insert(key);
}

void CKeyConfig::clearRole(int role)
{
    m_keySets[role].clear();
    m_wheelUp[role] = false;
    m_wheelDown[role] = false;
}

bool CKeyConfig::hasWheelUp(int role) const
{
    auto it = m_wheelUp.find(role);
    return it != m_wheelUp.end() && it->second;
}

bool CKeyConfig::hasWheelDown(int role) const
{
    auto it = m_wheelDown.find(role);
    return it != m_wheelDown.end() && it->second;
}

template <class Ask>
bool CKeyConfig::AnyKey(int role, Ask ask)
{
    CInputBase* input = m_input;
    if (input == nullptr) return false;
    if (hasWheelUp(role) && ask(*input, keys::kWheelUp)) return true;
    if (hasWheelDown(role) && ask(*input, keys::kWheelDown)) return true;
    auto it = m_keySets.find(role);
    if (it == m_keySets.end()) return false;
    for (int key : it->second)
        if (ask(*input, key)) return true;
    return false;
}

bool CKeyConfig::isRoleDown(int role)
{
    return AnyKey(role, [](CInputBase& input, int key) { return input.isDown(key); });
}

bool CKeyConfig::isRoleDecide(int role)
{
    return AnyKey(role, [](CInputBase& input, int key) { return input.isDecide(key); });
}

bool CKeyConfig::isRoleTriggered(int role)
{
    auto it = m_keySets.find(role);
    CInputBase* input = m_input;
    if (input != nullptr && it != m_keySets.end() && it->second.count(keys::kReturn) != 0 &&
        input->isDown(keys::kAlt) && input->isDecide(keys::kReturn))
        return false;
    return isRoleDecide(role);
}

}  // namespace quorvel
