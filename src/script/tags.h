// Tags of flow control, waiting, player modes, debugging and native calls.
#pragma once

namespace quorvel {

class CQuorvel;
class CScriptBlock;

// Continues at the index in "\vindex" (the parser's generated jumps).
void TagVgoto(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// Runs one tag written as text: name, then keys and values, split at commas.
void TagTag(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// Waits until an event moves the script on.
void TagStop(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagJump(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagCall(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagReturn(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// Ends the game.
void TagExit(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// Calls an exported function of a native library: one text in, one text out.
void TagCallNative(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagDebug(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagDebugPrint(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagDebugReload(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// statusbar, vibrate, purchase and trophy: accepted, and nothing happens.
void TagNothing(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagRclick(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// "@": a click wait.
void TagClickWait(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagWait(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagAutoMode(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagSkip(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagAlreadyRead(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagExec(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// if, elseif and loop: on a false estimate, continue at "\vindex".
void TagCondition(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagMacroAdd(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagMacroDel(CQuorvel& engine, const CScriptBlock& block, bool replaying);

}  // namespace quorvel
