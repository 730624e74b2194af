// Handlers of the slider tags: slider puts a track-and-knob control above the
// layer tree that writes its value into a variable, uidel takes one away.
#pragma once

namespace quorvel {

class CQuorvel;
class CScriptBlock;

// slider: id, x, y, width or height (which one gives the orientation),
// background_path, controller_path, var_min, var_max, var_name. A slider of
// the same id is replaced. Not recorded for save data: a game makes its
// sliders again after a load.
void TagSlider(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// uidel: removes the slider id; an unknown id is no error.
void TagUidel(CQuorvel& engine, const CScriptBlock& block, bool replaying);

}  // namespace quorvel
