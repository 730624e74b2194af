// The tag table, filled in the engine's registration order. A tag takes its
// place here once its handler works; a name not in the table is a macro call.
#include "app/quorvel.h"
#include "app/tags_window.h"
#include "input/tags.h"
#include "layer/tags.h"
#include "layer/tags_trans.h"
#include "layer/tags_tween.h"
#include "layer/tags_event.h"
#include "script/tags.h"
#include "vars/tags.h"

namespace quorvel {

// Registers a fixed table of tag names and handlers with the engine, one RegisterTag call per
// entry in the array's order. The table runs from the script-control tags through window, input,
// layer, tween, event-handler, transition and variable tags to the macro tags.
void CQuorvel::RegisterTags()
{
    // Several names share one handler: every "seton..." name goes to TagSetOn and every "delon..."
    // name to TagDelOn. "if", "elseif" and "loop" all go to TagCondition, and "animedel" goes to
    // TagLydel. "statusbar", "vibrate", "purchase" and "trophy" go to TagNothing, so a script
    // naming them runs a tag that does nothing instead of a macro call. An entry added here takes
    // effect only through the RegisterTag call below.
    const std::pair<const char*, TagHandler> tags[] = {
        {"\vgoto", TagVgoto},
        {"tag", TagTag},
        {"stop", TagStop},
        {"jump", TagJump},
        {"call", TagCall},
        {"return", TagReturn},
        {"exit", TagExit},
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
        {"@", TagClickWait},
        {"wait", TagWait},
        {"automode", TagAutoMode},
        {"skip", TagSkip},
        {"alreadyread", TagAlreadyRead},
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
    // Structured bindings unpack each pair. The name is passed as a C string and converted by
    // RegisterTag's own parameter.
    for (const auto& [name, handler] : tags) RegisterTag(name, handler);
}

}  // namespace quorvel
