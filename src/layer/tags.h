// Handlers of the layer tags.
#pragma once

namespace quorvel {

class CQuorvel;
class CScriptBlock;

void TagLyc(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagLydel(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// anime: mode init makes a flip-book layer, add puts a frame into it, end
// sets its end and loop count. animedel is lydel.
void TagAnime(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagLyprop(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagLyedit(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagLysave(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagFlip(CQuorvel& engine, const CScriptBlock& block, bool replaying);

}  // namespace quorvel
