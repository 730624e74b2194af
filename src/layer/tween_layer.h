// Tweens of layer properties: which properties a script may tween, their
// script units, and the setter that moves a layer's shown copy.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace quorvel {

class CQuorvelLayer;
class IDisplayObject;

enum class LayerTweenProperty { Left, Top, Alpha, XScale, YScale, Rotate };

// The property named by a lytween param ("left", "top", "alpha", "xscale",
// "yscale", "rotate"). True when the name is none of these.
bool ParseLayerTweenProperty(std::string_view name, LayerTweenProperty& property);
// Script units to display-object units: opacity 0..255 becomes 0..1 and
// percentages factors, as lyprop converts them.
double LayerTweenValue(LayerTweenProperty property, double scriptValue);
// Sets one property through the display object's setters, which note the
// change so that the frame is composed again.
void SetLayerTweenProperty(IDisplayObject& object, LayerTweenProperty property, float value);
// A tween setter for a layer: each value goes to whatever copy of the layer
// is shown when the step runs, so a flip while the tween runs keeps it
// visible. A layer that is gone takes nothing.
std::function<void(float)> LayerTweenSetter(const std::weak_ptr<CQuorvelLayer>& layer, LayerTweenProperty property);

// Shows a layer that the engine hid with the message window again: its
// tweens are finished, it becomes visible at opacity 0 and fades to its base
// opacity over 1000 ms. The fade's tween identifier.
int RestoreHiddenLayer(const std::shared_ptr<CQuorvelLayer>& layer);

}  // namespace quorvel
