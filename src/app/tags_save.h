// Tags of saving and loading: save, load, autosave, avoid and reset.
#pragma once

namespace quorvel {

class CQuorvel;
class CScriptBlock;

// Writes the slot file (with the backlog) and the shared files; an empty file
// writes only the shared files.
void TagSave(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// Loads a file after writing the shared files; a missing or damaged file
// changes nothing. With type the loaded screen comes in through that
// transition, else it shows at once.
void TagLoad(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// allow: 0 no autosave.dat, 1 autosave.dat when the window closes, 2 also at
// every click wait; another value changes nothing.
void TagAutosave(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// The avoid screen's cover image (empty: none) and its window-button mode.
void TagAvoid(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// Writes the shared files and starts the game again from the boot script.
void TagReset(CQuorvel& engine, const CScriptBlock& block, bool replaying);

}  // namespace quorvel
