// The var and file tags: the script's way to store values and to call the
// built-in functions.
#pragma once

namespace quorvel {

class CQuorvel;
class CScriptBlock;

// Stores data into the variable named by name, or runs the function named by
// system and stores its result there.
void TagVar(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// Copies or deletes a file, or empties the caches, as command says.
void TagFile(CQuorvel& engine, const CScriptBlock& block, bool replaying);

}  // namespace quorvel
