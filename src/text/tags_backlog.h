// Handlers of the backlog tags: backloglayer (the backlog's message layer,
// recording, the scroll view bound into the tree, its queries and margins),
// writebacklog, and backlog (allowing the page view and what it hides).
#pragma once

namespace quorvel {

class CQuorvel;
class CScriptBlock;

void TagBackloglayer(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagWritebacklog(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagBacklog(CQuorvel& engine, const CScriptBlock& block, bool replaying);

// The runner's backlog state: opening the page view (true when there is
// nothing to show, and the runner stays where it was), one frame of it with
// the step roles (true when it closes itself), and closing it.
bool OpenBacklogPageView(CQuorvel& engine);
bool StepBacklogPageView(CQuorvel& engine, bool back, bool forward);
void CloseBacklogPageView(CQuorvel& engine);

}  // namespace quorvel
