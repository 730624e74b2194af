#include "app/tags_save.h"

#include "app/quorvel.h"
#include "app/save_data.h"
#include "config/ini.h"
#include "layer/stage.h"
#include "layer/tags_trans.h"

namespace quorvel {

void TagSave(CQuorvel& engine, const CScriptBlock& block, bool)
{
    engine.SaveData().Save(block.Get("file"), true, true);
}

void TagLoad(CQuorvel& engine, const CScriptBlock& block, bool)
{
    if (engine.SaveData().Load(block.Get("file"), true)) return;
    // The loaded screen waits in the back page: a transition reveals it, or
    // without one it shows at once.
    if (block.Has("type")) TagTrans(engine, block, false);
    else if (engine.SaveData().LastLoadedKind() == SaveKind::Slot) engine.Stage().Commit();
}

void TagAutosave(CQuorvel& engine, const CScriptBlock& block, bool)
{
    const std::string& allow = block.Get("allow");
    if (allow == "0" || allow == "1" || allow == "2") engine.AutosaveMode() = allow[0] - '0';
}

void TagAvoid(CQuorvel& engine, const CScriptBlock& block, bool)
{
    engine.Modes().SetAvoidSettings(block.Get("file"), CIni::Atoi(block.Get("windowbutton")));
}

void TagReset(CQuorvel& engine, const CScriptBlock&, bool)
{
    engine.SaveData().Save("", false, true);
    engine.Start(true);
}

}  // namespace quorvel
