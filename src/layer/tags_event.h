// Handlers of the layer event tags: lyevent, lydrag and the layer seton and
// delon names (click, rollover, rollout, dragin, drag, dragout). The shared
// seton/delon handlers of the engine pass the layer names on to these.
#pragma once

namespace quorvel {

class CQuorvel;
class CScriptBlock;

// lyevent: id, type (a kind name), mode init (set the handler), reset
// (remove it), enable or disable (switch the kind without removing it).
void TagLyevent(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// lydrag: starts dragging the draggable layer id as a press over it would.
void TagLydrag(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// setonclick ... setondragout: the block becomes the handler of kind on the
// layer id, on both of its page copies.
void SetLayerEventHandler(CQuorvel& engine, const CScriptBlock& block, int kind, bool replaying);
// delonclick ... delondragout: removes the handler of kind from the layer id.
void DeleteLayerEventHandler(CQuorvel& engine, const CScriptBlock& block, int kind, bool replaying);

}  // namespace quorvel
