// The tag table, filled in the engine's registration order. A tag takes its
// place here once its handler works; a name not in the table is a macro call.
#include "app/quorvel.h"
#include "app/tags_window.h"
#include "input/tags.h"
#include "layer/tags.h"
#include "script/tags.h"
#include "vars/tags.h"

namespace quorvel {

void CQuorvel::RegisterTags()
{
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
        {"lyedit", TagLyedit},
        {"lysave", TagLysave},
        {"animedel", TagLydel},
        {"setonpush", TagSetOn},
        {"delonpush", TagDelOn},
        {"setonwindowbutton", TagSetOn},
        {"delonwindowbutton", TagDelOn},
        {"flip", TagFlip},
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
    for (const auto& [name, handler] : tags) RegisterTag(name, handler);
}

}  // namespace quorvel
