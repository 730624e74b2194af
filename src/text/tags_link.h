// Handlers of the link tags: link and /link open and close a link in the
// current message layer, linkreset and linkenable (one handler) let the
// page's links answer the pointer again, linkdisable makes them inert.
#pragma once

namespace quorvel {

class CQuorvel;
class CScriptBlock;

// link: file, label, call, handler say where a click leads, as for a layer's
// click handler; without file, the file the link is made in. Recorded for
// the page.
void TagLink(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// /link: closes the open link (none open: nothing). Recorded for the page.
void TagLinkEnd(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// linkreset, linkenable: the links of the current message layer answer again.
void TagLinkEnable(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// linkdisable: they stop answering and go dark.
void TagLinkDisable(CQuorvel& engine, const CScriptBlock& block, bool replaying);

}  // namespace quorvel
