// The slider tags: a slider from tag parameters, bound to a script variable.
#include "layer/tags_slider.h"

#include <cstdlib>
#include <string>

#include "app/quorvel.h"
#include "config/ini.h"
#include "layer/stage.h"
#include "layer/ui_slider.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

void TagSlider(CQuorvel& engine, const CScriptBlock& block, bool)
{
    CStage& stage = engine.Stage();
    auto slider = std::make_shared<CUISlider>(stage.Renderer(), stage.Loaders());
    CUISlider::ParameterMap parameters;
    parameters["x"] = static_cast<float>(std::atof(block.Get("x").c_str()));
    parameters["y"] = static_cast<float>(std::atof(block.Get("y").c_str()));
    if (block.Has("width")) parameters["width"] = CIni::Atoi(block.Get("width"));
    if (block.Has("height")) parameters["height"] = CIni::Atoi(block.Get("height"));
    parameters["background_path"] = block.Get("background_path");
    parameters["controller_path"] = block.Get("controller_path");
    parameters["var_min"] = CIni::Atoi(block.Get("var_min"));
    parameters["var_max"] = CIni::Atoi(block.Get("var_max"));
    const std::string name = block.Get("var_name");
    parameters["var_now"] = engine.Variables().getInt(name);
    // The variable is looked up when the knob moves: a load or a reset may
    // have replaced the store since. A slider without a variable moves and
    // writes nothing.
    parameters["onslide"] = CUISlider::SlideHandler([&engine, name](int32_t value) {
        if (!name.empty()) engine.Variables().setInt(name, value);
    });
    if (slider->setup(parameters)) {
        engine.TagError(1, block, "パラメータが不足しているか、間違っています。");
        return;
    }
    stage.ExtraObjects()[block.Get("id")] = slider;
    stage.Scene().noteChange();
}

void TagUidel(CQuorvel& engine, const CScriptBlock& block, bool)
{
    CStage& stage = engine.Stage();
    if (stage.ExtraObjects().erase(block.Get("id"))) stage.Scene().noteChange();
}

}  // namespace quorvel
