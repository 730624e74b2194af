// Handlers of the transition and screenshot tags, and the cut of a running
// transition by the player.
#pragma once

namespace quorvel {

class CQuorvel;
class CScriptBlock;

void TagTrans(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagTakess(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagSavess(CQuorvel& engine, const CScriptBlock& block, bool replaying);

// Ends the running transition at once: its tween finishes, which commits the
// layer tree. The script's wait is left for the caller to restore.
void FinishRunningTransition(CQuorvel& engine);

}  // namespace quorvel
