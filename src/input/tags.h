// The keyconfig and mouse tags: rebinding roles and controlling the cursor.
#pragma once

namespace quorvel {

class CQuorvel;
class CScriptBlock;

// Binds the keys listed in keys to role, replacing what the role had.
void TagKeyConfig(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// Moves, hides or shows the cursor, or sets its auto-hide time.
void TagMouse(CQuorvel& engine, const CScriptBlock& block, bool replaying);

}  // namespace quorvel
