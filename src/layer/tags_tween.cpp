// The tween tags: lytween moves one layer property, lytweendel ends a layer's
// tweens, and a tweenset block chains tweens into one queue.
#include "layer/tags_tween.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "config/ini.h"
#include "app/quorvel.h"
#include "layer/easing.h"
#include "layer/stage.h"
#include "layer/tags.h"
#include "layer/tween_layer.h"
#include "layer/tween_queue.h"
#include "layer/tween_registry.h"

namespace quorvel {

namespace {

const char* const kLayerNotFound = "指定されたレイヤーが見つかりません。";

// "!" is the root group. Message layers (a "~" name) are not in the tree.
std::shared_ptr<CQuorvelLayer> FindLayer(CStage& stage, const std::string& path)
{
    if (path == "!") return stage.Root();
    if (!path.empty() && path[0] == '~') return nullptr;
    return stage.Root()->findQuorvelLayer(path);
}

// The message layer a "~" name stands for; nullptr for any other name.
CStage::CMessageLayer* FindMessageLayer(CStage& stage, const std::string& path)
{
    if (path.empty() || path[0] != '~') return nullptr;
    return stage.FindMessageLayer(path.substr(1));
}

// What a tween acts on: a layer of the tree or a message layer.
struct CTweenTarget {
    std::shared_ptr<CQuorvelLayer> layer;
    CStage::CMessageLayer* message = nullptr;

    explicit operator bool() const { return layer || message; }
    IDisplayObject& object() const { return layer ? static_cast<IDisplayObject&>(*layer) : *message->object; }
    std::function<void(float)> setter(LayerTweenProperty property) const
    {
        if (layer) return LayerTweenSetter(layer, property);
        return [object = std::weak_ptr<IDisplayObject>(message->object), property](float value) {
            if (auto shown = object.lock()) SetLayerTweenProperty(*shown, property, value);
        };
    }
    void addTween(int id) const
    {
        if (layer)
            layer->addTween(id);
        else
            message->tweens.insert(id);
    }
};

CTweenTarget FindTarget(CStage& stage, const std::string& path)
{
    CTweenTarget target;
    target.layer = FindLayer(stage, path);
    if (!target.layer) target.message = FindMessageLayer(stage, path);
    return target;
}

bool Flag(const CScriptBlock& block, const char* key)
{
    return block.Get(key, "0") != "0";
}

// The end of a sync tween ends the script's wait for it. Only that wait: a
// handler may have moved the script on meanwhile, and the tween must not cut
// short a click wait or a stop it knows nothing of.
void EndTweenWait(CQuorvel& engine)
{
    CCaret& caret = engine.Runner().Caret();
    if (caret.m_status != CCaret::STATUS_WAIT) return;
    caret.m_previousStatus = caret.m_status;
    caret.m_status = CCaret::STATUS_RUNNING;
}

// What a save keeps of a tween: a tween that never ends, or that deletes its
// layer, is replayed as it was; any other is replayed as the lyprop of the
// value it leaves behind.
void Record(CStage& stage, const CScriptBlock& block, const std::string& path, int32_t repeat, int32_t yoyo,
            bool deletes)
{
    if (repeat == -1 || yoyo == -1 || deletes) {
        stage.AppendLayerRecord(path, block);
        return;
    }
    CScriptBlock lyprop("lyprop", {}, block.line);
    lyprop.params["id"] = path;
    lyprop.params[block.Get("param")] = repeat != 0 || yoyo % 2 == 0 ? block.Get("to", "0") : block.Get("from", "0");
    stage.AppendLayerRecord(path, lyprop);
}

}  // namespace

void TagLytween(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    CStage& stage = engine.Stage();
    const std::string& path = block.Get("id");
    const CTweenTarget layer = FindTarget(stage, path);
    if (!layer) {
        engine.TagError(1, block, kLayerNotFound);
        return;
    }
    LayerTweenProperty property;
    if (ParseLayerTweenProperty(block.Get("param"), property)) return;

    const double from = LayerTweenValue(property, std::atof(block.Get("from").c_str()));
    const double to = LayerTweenValue(property, std::atof(block.Get("to").c_str()));
    const int32_t duration = CIni::Atoi(block.Has("time") ? block.Get("time") : block.Get("msec"));
    auto tween = std::make_unique<TTween<float>>(layer.setter(property), from, to, duration,
                                                 EaseFromName(block.Get("ease")));
    tween->setDelay(CIni::Atoi(block.Get("delay")));
    int32_t repeat = 0;
    int32_t yoyo = 0;
    if (block.Has("loop"))
        repeat = CIni::Atoi(block.Get("loop"));
    else if (block.Has("repeat"))
        repeat = CIni::Atoi(block.Get("repeat"));
    else
        yoyo = CIni::Atoi(block.Get("yoyo"));
    tween->setRepeat(repeat);
    tween->setYoyo(yoyo);
    tween->setLoopDelay(CIni::Atoi(block.Get("loopdelay")));

    const bool sync = Flag(block, "sync");
    const bool deletes = Flag(block, "delete");
    CQuorvel* owner = &engine;
    if (sync) {
        tween->setCompletion([owner] { EndTweenWait(*owner); });
    } else if (deletes) {
        tween->setCompletion([owner, path] { TagLydel(*owner, CScriptBlock("lydel", {{"id", path}}), false); });
    } else if (block.Has("file") || block.Has("label") || block.Has("handler")) {
        // The handler runs as a layer event: at once while the script can
        // take it, after the wait otherwise. It never counts as a click.
        tween->setCompletion([owner, handler = block] { owner->Runner().PostLayerEvent(handler, 2, true); });
    }

    // A replayed tween rebuilds the picture; the wait belonged to a script
    // position that the save already moved past.
    const bool waits = sync && !replaying;
    CQuorvel::CTweenSet& set = engine.TweenSet();
    if (set.queue) {
        set.queue->push(std::move(tween));
        set.layers.insert(path);
        set.sync = set.sync || waits;
    } else {
        SetLayerTweenProperty(layer.object(), property, static_cast<float>(from));
        layer.addTween(engine.Stage().Scene().tweens().add(std::move(tween)));
        if (waits) engine.Runner().SetStatus(CCaret::STATUS_WAIT);
    }
    if (!replaying) Record(stage, block, path, repeat, yoyo, deletes);
}

void TagLytweendel(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    CStage& stage = engine.Stage();
    const std::string& path = block.Get("id");
    // Held here: a completion action may delete the layer while it runs.
    if (std::shared_ptr<CQuorvelLayer> layer = FindLayer(stage, path)) {
        layer->finishTweens();
    } else if (CStage::CMessageLayer* message = FindMessageLayer(stage, path)) {
        const std::set<int> tweens = std::exchange(message->tweens, {});
        for (int id : tweens) engine.Stage().Scene().tweens().finish(id);
    }
    if (replaying) return;
    auto record = stage.LayerRecords().find(path);
    if (record == stage.LayerRecords().end()) return;
    std::erase_if(record->second, [](const CScriptBlock& tag) { return tag.name == "lytween"; });
}

void TagTweenset(CQuorvel& engine, const CScriptBlock&, bool)
{
    CQuorvel::CTweenSet& set = engine.TweenSet();
    if (set.queue) return;
    set.queue = std::make_unique<CTweenQueue>();
    set.layers.clear();
    set.sync = false;
}

void TagTweensetEnd(CQuorvel& engine, const CScriptBlock&, bool)
{
    CQuorvel::CTweenSet& set = engine.TweenSet();
    if (!set.queue) return;
    const int id = engine.Stage().Scene().tweens().add(std::move(set.queue));
    set.queue.reset();
    for (const std::string& path : set.layers)
        if (const CTweenTarget layer = FindTarget(engine.Stage(), path)) layer.addTween(id);
    set.layers.clear();
    // A sync tween inside the block holds the script here, where the queue
    // starts: waiting at the lytween itself would never reach this tag.
    if (set.sync) engine.Runner().SetStatus(CCaret::STATUS_WAIT);
    set.sync = false;
}

}  // namespace quorvel
