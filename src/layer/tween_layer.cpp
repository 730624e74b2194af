// Layer property tweens and the fade that brings a hidden layer back.
#include "layer/tween_layer.h"

#include <memory>

#include "layer/quorvel_layer.h"
#include "layer/tween_registry.h"

namespace quorvel {

// Compares each name exactly, so case matters and "Left" is not found. On an unknown name,
// property is left as it was.
bool ParseLayerTweenProperty(std::string_view name, LayerTweenProperty& property)
{
    static constexpr std::pair<std::string_view, LayerTweenProperty> kNames[] = {
        {"left", LayerTweenProperty::Left},     {"top", LayerTweenProperty::Top},
        {"alpha", LayerTweenProperty::Alpha},   {"xscale", LayerTweenProperty::XScale},
        {"yscale", LayerTweenProperty::YScale}, {"rotate", LayerTweenProperty::Rotate},
    };
    for (const auto& [text, value] : kNames) {
        if (text == name) {
            property = value;
            return false;
        }
    }
    return true;
}

// Alpha 128 gives about 0.502, and xscale 150 gives 1.5. Left, top and rotate pass through
// unchanged.
double LayerTweenValue(LayerTweenProperty property, double scriptValue)
{
    switch (property) {
    case LayerTweenProperty::Alpha: return scriptValue / 255.0;
    case LayerTweenProperty::XScale:
    case LayerTweenProperty::YScale: return scriptValue / 100.0;
    default: return scriptValue;
    }
}

void SetLayerTweenProperty(IDisplayObject& object, LayerTweenProperty property, float value)
{
    // There is no default branch, so a value outside the six enumerators sets nothing.
    switch (property) {
    case LayerTweenProperty::Left: object.setX(value); break;
    case LayerTweenProperty::Top: object.setY(value); break;
    case LayerTweenProperty::Alpha: object.setAlpha(value); break;
    case LayerTweenProperty::XScale: object.setXScale(value); break;
    case LayerTweenProperty::YScale: object.setYScale(value); break;
    case LayerTweenProperty::Rotate: object.setRotate(value); break;
    }
}

std::function<void(float)> LayerTweenSetter(const std::weak_ptr<CQuorvelLayer>& layer, LayerTweenProperty property)
{
    // The layer is held weakly, so a running tween does not keep a deleted layer alive. The layer
    // is locked again at every step.
    return [layer, property](float value) {
        // The set's own setters act on its front copy.
        if (std::shared_ptr<CQuorvelLayer> target = layer.lock()) SetLayerTweenProperty(*target, property, value);
    };
}

int RestoreHiddenLayer(const std::shared_ptr<CQuorvelLayer>& layer)
{
    // Finishing first lands the final values of earlier tweens, which may include alpha, before
    // the opacity is reset to 0 for the fade.
    layer->finishTweens();
    layer->setAlpha(0);
    layer->setVisible(true);
    auto fade = std::make_unique<TTween<float>>(LayerTweenSetter(layer, LayerTweenProperty::Alpha), 0.0,
                                                layer->getBaseOpacity(), 1000);
    CScene* scene = layer->getScene();
    // Without a scene there is no registry to run the fade in, so the fade is dropped and the
    // layer jumps straight to its base opacity.
    if (!scene) {
        // Drawn nowhere: no fade to watch.
        layer->setAlpha(layer->getBaseOpacity());
        return -1;
    }
    const int id = scene->tweens().add(std::move(fade));
    // The identifier is also recorded on the layer, so the layer knows the fade as one of its
    // tweens.
    layer->addTween(id);
    return id;
}

}  // namespace quorvel
