// The tag table, filled in the engine's registration order. A tag takes its
// place here once its handler works; a name not in the table is a macro call.
// The names are listed again in script/tag_names.h for the tools that check
// scripts without an engine; the build fails when the two lists differ.
#include "app/tag_table.h"

#include <iterator>
#include <string_view>
#include <utility>

#include "app/tags_save.h"
#include "app/tags_window.h"
#include "input/tags.h"
#include "layer/tags.h"
#include "layer/tags_trans.h"
#include "layer/tags_tween.h"
#include "layer/tags_event.h"
#include "layer/tags_slider.h"
#include "lua/tags.h"
#include "script/tag_names.h"
#include "script/tags.h"
#include "sound/tags.h"
#include "text/tags.h"
#include "text/tags_backlog.h"
#include "text/tags_link.h"
#include "vars/tags.h"

namespace quorvel {

namespace {

// Order matters twice: the static_assert below compares this array position by position with
// kEngineTagNames, and the constructor registers in this order, which is the order m_names keeps.
// "lua" has TagNothing because its chunk already ran when CScriptTable::Load loaded the script.
// Like the other shared handlers, "sstop" uses TagSfadeout, "sestop" TagSefadeout and "linkreset"
// TagLinkEnable.
constexpr std::pair<std::string_view, TagHandler> kTags[] = {
    {"\vgoto", TagVgoto},
    {"tag", TagTag},
    {"stop", TagStop},
    {"jump", TagJump},
    {"call", TagCall},
    {"return", TagReturn},
    {"exit", TagExit},
    {"lua", TagNothing},
    {"calllua", TagCallLua},
    {"callnative", TagCallNative},
    {"debug", TagDebug},
    {"debugprint", TagDebugPrint},
    {"debugreload", TagDebugReload},
    {"dialog", TagDialog},
    {"caption", TagCaption},
    {"statusbar", TagNothing},
    {"openbrowser", TagOpenBrowser},
    {"keyconfig", TagKeyConfig},
    {"mouse", TagMouse},
    {"rclick", TagRclick},
    {"avoid", TagAvoid},
    {"autosave", TagAutosave},
    {"save", TagSave},
    {"load", TagLoad},
    {"reset", TagReset},
    {"slider", TagSlider},
    {"uidel", TagUidel},
    {"@", TagClickWait},
    {"wait", TagWait},
    {"print", TagPrint},
    {"rt", TagRt},
    {"rp", TagRp},
    {"scein", TagScein},
    {"sceout", TagSceout},
    {"fontdefault", TagFontdefault},
    {"fontinit", TagFontinit},
    {"font", TagFont},
    {"/font", TagFontEnd},
    {"scetween", TagScetween},
    {"prohibit", TagProhibit},
    {"indent", TagIndent},
    {"ruby", TagRuby},
    {"/ruby", TagRubyEnd},
    {"link", TagLink},
    {"/link", TagLinkEnd},
    {"linkreset", TagLinkEnable},
    {"linkenable", TagLinkEnable},
    {"linkdisable", TagLinkDisable},
    {"chgmsg", TagChgmsg},
    {"/chgmsg", TagChgmsgEnd},
    {"backloglayer", TagBackloglayer},
    {"writebacklog", TagWritebacklog},
    {"glyph", TagGlyph},
    {"automode", TagAutoMode},
    {"skip", TagSkip},
    {"alreadyread", TagAlreadyRead},
    {"hide", TagHide},
    {"backlog", TagBacklog},
    {"exec", TagExec},
    {"lyc", TagLyc},
    {"lydel", TagLydel},
    {"lyprop", TagLyprop},
    {"lyevent", TagLyevent},
    {"lydrag", TagLydrag},
    {"lyedit", TagLyedit},
    {"lysave", TagLysave},
    {"lytween", TagLytween},
    {"lytweendel", TagLytweendel},
    {"tweenset", TagTweenset},
    {"/tweenset", TagTweensetEnd},
    {"anime", TagAnime},
    {"animedel", TagLydel},
    {"setonclick", TagSetOn},
    {"delonclick", TagDelOn},
    {"setonrollover", TagSetOn},
    {"delonrollover", TagDelOn},
    {"setonrollout", TagSetOn},
    {"delonrollout", TagDelOn},
    {"setondragin", TagSetOn},
    {"delondragin", TagDelOn},
    {"setondrag", TagSetOn},
    {"delondrag", TagDelOn},
    {"setondragout", TagSetOn},
    {"delondragout", TagDelOn},
    {"setonpush", TagSetOn},
    {"delonpush", TagDelOn},
    {"setonautomodein", TagSetOn},
    {"delonautomodein", TagDelOn},
    {"setonautomodeout", TagSetOn},
    {"delonautomodeout", TagDelOn},
    {"setoncommandskipin", TagSetOn},
    {"deloncommandskipin", TagDelOn},
    {"setoncommandskipout", TagSetOn},
    {"deloncommandskipout", TagDelOn},
    {"setoncontrolskipin", TagSetOn},
    {"deloncontrolskipin", TagDelOn},
    {"setoncontrolskipout", TagSetOn},
    {"deloncontrolskipout", TagDelOn},
    {"setonhidein", TagSetOn},
    {"delonhidein", TagDelOn},
    {"setonhideout", TagSetOn},
    {"delonhideout", TagDelOn},
    {"setonbacklogin", TagSetOn},
    {"delonbacklogin", TagDelOn},
    {"setonbacklogout", TagSetOn},
    {"delonbacklogout", TagDelOn},
    {"setonwindowbutton", TagSetOn},
    {"delonwindowbutton", TagDelOn},
    {"setondirchg", TagSetOn},
    {"delondirchg", TagDelOn},
    {"setonsoundfinish", TagSetOn},
    {"delonsoundfinish", TagDelOn},
    {"flip", TagFlip},
    {"trans", TagTrans},
    {"takess", TagTakess},
    {"savess", TagSavess},
    {"splay", TagSplay},
    {"sfadein", TagSplay},
    {"sfadeout", TagSfadeout},
    {"sstop", TagSfadeout},
    {"sxfade", TagSxfade},
    {"sfade", TagSfade},
    {"span", TagSpan},
    {"seplay", TagSeplay},
    {"sefadein", TagSeplay},
    {"sefadeout", TagSefadeout},
    {"sestop", TagSefadeout},
    {"sefade", TagSefade},
    {"sepan", TagSepan},
    {"voice", TagVoice},
    {"/voice", TagVoiceEnd},
    {"vibrate", TagNothing},
    {"var", TagVar},
    {"if", TagCondition},
    {"elseif", TagCondition},
    {"loop", TagCondition},
    {"file", TagFile},
    {"purchase", TagNothing},
    {"trophy", TagNothing},
    {"macroadd", TagMacroAdd},
    {"macrodel", TagMacroDel},
};

// Evaluated at compile time. It is true only when both lists have the same length and equal names
// at every index. A name moved to another position counts as a difference even if both lists hold
// the same set.
constexpr bool ListedForTheTools()
{
    // The length check comes first, so the loop below never indexes past the end of
    // kEngineTagNames.
    if (std::size(kTags) != std::size(kEngineTagNames)) return false;
    for (size_t i = 0; i < std::size(kTags); ++i)
        if (kTags[i].first != kEngineTagNames[i]) return false;
    return true;
}
// Adding, removing, renaming or reordering an entry in kTags without the same change in
// script/tag_names.h stops the build here.
static_assert(ListedForTheTools(), "script/tag_names.h must list every tag of this table, in its order");

}  // namespace

CTagTable::CTagTable()
{
    // Each string_view is copied into a std::string because the maps are keyed by owned strings.
    for (const auto& [name, handler] : kTags) Register(std::string(name), handler);
}

// A name registered twice keeps its first place in m_names, and the later handler replaces the
// earlier one. Register("x", A) then Register("x", B) leaves "x" listed once with handler B.
void CTagTable::Register(const std::string& name, TagHandler handler)
{
    // emplace inserts only when the name is new and reports that in .second. Only then does the
    // name join m_names, so m_names never holds a duplicate.
    if (m_handlers.emplace(name, handler).second)
        m_names.push_back(name);
    else
        m_handlers[name] = handler;
}

TagHandler CTagTable::Find(const std::string& name) const
{
    auto it = m_handlers.find(name);
    // An unknown name gives nullptr, which CScriptTable stores as that block's handler, marking a
    // macro call.
    return it == m_handlers.end() ? nullptr : it->second;
}

}  // namespace quorvel
