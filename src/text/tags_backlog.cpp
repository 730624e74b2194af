#include "text/tags_backlog.h"

#include <cstdlib>

#include "app/quorvel.h"
#include "layer/quorvel_layer.h"
#include "layer/stage.h"
#include "layer/tween.h"
#include "layer/tween_layer.h"
#include "text/backlog.h"
#include "text/linkable_text_layer.h"
#include "vars/functions.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

namespace {

// A parameter that is there and not "0"; an empty value counts as on.
bool FlagValue(const CScriptBlock& block, const char* key) { return block.Get(key) != "0"; }

std::shared_ptr<CQuorvelLayer> TreeLayer(CQuorvel& engine, const std::string& path)
{
    return engine.Stage().Root()->findQuorvelLayer(path);
}

// The companion layer of the current message layer, when one is set.
std::string CompanionPath(CQuorvel& engine)
{
    const auto& companions = engine.BacklogSettings().companions;
    auto it = companions.find(engine.MessageLayers().CurrentName());
    if (it == companions.end() || !it->second.Has("set")) return {};
    return it->second.Get("path");
}

// Fades a layer of the tree out over 1000 ms from where its opacity is; it
// stays visible at opacity 0, and RestoreHiddenLayer brings it back.
void FadeOut(const std::shared_ptr<CQuorvelLayer>& layer)
{
    layer->finishTweens();
    CScene* scene = layer->getScene();
    if (!scene) {
        layer->setAlpha(0);
        return;
    }
    auto fade = std::make_unique<TTween<float>>(LayerTweenSetter(layer, LayerTweenProperty::Alpha),
                                                layer->getAlpha(), 0.0, 1000);
    layer->addTween(scene->tweens().add(std::move(fade)));
}

// The layers the page view hides fade out, and its companion layer fades
// in; closing, the other way round.
void ShowAround(CQuorvel& engine, bool opening)
{
    for (const std::string& path : engine.BacklogSettings().hideSet) {
        std::shared_ptr<CQuorvelLayer> layer = TreeLayer(engine, path);
        if (!layer) continue;
        if (opening) FadeOut(layer);
        else RestoreHiddenLayer(layer);
    }
    const std::string companion = CompanionPath(engine);
    if (!companion.empty()) {
        if (std::shared_ptr<CQuorvelLayer> layer = TreeLayer(engine, companion)) {
            if (opening) RestoreHiddenLayer(layer);
            else FadeOut(layer);
        }
    }
    engine.Stage().Scene().noteChange();
}

// The backlog as a node of the layer tree. The tree clones a node's object
// when a script edits its back page; every clone views the one backlog. The
// node's left and top are the backlog's own, so that a script scrolls by
// moving the layer's top between get_scroll_max and 0, where the view put
// it when it laid itself out; its other properties are the node's.
class CBacklogView : public CDisplayObject {
public:
    explicit CBacklogView(std::shared_ptr<CBackLog> backlog) : m_backlog(std::move(backlog)) {}

    float getX() const override { return m_backlog->getX(); }
    float getY() const override { return m_backlog->getY(); }
    void setX(float value) override { m_backlog->setX(value); }
    void setY(float value) override { m_backlog->setY(value); }

    std::shared_ptr<IDisplayObject> clone(bool withProperties) const override
    {
        auto copy = std::make_shared<CBacklogView>(m_backlog);
        if (withProperties) copy->copyPropertiesFrom(*this);
        return copy;
    }
    void onUpdate(const CMatrix2D& world, float alpha, int32_t) override { m_backlog->update(world, alpha); }
    void onDraw(const CMatrix2D& world, float alpha, int32_t) override { m_backlog->draw(world, alpha); }
    // The outline of its pages: a group sizes what it draws by its children's.
    void getBounds(std::vector<CPolygon>& polygons, const CMatrix2D& m, bool matrixIncludesSelf) const override
    {
        CMatrix2D world = m;
        if (!matrixIncludesSelf) applyLocalTransform(world);
        m_backlog->getBounds(polygons, world, false);
    }

private:
    std::shared_ptr<CBackLog> m_backlog;
};

}  // namespace

bool OpenBacklogPageView(CQuorvel& engine)
{
    const std::string& name = engine.BacklogSettings().layerName;
    std::shared_ptr<CLinkableTextLayer> layer = engine.MessageLayers().Find(name);
    if (engine.Backlog().openPageView(layer)) return true;
    ShowAround(engine, true);
    engine.Stage().Scene().noteChange();
    return false;
}

bool StepBacklogPageView(CQuorvel& engine, bool back, bool forward)
{
    const bool closing = engine.Backlog().stepPageView(back, forward);
    if (back || forward) engine.Stage().Scene().noteChange();
    return closing;
}

void CloseBacklogPageView(CQuorvel& engine)
{
    ShowAround(engine, false);
    engine.Backlog().closeView();
    engine.Stage().Scene().noteChange();
}

void TagBackloglayer(CQuorvel& engine, const CScriptBlock& block, bool /*replaying*/)
{
    CBackLogSettings& settings = engine.BacklogSettings();
    CBackLog& backlog = engine.Backlog();
    CQuorvelVariables& variables = engine.Variables();
    if (block.Has("id")) settings.layerName = block.Get("id");
    if (block.Has("write")) settings.write = FlagValue(block, "write");
    if (block.Has("includefont")) settings.includeFont = FlagValue(block, "includefont");
    if (block.Has("bind")) {
        const std::string& bind = block.Get("bind");
        CStage& stage = engine.Stage();
        if (!bind.empty() && bind != "0") {
            if (!backlog.unbind()) {
                auto holder = std::make_shared<CQuorvelLayer>(CLayerSet::kObjectWrapper, &stage.Scene(),
                                                              std::make_shared<CBacklogView>(engine.BacklogPointer()));
                stage.Root()->setLayer(settings.layerName, holder);
            }
        } else {
            stage.Root()->setLayer(settings.layerName, nullptr);
            backlog.closeView();
        }
        stage.Scene().noteChange();
    }
    // Pages on show in the page view stay.
    if (block.Has("clear") && backlog.firstShown() == -1) backlog.clearPages();
    if (block.Has("get_page_size"))
        variables.setInt(block.Get("get_page_size"), static_cast<int32_t>(backlog.pageCount()));
    if (block.Has("get_displayed_page_min")) variables.setInt(block.Get("get_displayed_page_min"), backlog.firstShown());
    if (block.Has("get_displayed_page_max")) variables.setInt(block.Get("get_displayed_page_max"), backlog.lastShown());
    if (block.Has("get_scroll_max"))
        variables.setInt(block.Get("get_scroll_max"), static_cast<int32_t>(backlog.scrollMax()));
    if (block.Has("page")) {
        const long page = std::strtol(block.Get("page").c_str(), nullptr, 10);
        if (page >= 0 && static_cast<size_t>(page) < backlog.pageCount()) {
            const CBackLog::CPage& record = backlog.page(static_cast<size_t>(page));
            if (block.Has("get_page_annotation")) variables.setString(block.Get("get_page_annotation"), record.annotation);
            if (block.Has("get_page_offset"))
                variables.setInt(block.Get("get_page_offset"), static_cast<int32_t>(record.offset));
        }
    }
    auto real = [&](const char* key) { return static_cast<float>(std::strtod(block.Get(key).c_str(), nullptr)); };
    if (block.Has("set_margin_top")) backlog.setMarginTop(real("set_margin_top"));
    if (block.Has("set_margin_middle")) backlog.setMarginMiddle(real("set_margin_middle"));
    if (block.Has("set_margin_bottom")) backlog.setMarginBottom(real("set_margin_bottom"));
}

void TagWritebacklog(CQuorvel& engine, const CScriptBlock& block, bool /*replaying*/)
{
    // Without mode, recording stops.
    engine.BacklogSettings().write = block.Has("mode") && block.Get("mode") != "0";
}

void TagBacklog(CQuorvel& engine, const CScriptBlock& block, bool /*replaying*/)
{
    CBackLogSettings& settings = engine.BacklogSettings();
    // An absent allow counts as empty, and so allows.
    engine.Modes().SetBacklogAllowed(FlagValue(block, "allow"));
    if (block.Has("includefont")) settings.includeFont = FlagValue(block, "includefont");
    if (block.Has("messagelayer")) {
        settings.layerName = block.Get("messagelayer");
        CMessageLayers& messages = engine.MessageLayers();
        if (!messages.Find(settings.layerName)) {
            // Made the way chgmsg makes it, then the current layer is current again.
            const std::string current = messages.CurrentName();
            messages.Select(settings.layerName, std::nullopt);
            messages.Select(current, std::nullopt);
        }
    }
    CScriptBlock& companion = settings.companions[engine.MessageLayers().CurrentName()];
    companion = block.Has("layer") ? CScriptBlock("layer", {{"set", "1"}, {"path", block.Get("layer")}})
                                   : CScriptBlock("layer");
    if (block.Has("hide")) {
        settings.hideSet.clear();
        const Encoding charset = engine.ScriptCharset() == 2 ? Encoding::Utf8 : Encoding::ShiftJis;
        for (std::string& path : functions::Explode(block.Get("hide"), ",", "", charset))
            if (!path.empty()) settings.hideSet.insert(std::move(path));
    }
    if (block.Has("clear") && block.Get("clear") != "0") engine.Backlog().clearPages();
}

}  // namespace quorvel
