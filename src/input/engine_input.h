// IInput: the questions the runner and the frame update ask about the
// player's keys. The device input (CQuorvelInput) answers them from the
// keyboard, mouse and pad through the key configuration; tests and tools
// answer them by hand with CSimulatedInput.
#pragma once

#include <cstdint>
#include <set>

namespace quorvel {

class IInput {
public:
    virtual ~IInput() = default;
    // Called once per frame, before the stage and the runner look.
    virtual void Update(uint32_t frameTime) = 0;
    virtual bool isRoleTriggered(int role) = 0;
    virtual bool isRoleDown(int role) = 0;
    virtual bool isDecide(int key) = 0;
    virtual bool isPush(int key) = 0;
    virtual bool isDown(int key) = 0;
    virtual bool isDownEdge(int key) = 0;
    virtual bool isUpEdge(int key) = 0;
};

// Roles and keys set by hand. What is triggered or pressed before an Update
// is seen during that Update and is gone after the next one; a held role
// stays down until released.
class CSimulatedInput : public IInput {
public:
    void TriggerRole(int role) { m_pendingRoles.insert(role); }
    void HoldRole(int role, bool down);
    void PressKey(int key) { m_pendingKeys.insert(key); }

    void Update(uint32_t frameTime) override;
    bool isRoleTriggered(int role) override { return m_roles.count(role) != 0; }
    bool isRoleDown(int role) override { return m_heldRoles.count(role) != 0 || m_roles.count(role) != 0; }
    bool isDecide(int key) override { return m_keys.count(key) != 0; }
    bool isPush(int key) override { return m_keys.count(key) != 0; }
    // A pressed key is down and on its down edge for that update.
    bool isDown(int key) override { return m_keys.count(key) != 0; }
    bool isDownEdge(int key) override { return m_keys.count(key) != 0; }
    bool isUpEdge(int) override { return false; }

private:
    std::set<int> m_pendingRoles, m_roles, m_heldRoles;
    std::set<int> m_pendingKeys, m_keys;
};

}  // namespace quorvel
