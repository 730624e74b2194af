// The layer event tags: handlers on image layers, switching kinds on and
// off, and starting a drag from a script.
#include "layer/tags_event.h"

#include <algorithm>
#include <string>

#include "app/quorvel.h"
#include "layer/layer_event.h"
#include "layer/stage.h"

namespace quorvel {

namespace {

const char* const kLayerNotFound = "指定されたレイヤーが見つかりません。";

std::shared_ptr<CQuorvelLayer> FindLayer(CQuorvel& engine, const CScriptBlock& block)
{
    std::shared_ptr<CQuorvelLayer> layer = engine.Stage().Root()->findQuorvelLayer(block.Get("id"));
    if (!layer) engine.TagError(1, block, kLayerNotFound);
    return layer;
}

// Sets (or with nullptr removes) the handler on the shown copy and on the
// copy a pending change will show, so that it works now and after a flip.
void SetOnBothCopies(CQuorvelLayer& layer, int kind, const CScriptBlock* handler)
{
    if (layer.getKind() != CLayerSet::kImageWrapper) return;
    auto* front = dynamic_cast<ILayer*>(layer.getFrontObject().get());
    auto* back = dynamic_cast<ILayer*>(layer.getBackObject().get());
    if (front) front->setEventHandler(kind, handler);
    if (back && back != front) back->setEventHandler(kind, handler);
}

void Record(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    if (!replaying) engine.Stage().LayerRecords()[block.Get("id")].push_back(block);
}

}  // namespace

void SetLayerEventHandler(CQuorvel& engine, const CScriptBlock& block, int kind, bool replaying)
{
    std::shared_ptr<CQuorvelLayer> layer = FindLayer(engine, block);
    if (!layer) return;
    SetOnBothCopies(*layer, kind, &block);
    Record(engine, block, replaying);
}

void DeleteLayerEventHandler(CQuorvel& engine, const CScriptBlock& block, int kind, bool replaying)
{
    std::shared_ptr<CQuorvelLayer> layer = FindLayer(engine, block);
    if (!layer) return;
    SetOnBothCopies(*layer, kind, nullptr);
    Record(engine, block, replaying);
}

void TagLyevent(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    std::shared_ptr<CQuorvelLayer> layer = FindLayer(engine, block);
    if (!layer) return;
    const std::string& type = block.Get("type");
    const int kind = LayerEventKindByName(type);
    if (kind < 0) return;
    const std::string& mode = block.Get("mode");
    if (mode == "init") SetOnBothCopies(*layer, kind, &block);
    else if (mode == "reset") SetOnBothCopies(*layer, kind, nullptr);
    else if (mode == "enable" || mode == "disable") layer->setEventEnabled(kind, mode == "enable");
    else return;
    if (replaying) return;
    // Only the latest lyevent of a type is needed to rebuild the layer.
    std::vector<CScriptBlock>& records = engine.Stage().LayerRecords()[block.Get("id")];
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&type](const CScriptBlock& r) { return r.name == "lyevent" && r.Get("type") == type; }),
                  records.end());
    records.push_back(block);
}

void TagLydrag(CQuorvel& engine, const CScriptBlock& block, bool)
{
    std::shared_ptr<CQuorvelLayer> layer = FindLayer(engine, block);
    if (!layer) return;
    CLayerEventContext::CScope scope(engine.Stage().Scene(), engine.Stage().Events());
    layer->updateDrag();
}

}  // namespace quorvel
