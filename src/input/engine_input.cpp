// CSimulatedInput: roles and keys set by hand, seen for one update.
#include "input/engine_input.h"

#include <utility>

namespace quorvel {

void CSimulatedInput::HoldRole(int role, bool down)
{
    if (down)
        m_heldRoles.insert(role);
    else
        m_heldRoles.erase(role);
}

void CSimulatedInput::Update(uint32_t)
{
    m_roles = std::move(m_pendingRoles);
    m_pendingRoles.clear();
    m_keys = std::move(m_pendingKeys);
    m_pendingKeys.clear();
}

}  // namespace quorvel
