// Handlers of the tween tags: lytween, lytweendel, tweenset and /tweenset.
#pragma once

namespace quorvel {

class CQuorvel;
class CScriptBlock;

void TagLytween(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagLytweendel(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagTweenset(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagTweensetEnd(CQuorvel& engine, const CScriptBlock& block, bool replaying);

}  // namespace quorvel
