// The message and font tags: what scenario text does to the current message
// layer, and the tables the engine keeps for it.
#include "text/tags.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>

#include "app/quorvel.h"
#include "text/font_cache.h"
#include "config/ini.h"
#include "layer/stage.h"
#include "layer/easing.h"
#include "text/backlog.h"
#include "text/linkable_text_layer.h"
#include "vars/functions.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

namespace {

const char* const kUnitTooWide = "このシナリオブロックは単体で一行に収まらないため無視されます。(";
const char* const kOverflow = "メッセージレイヤーがあふれました。(";

// A flag is off only when it is exactly "0"; absent, it takes its default.
bool Flag(const CScriptBlock& block, const char* key, bool fallback)
{
    return block.Has(key) ? block.Get(key) != "0" : fallback;
}

Encoding ScriptCharsetOf(CQuorvel& engine) { return engine.ScriptCharset() == 2 ? Encoding::Utf8 : Encoding::ShiftJis; }

// The characters of a string, each whole in the script's character set.
std::vector<std::string> Characters(CQuorvel& engine, const std::string& text)
{
    std::vector<std::string> characters;
    const Encoding charset = ScriptCharsetOf(engine);
    for (size_t i = 0; i < text.size();) {
        const size_t length = CharLength(text, i, charset);
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

// A warning whose message ends with script text in parentheses.
void WarnWithText(CQuorvel& engine, const CScriptBlock& block, const char* message, const std::string& text)
{
    engine.TagErrorScriptText(2, block, engine.ScriptText(message) + text + ")");
}

// The page is full: after a click the rest goes on a new page. next runs
// after the click wait and the new page.
void ContinueOnNextPage(CQuorvel& engine, const CScriptBlock& block, CScriptBlock next)
{
    engine.Variables().setInt("s.overflowed", 1);
    std::deque<CScriptBlock>& inserted = engine.Runner().Caret().m_inserted;
    next.line = block.line;
    inserted.push_front(std::move(next));
    inserted.push_front(CScriptBlock("rp", {}, block.line));
    inserted.push_front(CScriptBlock("@", {}, block.line));
}

void Record(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    if (!replaying) engine.MessageLayers().RecordTag(block);
}

CMessageTables::CLayer& CurrentTables(CQuorvel& engine)
{
    return engine.MessageLayers().Tables().layers[engine.MessageLayers().CurrentName()];
}

// The current message layer's font stack. A layer gets its stack, holding
// the default set, when chgmsg first makes it current; the layer a game
// starts with has none until then (or until fontinit), so its first font tag
// becomes the bottom of an empty stack and the /font after it has no pair:
// it warns and the font stays, as games written for the engine expect.
CFontStack& FontStackOf(CQuorvel& engine)
{
    CMessageTables::CLayer& tables = CurrentTables(engine);
    if (!tables.fontStack) tables.fontStack.emplace();
    return *tables.fontStack;
}

void ShowAll(CQuorvel& engine, CMessageTables::TweenList list)
{
    CTextLayer& layer = engine.MessageLayers().Current();
    layer.finishTweens();
    layer.showTweens(CurrentTables(engine).tweens[list], false);
    engine.Stage().Scene().noteChange();
}

void NoteLayerChange(CQuorvel& engine, const CScriptBlock& block, const std::string& name)
{
    engine.TagErrorScriptText(3, block,
                              engine.ScriptText("メッセージレイヤーが ") + name + engine.ScriptText(" に変更されました。"));
}

struct CNamedNumber {
    const char* name;
    int32_t value;
};

// scetween param: the target, and whether it acts on whole blocks.
bool TweenTarget(const std::string& name, CTextLayer::CTweenInfo& info)
{
    static const CNamedNumber kTargets[] = {
        {"left", 0}, {"top", 1}, {"alpha", 2}, {"xscale", 3}, {"yscale", 4}, {"rotate", 5},
    };
    const bool entire = name.rfind("entire", 0) == 0;
    const std::string base = entire ? name.substr(6) : name;
    for (const CNamedNumber& target : kTargets)
        if (base == target.name) {
            info.target = target.value;
            info.entire = entire;
            return false;
        }
    info.target = CTextLayer::CTweenInfo::kNothing;
    return true;
}

}  // namespace

std::string RecordedTagText(const CScriptBlock& block, bool utf8)
{
    const Encoding charset = utf8 ? Encoding::Utf8 : Encoding::ShiftJis;
    std::string text;
    auto append = [&](const std::string& value) {
        text += ',';
        for (size_t i = 0; i < value.size();) {
            const size_t length = CharLength(value, i, charset);
            if (length == 1 && (value[i] == ',' || value[i] == '\\')) text += '\\';
            text.append(value, i, length);
            i += length;
        }
    };
    text = block.name;
    for (const auto& [key, value] : block.params) {
        append(key);
        append(value);
    }
    return text;
}

// ---- text -------------------------------------------------------------------------

void TagPrint(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    const std::string& data = block.Get("data");
    CMessageTables& messages = engine.MessageLayers().Tables();
    if (messages.rubyMode) {
        messages.rubyBase += data;
        Record(engine, block, replaying);
        return;
    }
    if (engine.Runner().DebugSkipActive()) return;
    size_t stop = 0;
    const int32_t result = engine.MessageLayers().Current().addText(data, stop);
    engine.Stage().Scene().noteChange();
    // Text in a face no font has is not drawn: say so once per face.
    for (const std::string& face : engine.Fonts().TakeNewUnknownFaces())
        engine.TagErrorScriptText(1, block, engine.ScriptText("指定されたフォントが見つかりません: ") + face);
    if (result == -2) {
        const std::string rest = data.substr(stop);
        WarnWithText(engine, block, kOverflow, rest);
        ContinueOnNextPage(engine, block, CScriptBlock("print", {{"data", rest}}));
        if (!replaying) {
            CScriptBlock shown = block;
            shown.params["data"] = data.substr(0, stop);
            engine.MessageLayers().RecordTag(shown);
        }
        return;
    }
    if (result == -1) WarnWithText(engine, block, kUnitTooWide, data.substr(stop));
    Record(engine, block, replaying);
}

void TagRt(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    engine.MessageLayers().Current().newLine(Flag(block, "omitblankline", false));
    engine.Stage().Scene().noteChange();
    Record(engine, block, replaying);
}

void TagRp(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    CMessageLayers& messages = engine.MessageLayers();
    const CBackLogSettings& settings = engine.BacklogSettings();
    if (!replaying && Flag(block, "backlog", settings.write)) {
        const CMessageTables::CLayer& tables = CurrentTables(engine);
        engine.Backlog().addPage(tables.backlogFontStack, tables.recordedTags, settings.includeFont,
                                 engine.Variables().getString("s.backlog.annotation"), &messages.Current());
    }
    messages.NewPage();
}

void TagScein(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    ShowAll(engine, CMessageTables::kShow);
    Record(engine, block, replaying);
}

void TagSceout(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    ShowAll(engine, CMessageTables::kHide);
    Record(engine, block, replaying);
}

void TagScetween(CQuorvel& engine, const CScriptBlock& block, bool)
{
    static const std::map<std::string, int32_t> kLists = {
        {"in", CMessageTables::kIn}, {"out", CMessageTables::kOut}, {"show", CMessageTables::kShow},
        {"hide", CMessageTables::kHide},
    };
    static const std::map<std::string, CBackLog::TweenList> kBacklogLists = {
        {"backlog_down_in", CBackLog::kDownIn}, {"backlog_down_out", CBackLog::kDownOut},
        {"backlog_up_in", CBackLog::kUpIn}, {"backlog_up_out", CBackLog::kUpOut},
    };
    const std::string& mode = block.Get("mode");
    const std::string& type = block.Get("type");
    CMessageTables::CTweenList* list = nullptr;
    bool in = false;
    if (auto it = kLists.find(type); it != kLists.end()) {
        list = &CurrentTables(engine).tweens[static_cast<size_t>(it->second)];
        in = it->second == CMessageTables::kIn || it->second == CMessageTables::kShow;
    } else if (auto found = kBacklogLists.find(type); found != kBacklogLists.end()) {
        list = &engine.Backlog().tweens(found->second);
        in = found->second == CBackLog::kDownIn || found->second == CBackLog::kUpIn;
    }
    if (!list) return;
    if (mode == "init") {
        list->clear();
        return;
    }
    if (mode != "add") return;

    CTextLayer::CTweenInfo info;
    TweenTarget(block.Get("param"), info);
    const std::string& ease = block.Get("ease");
    if (ease == "none") {
        info.ease = 0;
    } else {
        const int curve = EaseFromName(ease);
        info.ease = curve != 0 ? curve : 31;
    }
    info.diff = static_cast<float>(std::atof(block.Get("diff").c_str()));
    if (info.target == CTextLayer::CTweenInfo::kAlpha) info.diff /= 255.0f;
    if (info.target == CTextLayer::CTweenInfo::kXScale || info.target == CTextLayer::CTweenInfo::kYScale)
        info.diff /= 100.0f;
    info.delay = CIni::Atoi(block.Get("delay"));
    info.time = CIni::Atoi(block.Has("time") ? block.Get("time") : block.Get("msec"));
    info.randomDelay = Flag(block, "randomdelay", false);
    info.out = !in;
    list->push_back(info);
}

// ---- line rules -----------------------------------------------------------------------

void TagProhibit(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    auto charactersOf = [&](const char* key) {
        const std::vector<std::string> characters = Characters(engine, block.Get(key));
        return std::set<std::string>(characters.begin(), characters.end());
    };
    engine.MessageLayers().Current().setProhibit(charactersOf("head"), charactersOf("foot"));
    if (replaying) return;
    engine.MessageLayers().RecordTag(block);
    CurrentTables(engine).prohibit = block;
}

void TagIndent(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    const std::vector<std::string> characters = Characters(engine, block.Get("pair"));
    std::map<std::string, std::string> pairs;
    for (size_t i = 0; i < characters.size(); i += 2)
        pairs[characters[i]] = i + 1 < characters.size() ? characters[i + 1] : std::string();
    engine.MessageLayers().Current().setIndent(pairs, CIni::Atoi(block.Get("range")), Flag(block, "nest", false));
    if (replaying) return;
    engine.MessageLayers().RecordTag(block);
    CurrentTables(engine).indent = block;
}

// ---- ruby -------------------------------------------------------------------------------

void TagRuby(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    CMessageTables& messages = engine.MessageLayers().Tables();
    if (messages.rubyMode) {
        engine.TagError(1, block, "rubyタグは二重にできません。");
        return;
    }
    messages.rubyMode = true;
    messages.rubyBase.clear();
    messages.rubyText = block.Get("text");
    Record(engine, block, replaying);
}

void TagRubyEnd(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    CMessageTables& messages = engine.MessageLayers().Tables();
    if (!messages.rubyMode) {
        engine.TagError(1, block, "対になるrubyタグが見つかりません。");
        return;
    }
    const int32_t result = engine.MessageLayers().Current().addUnit(messages.rubyBase, messages.rubyText);
    engine.Stage().Scene().noteChange();
    if (result == -2) {
        // The ruby goes whole onto the next page: this tag runs again there.
        // Its opening tag and base text leave this page's record with it, so
        // that each page's record rebuilds that page.
        WarnWithText(engine, block, kOverflow, messages.rubyBase);
        ContinueOnNextPage(engine, block, block);
        if (!replaying) {
            std::vector<CScriptBlock>& record = CurrentTables(engine).recordedTags;
            auto opening = std::find_if(record.rbegin(), record.rend(),
                                        [](const CScriptBlock& tag) { return tag.name == "ruby"; });
            if (opening != record.rend()) {
                auto first = std::prev(opening.base());
                messages.carriedRuby.insert(messages.carriedRuby.end(), std::make_move_iterator(first),
                                            std::make_move_iterator(record.end()));
                record.erase(first, record.end());
            }
        }
        return;
    }
    if (result == -1) WarnWithText(engine, block, kUnitTooWide, messages.rubyBase);
    messages.rubyMode = false;
    if (!replaying)
        for (CScriptBlock& carried : messages.carriedRuby) engine.MessageLayers().RecordTag(carried);
    messages.carriedRuby.clear();
    Record(engine, block, replaying);
}

// ---- fonts --------------------------------------------------------------------------------

void TagFontdefault(CQuorvel& engine, const CScriptBlock& block, bool)
{
    engine.MessageLayers().Tables().defaults.applyParameters(block.params);
}

void TagFontinit(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    FontInit(engine.MessageLayers().Tables().defaults, engine.MessageLayers().Current().property(), FontStackOf(engine));
    Record(engine, block, replaying);
}

void TagFont(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    FontPush(block.params, engine.MessageLayers().Current().property(), FontStackOf(engine));
    Record(engine, block, replaying);
}

void TagFontEnd(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    if (FontPop(engine.MessageLayers().Current().property(), FontStackOf(engine))) {
        engine.TagError(2, block, "対になるfontタグが見つかりません。");
        return;
    }
    Record(engine, block, replaying);
}

// ---- message layers -----------------------------------------------------------------------

void TagChgmsg(CQuorvel& engine, const CScriptBlock& block, bool)
{
    if (Flag(block, "stack", true)) engine.MessageLayers().SelectionStack().push_back(engine.MessageLayers().CurrentName());
    const std::string name = block.Has("id") ? block.Get("id") : std::to_string(engine.Random32());
    std::optional<bool> layered;
    if (block.Has("layered")) layered = block.Get("layered") != "0";
    engine.MessageLayers().Select(name, layered);
    NoteLayerChange(engine, block, name);
}

void TagChgmsgEnd(CQuorvel& engine, const CScriptBlock& block, bool)
{
    std::vector<std::string>& stack = engine.MessageLayers().SelectionStack();
    if (stack.empty()) {
        engine.TagErrorScriptText(3, block,
                                  engine.ScriptText("対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは ") +
                                      engine.MessageLayers().CurrentName() + engine.ScriptText(" です。"));
        return;
    }
    const std::string name = std::move(stack.back());
    stack.pop_back();
    engine.MessageLayers().Select(name, std::nullopt);
    NoteLayerChange(engine, block, name);
}

void TagGlyph(CQuorvel& engine, const CScriptBlock& block, bool)
{
    CMessageTables::CLayer& tables = CurrentTables(engine);
    CMessageTables::CGlyph& click = tables.clickGlyph;
    click.present = block.Has("layer");
    click.file = block.Get("layer");
    click.left = CIni::Atoi(block.Get("left"));
    click.top = CIni::Atoi(block.Get("top"));
    if (block.Has("rplayer"))
        tables.pageGlyph = {true, block.Get("rplayer"), CIni::Atoi(block.Get("rpleft")), CIni::Atoi(block.Get("rptop"))};
    else
        tables.pageGlyph = click;
    if (block.Has("homing")) tables.homing = block.Get("homing") != "0";
}

void TagHide(CQuorvel& engine, const CScriptBlock& block, bool)
{
    engine.Modes().SetHideAllowed(Flag(block, "allow", true));
    if (!block.Has("window")) return;
    std::set<std::string>& hideSet = engine.MessageLayers().Tables().hideSet;
    hideSet.clear();
    for (std::string& name : functions::Explode(block.Get("window"), ",", "", ScriptCharsetOf(engine)))
        if (!name.empty()) hideSet.insert(std::move(name));
}

}  // namespace quorvel
