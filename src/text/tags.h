// Handlers of the message tags (text, pages, ruby, line rules, character
// tweens, the message-layer switch, the click-wait glyph, hiding) and of the
// font tags.
#pragma once

#include <string>

namespace quorvel {

class CQuorvel;
class CScriptBlock;

void TagPrint(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagRt(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagRp(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagScein(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagSceout(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagFontdefault(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagFontinit(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagFont(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagFontEnd(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagScetween(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagProhibit(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagIndent(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagRuby(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagRubyEnd(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagChgmsg(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagChgmsgEnd(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagGlyph(CQuorvel& engine, const CScriptBlock& block, bool replaying);
void TagHide(CQuorvel& engine, const CScriptBlock& block, bool replaying);

// A recorded tag as the variable functions show it: the name, then a comma,
// the key, a comma and the value for each parameter; commas and backslashes
// inside are escaped with a backslash, so explode with "\" splits it back.
std::string RecordedTagText(const CScriptBlock& block, bool utf8);

}  // namespace quorvel
