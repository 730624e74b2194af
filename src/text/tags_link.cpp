// The link tags: what a link in message text leads to, and switching the
// links of a page on and off.
#include "text/tags_link.h"

#include "app/message_layers.h"
#include "app/quorvel.h"
#include "layer/layer_event.h"
#include "text/linkable_text_layer.h"

namespace quorvel {

namespace {

// A click on a link runs its tag as a layer's click handler would run, but
// it takes no part in click consumption. While the game waits in a state
// that cannot take an event at once (a transition, a video) it waits for
// that to end.
void FollowLink(CQuorvel& engine, const CScriptBlock& tag, CLinkableTextLayer& layer)
{
    CRunner& runner = engine.Runner();
    switch (runner.Status()) {
    case CCaret::STATUS_RUNNING:
    case CCaret::STATUS_CLICK_WAIT:
    case CCaret::STATUS_STOPPED:
    case CCaret::STATUS_WAIT:
        break;
    default:
        runner.PostLayerEvent(tag, kEventClick, true);
        return;
    }
    // A handler tag runs when the jump fails, as for any event block.
    if (runner.RunEventBlock(tag) || tag.Has("handler")) return;
    // A link that leads nowhere must not leave the page without a way on:
    // the error is reported (by the event block) and the links answer again.
    layer.enableLinks();
}

}  // namespace

void TagLink(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    // The link leads into the file it was made in, wherever the script has
    // gone by the time it is clicked.
    CScriptBlock tag = block;
    if (!tag.Has("file")) tag.params["file"] = engine.Runner().Caret().m_file;
    CLinkableTextLayer& layer = engine.MessageLayers().Current();
    // The layer owns the link and so the action: it outlives every call.
    layer.beginLink([&engine, tag, &layer] { FollowLink(engine, tag, layer); });
    if (!replaying) engine.MessageLayers().RecordTag(tag);
}

void TagLinkEnd(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    engine.MessageLayers().Current().endLink();
    if (!replaying) engine.MessageLayers().RecordTag(block);
}

void TagLinkEnable(CQuorvel& engine, const CScriptBlock&, bool)
{
    engine.MessageLayers().Current().enableLinks();
}

void TagLinkDisable(CQuorvel& engine, const CScriptBlock&, bool)
{
    engine.MessageLayers().Current().disableLinks();
}

}  // namespace quorvel
