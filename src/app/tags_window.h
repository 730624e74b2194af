// Tags of the host window: the dialog, the caption, opening a URL, and the
// engine-wide handlers (window button, key presses) that the player's
// window and keys raise.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

class CQuorvel;
class CScriptBlock;

// A modal dialog: message, OK, Cancel when varname is given, an edit field
// when textfield is given; the runner waits (status 9) until it is answered.
void TagDialog(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// The main window's title.
void TagCaption(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// Opens an http, https or mailto URL with the desktop's opener.
void TagOpenBrowser(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// Every seton name. The layer names (setonclick ... setondragout) set a
// handler on a layer (layer/tags_event.h); setonpush stores the tag as a
// key-press handler (keyrepeat absent or "0": asked with isDecide, otherwise
// with isPush so that a held key repeats); the engine-event names
// (setonautomodein ... setonwindowbutton, setondirchg, setonsoundfinish
// without id) store it as that event's block.
void TagSetOn(CQuorvel& engine, const CScriptBlock& block, bool replaying);
// Every delon name: the layer names remove a layer's handler, delonpush
// removes the key from both key maps, the engine-event names clear their block.
void TagDelOn(CQuorvel& engine, const CScriptBlock& block, bool replaying);

// Whether openbrowser hands url to the desktop: an http, https or mailto URL
// (scheme in any letter case) without blanks or control characters.
bool IsOpenableUrl(const std::string& url);
// The first limit characters of text in the script character set (0 Shift_JIS,
// 1 EUC-JP, 2 UTF-8); limit 0 or less keeps it whole.
std::string LimitCharacters(const std::string& text, int32_t limit, int32_t charset);

}  // namespace quorvel
