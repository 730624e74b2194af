// The names of every tag the engine registers, in its registration order. The
// engine's tag table pairs each with its handler; tools that check scripts
// without running them (quorvel-lint) read the names from here. The table
// fails to build when this list differs from its own.
#pragma once

#include <string_view>

namespace quorvel {

inline constexpr std::string_view kEngineTagNames[] = {
    "\vgoto", "tag", "stop", "jump", "call", "return", "exit", "lua", "calllua", "callnative", "debug",
    "debugprint", "debugreload", "dialog", "caption", "statusbar", "openbrowser", "keyconfig", "mouse",
    "rclick", "avoid", "autosave", "save", "load", "reset", "slider", "uidel", "@", "wait", "print", "rt", "rp",
    "scein", "sceout", "fontdefault", "fontinit", "font", "/font", "scetween", "prohibit", "indent", "ruby",
    "/ruby", "link", "/link", "linkreset", "linkenable", "linkdisable", "chgmsg", "/chgmsg", "backloglayer",
    "writebacklog", "glyph", "automode", "skip", "alreadyread", "hide", "backlog", "exec", "lyc", "lydel",
    "lyprop", "lyevent", "lydrag", "lyedit", "lysave", "lytween", "lytweendel", "tweenset", "/tweenset",
    "anime", "animedel", "setonclick", "delonclick", "setonrollover", "delonrollover", "setonrollout",
    "delonrollout", "setondragin", "delondragin", "setondrag", "delondrag", "setondragout", "delondragout",
    "setonpush", "delonpush", "setonautomodein", "delonautomodein", "setonautomodeout", "delonautomodeout",
    "setoncommandskipin", "deloncommandskipin", "setoncommandskipout", "deloncommandskipout",
    "setoncontrolskipin", "deloncontrolskipin", "setoncontrolskipout", "deloncontrolskipout", "setonhidein",
    "delonhidein", "setonhideout", "delonhideout", "setonbacklogin", "delonbacklogin", "setonbacklogout",
    "delonbacklogout", "setonwindowbutton", "delonwindowbutton", "setondirchg", "delondirchg",
    "setonsoundfinish", "delonsoundfinish", "flip", "trans", "takess", "savess", "splay", "sfadein", "sfadeout",
    "sstop", "sxfade", "sfade", "span", "seplay", "sefadein", "sefadeout", "sestop", "sefade", "sepan", "voice",
    "/voice", "vibrate", "var", "if", "elseif", "loop", "file", "purchase", "trophy", "macroadd", "macrodel",
};

}  // namespace quorvel
