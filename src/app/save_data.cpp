/*
 * Saves and loads engine state as tagged serializer payloads in three kinds of file: a slot with
 * the script position and most engine settings, a shared file with read records and "g."
 * variables, and a system file with "s." variables. A CSlotState carries a slot: Capture copies it
 * from the engine, Items writes or reads every tagged item with one shared list of tags, and Apply
 * writes it back. Loading a slot captures the running game, reads the file over that, and Restore
 * then restarts the engine, applies the state, repairs saved positions against the current scripts
 * and replays recorded tags under a frozen status so the screen, layers and looping sound come
 * back. Every serializer that handles slot data registers CTweenInfoSerializer, because tweens
 * travel as type-erased values.
 */
#include "app/save_data.h"

#include <any>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/caret.h"
#include "app/quorvel.h"
#include "app/dynamic_variables.h"
#include "input/quorvel_input.h"
#include "lua/tags.h"
#include "layer/stage.h"
#include "save/serializer.h"
#include "sound/sound_system.h"
#include "text/backlog.h"
#include "text/linkable_text_layer.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

namespace {

// The character tweens of scetween, as type-erased values of type code 1.
// The payload is eight tagged items and one untagged byte: the target (8),
// entire (4), the ease (3), the difference (7), the time (6), the delay (9),
// random delay (2), a reserved number written 0 (1), then out.
class CTweenInfoSerializer : public ISerializerExtension {
public:
    // Written ahead of the payload; readValue accepts only this code and returns false for any
    // other.
    static constexpr uint32_t kTypeCode = 1;

    // Returns false and writes nothing when the std::any does not hold a CTweenInfo; otherwise
    // writes the type code, then the payload as one object.
    bool writeValue(CSerializer& serializer, const std::any& value) override
    {
        const auto* info = std::any_cast<CTextLayer::CTweenInfo>(&value);
        if (!info) return false;
        uint32_t code = kTypeCode;
        serializer.item(CSerializer::kValueTypeTag, code);
        CPayload payload;
        payload.info = *info;
        serializer.object(CSerializer::kValuePayloadTag, payload);
        return true;
    }

    // A matching code always yields a CTweenInfo in value; items absent from the payload keep
    // CPayload's default-constructed values.
    bool readValue(CSerializer& serializer, uint32_t typeCode, std::any& value) override
    {
        if (typeCode != kTypeCode) return false;
        CPayload payload;
        serializer.object(CSerializer::kValuePayloadTag, payload);
        value = payload.info;
        return true;
    }

private:
    // One Items function serves both directions, so writing and reading always use the same tags
    // in the same order.
    struct CPayload : ISerializable {
        CTextLayer::CTweenInfo info;
        void serialize(CSerializer& s) override { Items(s); }
        void deserialize(CSerializer& s) override { Items(s); }
        void Items(CSerializer& s)
        {
            // A local: writing always emits 0, and the number read back is dropped when Items
            // returns.
            int32_t reserved = 0;
            s.item(8, info.target);
            s.item(4, info.entire);
            s.item(3, info.ease);
            s.item(7, info.diff);
            s.item(6, info.time);
            s.item(9, info.delay);
            s.item(2, info.randomDelay);
            s.item(1, reserved);
            // The untagged byte follows the last tagged item.
            s.item(0, info.out);
        }
    };
};

using CValueList = std::vector<std::any>;

// Each tween becomes a std::any so the lists go through the generic value-list item; FromValues
// reverses it.
CValueList ToValues(const CMessageTables::CTweenList& list)
{
    return CValueList(list.begin(), list.end());
}

// Elements that do not hold a CTweenInfo are skipped, so the list read back can be shorter than
// the value list.
CMessageTables::CTweenList FromValues(const CValueList& values)
{
    CMessageTables::CTweenList list;
    for (const std::any& value : values)
        if (const auto* info = std::any_cast<CTextLayer::CTweenInfo>(&value)) list.push_back(*info);
    return list;
}

// A message layer's glyph settings, under their own tag.
struct CGlyphRecord : ISerializable {
    // One record per message layer name; tags 1 to 9 number items inside this record only, not in
    // the slot.
    CMessageTables::CGlyph click, page;
    bool homing = false;

    void serialize(CSerializer& s) override { Items(s); }
    void deserialize(CSerializer& s) override { Items(s); }
    void Items(CSerializer& s)
    {
        s.item(1, click.present);
        s.item(2, click.file);
        s.item(3, click.left);
        s.item(4, click.top);
        s.item(5, page.present);
        s.item(6, page.file);
        s.item(7, page.left);
        s.item(8, page.top);
        s.item(9, homing);
    }
};

// A script block equal to another as a saved position sees it: the same
// name, line and parameters.
bool SameBlock(const CScriptBlock& a, const CScriptBlock& b, bool withLine)
{
    return (!withLine || a.line == b.line) && a.name == b.name && a.params == b.params;
}

// Tag of the layer-name to glyph-record map in the slot payload.
constexpr uint32_t kGlyphTag = 83;

}  // namespace

// Everything a slot file holds, as plain data. Saving captures it from the
// engine and writes it; loading captures the running game first (so that an
// item the file lacks keeps its value), reads the file over it, and only then
// restarts the engine and puts it back.
struct CSaveData::CSlotState {
    // These defaults only hold for a state never captured; Save, Load and RoundTrip all call
    // Capture before anything reads them.
    bool autoModeAllowed = false, autoMode = false, skipAllowed = true, commandSkip = false, controlSkip = false;
    CPlayerModes::CAutoModeSettings autoModeSettings;
    std::vector<std::string> macroFiles;
    bool readTracking = true;
    CCaret caret;
    // After Capture this is true; on a read it reports whether tag 3 was in the file, and Load
    // refuses a slot without it.
    bool hasCaret = false;
    std::vector<CCaret> callStack;
    CRunner::CRightClick rightClick;
    int32_t autosaveMode = 0, debugMode = 0, debugLevel = 0;
    bool unreadSkip = false;
    std::string avoidFile;
    int32_t avoidWindowButton = 0;
    std::string messageLayer;
    std::vector<std::string> messageStack;
    CFontProperty fontDefaults;
    // One map per tween list, keyed by layer name.
    std::map<std::string, CValueList> tweens[CMessageTables::kTweenListCount];
    bool hideAllowed = false;
    std::set<std::string> hideSet;
    bool backlogAllowed = false;
    CBackLogSettings backlogSettings;
    // Written when the save asks for the backlog; read into a fresh one.
    bool withBacklog = false;
    // On capture this is the engine's own backlog pointer, shared rather than copied; after a read
    // it is a fresh backlog or null.
    std::shared_ptr<CBackLog> backlog;
    std::map<std::string, CGlyphRecord> glyphs;
    int32_t cursorAutoHide = 0;
    std::map<int32_t, CScriptBlock> pushHandlers, pushRepeatHandlers;
    std::array<CScriptBlock, static_cast<size_t>(CRunner::EventBlock::Count)> eventBlocks;
    std::array<std::string, static_cast<size_t>(LuaHandler::Count)> luaHandlers;
    std::map<std::string, std::vector<CScriptBlock>> recordedTags;
    std::map<std::string, CFontStack> backlogFontStacks;
    std::map<std::string, CScriptBlock> pageProhibit, prohibit, pageIndent, indent;
    std::map<std::string, std::vector<CScriptBlock>> layerRecords;
    std::map<std::string, CScriptBlock> effectTags;
    bool musicLooping = false;
    CScriptBlock musicTag;
    CQuorvelKeyConfig keyConfig;
    CQuorvelVariables variables;
    std::vector<std::string> markedEntries;

    void Capture(CQuorvel& engine);
    void Items(CSerializer& s);
    void Apply(CQuorvel& engine);
};

// RefreshSavedBlocks must run before the caret and call stack are copied, so each saved block copy
// matches the block at its index; RepairPosition relies on that copy after a load.
void CSaveData::CSlotState::Capture(CQuorvel& engine)
{
    CPlayerModes& modes = engine.Modes();
    autoModeAllowed = modes.AutoModeAllowed();
    autoMode = modes.AutoMode();
    skipAllowed = modes.SkipAllowed();
    commandSkip = modes.CommandSkip();
    controlSkip = modes.ControlSkip();
    autoModeSettings = modes.AutoModeSettings();
    unreadSkip = modes.UnreadSkip();
    avoidFile = modes.AvoidFile();
    avoidWindowButton = modes.AvoidWindowButton();
    hideAllowed = modes.HideAllowed();
    backlogAllowed = modes.BacklogAllowed();
    backlogSettings = engine.BacklogSettings();
    backlog = engine.BacklogPointer();

    macroFiles = engine.Scripts().MacroFiles();
    readTracking = engine.Scripts().ReadTracking();
    CRunner& runner = engine.Runner();
    runner.RefreshSavedBlocks();
    caret = runner.Caret();
    hasCaret = true;
    callStack = runner.CallStack();
    rightClick = runner.RightClick();
    autosaveMode = engine.AutosaveMode();
    debugMode = engine.DebugMode();
    debugLevel = engine.DebugLevel();

    CMessageLayers& messages = engine.MessageLayers();
    messageLayer = messages.CurrentName();
    messageStack = messages.SelectionStack();
    const CMessageTables& tables = messages.Tables();
    fontDefaults = tables.defaults;
    hideSet = tables.hideSet;
    // The layer-keyed maps are emptied first, so entries for layers that no longer exist cannot
    // linger from an earlier capture.
    for (auto& list : tweens) list.clear();
    glyphs.clear();
    recordedTags.clear();
    backlogFontStacks.clear();
    pageProhibit.clear();
    prohibit.clear();
    pageIndent.clear();
    indent.clear();
    // Every layer gets tween, glyph and font-stack entries; recorded tags and the four optional
    // tags are stored only when present, so Apply leaves the restarted layer's value for the
    // others.
    for (const auto& [name, layer] : tables.layers) {
        for (int i = 0; i < CMessageTables::kTweenListCount; ++i) tweens[i][name] = ToValues(layer.tweens[i]);
        CGlyphRecord& glyph = glyphs[name];
        glyph.click = layer.clickGlyph;
        glyph.page = layer.pageGlyph;
        glyph.homing = layer.homing;
        if (!layer.recordedTags.empty()) recordedTags[name] = layer.recordedTags;
        backlogFontStacks[name] = layer.backlogFontStack;
        if (layer.pageProhibit) pageProhibit[name] = *layer.pageProhibit;
        if (layer.prohibit) prohibit[name] = *layer.prohibit;
        if (layer.pageIndent) pageIndent[name] = *layer.pageIndent;
        if (layer.indent) indent[name] = *layer.indent;
    }

    CQuorvelInput* input = engine.DeviceInput();
    // Without a device input the field keeps its own value, which is 0 on a fresh state.
    cursorAutoHide = input ? static_cast<int32_t>(input->CursorAutoHide()) : cursorAutoHide;
    pushHandlers = runner.PushHandlers(false);
    pushRepeatHandlers = runner.PushHandlers(true);
    // All Count slots are copied, SoundFinish too, but Items gives SoundFinish no tag; on a load
    // it keeps the running game's handler, which Apply puts back.
    for (size_t i = 0; i < eventBlocks.size(); ++i)
        eventBlocks[i] = runner.GetEventBlock(static_cast<CRunner::EventBlock>(i));
    for (size_t i = 0; i < luaHandlers.size(); ++i) luaHandlers[i] = engine.LuaHandlerName(static_cast<LuaHandler>(i));

    layerRecords = engine.Stage().LayerRecords();
    const CSoundSystem::CSavedState& sound = engine.Sound().Saved();
    effectTags = sound.effectTags;
    musicLooping = sound.musicLooping;
    musicTag = sound.musicTag;
    keyConfig = engine.KeyConfig();
    variables.setCharset(engine.Variables().charset());
    variables.copyGameVariables(engine.Variables());
}

// Both ways: writing writes every item in the file's order, reading reads
// every item that is there.
void CSaveData::CSlotState::Items(CSerializer& s)
{
    using E = CRunner::EventBlock;
    // Helpers that tie a tag number to an array slot. Tag numbers are the file format: an item
    // read under a changed tag is not found and keeps its captured value.
    auto event = [&](uint32_t tag, E which) { s.item(tag, eventBlocks[static_cast<size_t>(which)]); };
    auto lua = [&](uint32_t tag, LuaHandler which) { s.item(tag, luaHandlers[static_cast<size_t>(which)]); };

    s.item(1, autoModeAllowed);
    s.item(72, autoMode);
    s.item(19, autoModeSettings.indicators);
    s.item(2, skipAllowed);
    s.item(73, commandSkip);
    s.item(74, controlSkip);
    s.item(36, macroFiles);
    s.item(71, readTracking);
    // On a read the result of s.object is the only thing that sets hasCaret.
    if (s.isWriting()) s.object(3, caret);
    else hasCaret = s.object(3, caret);
    s.item(4, callStack);
    s.item(6, rightClick.allowed);
    s.item(51, rightClick.file);
    s.item(7, rightClick.inside);
    s.item(8, rightClick.calls);
    s.item(5, autosaveMode);
    s.item(9, debugMode);
    s.item(39, debugLevel);
    s.item(57, autoModeSettings.stopByClick);
    s.item(58, autoModeSettings.stopByStop);
    s.item(35, autoModeSettings.syncSe);
    s.item(68, unreadSkip);
    s.item(81, avoidFile);
    s.item(82, avoidWindowButton);
    s.item(11, messageLayer);
    s.item(12, messageStack);
    s.item(63, fontDefaults);
    // Tags of the tween lists by list index; the array is sized by kTweenListCount, so a further
    // list needs a tag added here.
    const uint32_t tweenTags[CMessageTables::kTweenListCount] = {13, 14, 59, 60};
    for (int i = 0; i < CMessageTables::kTweenListCount; ++i) s.item(tweenTags[i], tweens[i]);
    s.item(15, hideAllowed);
    s.item(16, hideSet);
    s.item(62, backlogSettings.layerName);
    s.item(52, backlogSettings.write);
    s.item(61, backlogSettings.includeFont);
    s.item(17, backlogAllowed);
    s.item(37, backlogSettings.hideSet);
    s.item(20, backlogSettings.companions);
    s.item(kGlyphTag, glyphs);
    s.item(79, cursorAutoHide);
    s.item(56, pushHandlers);
    s.item(78, pushRepeatHandlers);
    event(40, E::AutoModeIn);
    event(41, E::AutoModeOut);
    event(42, E::CommandSkipIn);
    event(43, E::CommandSkipOut);
    event(44, E::ControlSkipIn);
    event(45, E::ControlSkipOut);
    event(46, E::HideIn);
    event(47, E::HideOut);
    event(48, E::BacklogIn);
    event(49, E::BacklogOut);
    event(77, E::WindowButton);
    event(33, E::DirectionChange);
    lua(34, LuaHandler::EnterFrame);
    lua(38, LuaHandler::ClickWaitIn);
    lua(50, LuaHandler::ClickWaitOut);
    lua(69, LuaHandler::Save);
    lua(70, LuaHandler::Load);
    lua(80, LuaHandler::DebugSkipOut);
    s.item(24, recordedTags);
    s.item(25, backlogFontStacks);
    s.item(66, pageProhibit);
    s.item(67, prohibit);
    s.item(75, pageIndent);
    s.item(76, indent);
    s.item(26, layerRecords);
    s.item(53, effectTags);
    s.item(28, musicLooping);
    // Tag 29 exists only while looping. On a read, tag 28 is read just before, so the file's own
    // flag decides whether tag 29 is looked for; otherwise the captured music tag stays.
    if (musicLooping) s.item(29, musicTag);
    s.item(65, keyConfig);
    s.item(30, variables);
    s.item(64, markedEntries);
    if (s.isWriting()) {
        // Tag 31 is written only when the caller asked for the backlog and the engine has one.
        if (withBacklog && backlog) s.object(31, *backlog);
    } else {
        // A slot saved without its backlog loads with an empty one.
        auto fresh = std::make_shared<CBackLog>();
        // The fresh object is kept only when s.object reports tag 31 found; otherwise backlog
        // becomes null.
        backlog = s.object(31, *fresh) ? fresh : nullptr;
    }
}

// Expects a freshly started engine, since Restore calls Start first. The caret, recorded tags,
// layer records, sound and current message layer are not set here; Restore sets them around the
// replay.
void CSaveData::CSlotState::Apply(CQuorvel& engine)
{
    CPlayerModes& modes = engine.Modes();
    modes.RestoreFlags(autoModeAllowed, autoMode, skipAllowed, commandSkip, controlSkip);
    modes.AutoModeSettings() = autoModeSettings;
    modes.SetUnreadSkip(unreadSkip);
    modes.SetAvoidSettings(avoidFile, avoidWindowButton);
    modes.SetHideAllowed(hideAllowed);
    modes.SetBacklogAllowed(backlogAllowed);
    engine.BacklogSettings() = backlogSettings;
    // The backlog of the running game goes; the saved one, if any, comes.
    engine.ReplaceBacklog();
    // The pages of the backlog read from the file go into the new backlog made just above.
    if (backlog) engine.Backlog().takePagesFrom(*backlog);

    engine.Scripts().MacroFiles() = macroFiles;
    engine.Scripts().SetReadTracking(readTracking);
    CRunner& runner = engine.Runner();
    runner.CallStack() = callStack;
    runner.RightClick() = rightClick;
    engine.AutosaveMode() = autosaveMode;
    engine.SetDebugMode(debugMode);
    engine.SetDebugLevel(debugLevel);

    CMessageLayers& messages = engine.MessageLayers();
    messages.SelectionStack() = messageStack;
    CMessageTables& tables = messages.Tables();
    tables.defaults = fontDefaults;
    tables.hideSet = hideSet;
    // operator[] creates a layer entry for a saved name the restarted tables do not have yet.
    auto tablesOf = [&](const std::string& name) -> CMessageTables::CLayer& { return tables.layers[name]; };
    for (int i = 0; i < CMessageTables::kTweenListCount; ++i)
        for (const auto& [name, values] : tweens[i]) tablesOf(name).tweens[i] = FromValues(values);
    for (const auto& [name, glyph] : glyphs) {
        CMessageTables::CLayer& layer = tablesOf(name);
        layer.clickGlyph = glyph.click;
        layer.pageGlyph = glyph.page;
        layer.homing = glyph.homing;
    }
    for (const auto& [name, stack] : backlogFontStacks) tablesOf(name).backlogFontStack = stack;
    for (const auto& [name, tag] : pageProhibit) tablesOf(name).pageProhibit = tag;
    for (const auto& [name, tag] : prohibit) tablesOf(name).prohibit = tag;
    for (const auto& [name, tag] : pageIndent) tablesOf(name).pageIndent = tag;
    for (const auto& [name, tag] : indent) tablesOf(name).indent = tag;

    // The saved cursor auto-hide is applied only when there is a device input, timed from the
    // current frame time.
    if (CQuorvelInput* input = engine.DeviceInput())
        input->SetCursorAutoHide(static_cast<uint32_t>(cursorAutoHide), engine.FrameTime());
    runner.PushHandlers(false) = pushHandlers;
    runner.PushHandlers(true) = pushRepeatHandlers;
    for (size_t i = 0; i < eventBlocks.size(); ++i)
        runner.GetEventBlock(static_cast<CRunner::EventBlock>(i)) = eventBlocks[i];
    for (size_t i = 0; i < luaHandlers.size(); ++i) engine.LuaHandlerName(static_cast<LuaHandler>(i)) = luaHandlers[i];

    engine.KeyConfig() = keyConfig;
    // The copied key configuration is bound to the current device input.
    engine.KeyConfig().setInput(engine.DeviceInput());
    engine.Variables().replaceGameVariables(variables);
}

// ---- saving ---------------------------------------------------------------------

CSaveData::CSaveData(CQuorvel& engine) : m_engine(engine) {}

CSaveData::~CSaveData() = default;

// Read from the configuration on every call.
std::string CSaveData::Folder() const { return m_engine.Configuration().GetString("SaveDataPath"); }

// Finishes the payload and records its size with m_capacity, whose For(kind) is passed to each new
// serializer of that kind. WriteSaveFile returns true on failure, and so does this method.
bool CSaveData::WriteFile(SaveKind kind, CSerializer& serializer, const std::string& name)
{
    const std::vector<uint8_t> payload = serializer.finish();
    m_capacity.Note(kind, payload.size());
    std::string error;
    if (WriteSaveFile(kind, payload, name, Folder(), error, m_sink)) {
        // A file that keeps failing (a full disk, a read-only folder) is
        // reported once, not at every click wait.
        if (m_failing.insert(name).second)
            m_engine.Log(1, "セーブデータを書き込めませんでした file:%s (%s)", name.c_str(), error.c_str());
        return true;
    }
    // A successful write clears the name, so a later failure of the same file is logged again.
    m_failing.erase(name);
    return false;
}

// An empty file name skips the slot. The shared and system files are written when forced, or when
// global variables changed. The Lua save handler runs before Capture, so anything it changes in
// the engine is captured.
void CSaveData::Save(const std::string& file, bool withBacklog, bool forceShared)
{
    if (!file.empty()) {
        m_engine.Lua().CallHandler(LuaHandler::Save, file);
        auto state = std::make_unique<CSlotState>();
        state->Capture(m_engine);
        state->withBacklog = withBacklog;
        CSerializer serializer(Framing::Tabled, m_capacity.For(SaveKind::Slot));
        serializer.registerExtension(std::make_shared<CTweenInfoSerializer>());
        state->Items(serializer);
        WriteFile(SaveKind::Slot, serializer, file);
    }
    if (!forceShared && !m_engine.Variables().globalDirty()) return;
    SaveShared();
}

// The dirty flag is cleared only when the shared write succeeds, so a failed write is tried again
// at the next Save. The system file is written on every call.
void CSaveData::SaveShared()
{
    CSerializer shared(Framing::Tabled, m_capacity.For(SaveKind::Shared));
    std::map<std::string, std::set<int32_t>> records = m_engine.Scripts().ReadRecords();
    shared.item(1, records);
    m_engine.Variables().writePrefixed(shared, 2, "g.");
    if (!WriteFile(SaveKind::Shared, shared, kSharedFile)) m_engine.Variables().setGlobalDirty(false);

    CSerializer systemData(Framing::Tabled, m_capacity.For(SaveKind::System));
    m_engine.Variables().writePrefixed(systemData, 1, "s.");
    WriteFile(SaveKind::System, systemData, kSystemFile);
}

// A slot is written only when withFileName is set and AutosaveMode is 2; otherwise this writes the
// shared files only if globals are dirty.
void CSaveData::WriteClickWaitData(bool withFileName)
{
    Save(withFileName && m_engine.AutosaveMode() == 2 ? kAutosaveFile : "", false, false);
}

// Forces the shared and system files and writes no slot.
void CSaveData::WriteEndData() { Save("", false, true); }

// Nothing once the game has ended. AutosaveMode 0 writes only the forced shared files; any other
// value also writes the autosave slot with its backlog.
void CSaveData::WriteClosingData()
{
    if (m_engine.Runner().Status() == CCaret::STATUS_ENDED) return;
    Save(m_engine.AutosaveMode() != 0 ? kAutosaveFile : "", true, true);
}

// With an expected kind, a file of another kind under these names is refused and logged.
void CSaveData::LoadSharedData()
{
    Load(kSharedFile, false, SaveKind::Shared);
    Load(kSystemFile, false, SaveKind::System);
}

// ---- loading --------------------------------------------------------------------

bool CSaveData::Load(const std::string& file, bool saveSharedFirst, std::optional<SaveKind> expected)
{
    // Forces a write of the shared and system files before reading. Like the other loaders, this
    // returns true on failure and false on success.
    if (saveSharedFirst) Save("", false, true);
    CSaveFile read;
    const SaveFileError error = ReadSaveFile(file, Folder(), read);
    if (error != SaveFileError::None) {
        // A missing file is an ordinary answer; a damaged one is worth a line.
        if (error != SaveFileError::Missing)
            m_engine.Log(2, "セーブデータを読み込めませんでした file:%s (%s)", file.c_str(), SaveFileErrorText(error));
        // A missing file returns true without a log line.
        return true;
    }
    if (expected && read.kind != *expected) {
        m_engine.Log(2, "セーブデータを読み込めませんでした file:%s (%s)", file.c_str(), "a file of another kind");
        return true;
    }
    CSerializer serializer;
    serializer.registerExtension(std::make_shared<CTweenInfoSerializer>());
    // attach returns true when the payload's index is damaged.
    if (serializer.attach(read.payload)) {
        m_engine.Log(2, "セーブデータを読み込めませんでした file:%s (%s)", file.c_str(), "the payload's index is damaged");
        return true;
    }
    switch (read.kind) {
    case SaveKind::Slot: {
        auto state = std::make_unique<CSlotState>();
        state->Capture(m_engine);
        // The position is read into a fresh one: nothing of the running
        // game's position may pass for the saved one.
        state->caret = CCaret();
        // Cleared so that only tag 3 from the file can set it again.
        state->hasCaret = false;
        state->Items(serializer);
        if (!state->hasCaret) {
            m_engine.Log(2, "セーブデータを読み込めませんでした file:%s (%s)", file.c_str(), "no script position");
            return true;
        }
        Restore(*state);
        break;
    }
    case SaveKind::Shared: {
        std::map<std::string, std::set<int32_t>> records;
        // The read records are replaced only when tag 1 is present; the prefixed variables are
        // read in any case.
        if (serializer.item(1, records)) m_engine.Scripts().SetReadRecords(records);
        m_engine.Variables().readPrefixed(serializer, 2);
        break;
    }
    case SaveKind::System:
        m_engine.Variables().readPrefixed(serializer, 1);
        break;
    }
    // Reached only on success: the kind is recorded and the Lua load handler runs after the engine
    // is restored.
    m_lastKind = read.kind;
    m_engine.Lua().CallHandler(LuaHandler::Load, file);
    return false;
}

// Saves the running game to memory with its backlog and loads it straight back, touching no file.
// It does nothing if attach fails or the read finds no position.
void CSaveData::RoundTrip()
{
    auto saved = std::make_unique<CSlotState>();
    saved->Capture(m_engine);
    saved->withBacklog = true;
    CSerializer writer(Framing::Tabled, m_capacity.For(SaveKind::Slot));
    writer.registerExtension(std::make_shared<CTweenInfoSerializer>());
    saved->Items(writer);
    CSerializer reader;
    reader.registerExtension(std::make_shared<CTweenInfoSerializer>());
    if (reader.attach(CMemory::FromBytes(writer.finish()))) return;
    auto state = std::make_unique<CSlotState>();
    state->Capture(m_engine);
    state->caret = CCaret();
    state->hasCaret = false;
    state->Items(reader);
    if (state->hasCaret) Restore(*state);
}

// Order matters: Start and Apply first, then macro files, then repairing the call stack (already
// applied) and the caret. The caret is frozen for the replay and the real one is set only
// afterwards, so the saved status takes effect once the screen is rebuilt.
void CSaveData::Restore(CSlotState& state)
{
    m_engine.Start(true);
    state.Apply(m_engine);
    // The saved game may have added macro files the start did not load.
    m_engine.Scripts().LoadMacroFiles();

    CRunner& runner = m_engine.Runner();
    for (CCaret& frame : runner.CallStack()) RepairPosition(frame);
    CCaret caret = state.caret;
    RepairPosition(caret);
    // A saved position waits for a click, stops, or runs; any other status
    // (a wait whose cause did not survive the save, or a number no save
    // writes) would leave the game stuck, so it runs.
    auto leavable = [](CCaret& position) {
        if (position.m_status != CCaret::STATUS_CLICK_WAIT && position.m_status != CCaret::STATUS_STOPPED)
            position.m_status = CCaret::STATUS_RUNNING;
        // A previous status outside the numeric range from STATUS_RUNNING to STATUS_WAIT is
        // replaced with STATUS_RUNNING.
        if (position.m_previousStatus < CCaret::STATUS_RUNNING || position.m_previousStatus > CCaret::STATUS_WAIT)
            position.m_previousStatus = CCaret::STATUS_RUNNING;
    };
    leavable(caret);
    // Wait flags and the deadline are cleared only on the current position; call-stack frames keep
    // theirs and get only the status fix.
    caret.ClearWaitFlags();
    caret.ClearDeadline();
    for (CCaret& frame : runner.CallStack()) leavable(frame);
    // Replayed tags cannot change the status while the screen is rebuilt.
    runner.Caret() = CCaret(caret.m_file, caret.m_index);
    runner.Caret().m_status = CCaret::STATUS_FROZEN;

    CMessageTables& tables = m_engine.MessageLayers().Tables();
    // Apply does not set these; they are set here, before Replay, which reads them.
    for (const auto& [name, tags] : state.recordedTags) tables.layers[name].recordedTags = tags;
    for (const auto& [path, tags] : state.layerRecords) m_engine.Stage().LayerRecords()[path] = tags;
    CSoundSystem::CSavedState& sound = m_engine.Sound().Saved();
    sound.musicLooping = state.musicLooping;
    sound.musicTag = state.musicTag;
    sound.effectTags = state.effectTags;
    Replay();
    // Set after Replay, because replaying each page switches CurrentName to that page's layer.
    m_engine.MessageLayers().CurrentName() = state.messageLayer;
    m_engine.MessageLayers().Layer(state.messageLayer);
    m_engine.Variables().setString("s.current_message_layer", state.messageLayer);

    runner.Caret() = caret;
    CPlayerModes& modes = m_engine.Modes();
    if (m_engine.Stage().MessageLayersHidden()) m_engine.MessageLayers().ShowAll(true);
    // Auto mode and both skips are switched off after every load, whatever flags Apply restored.
    modes.SetAutoMode(false, false);
    modes.SetCommandSkip(false, false);
    modes.SetControlSkip(false);
    if (caret.m_status == CCaret::STATUS_CLICK_WAIT || caret.m_status == CCaret::STATUS_STOPPED)
        m_engine.MessageLayers().ShowClickWaitGlyph();
}

void CSaveData::RepairPosition(CCaret& caret)
{
    if (caret.m_file.empty()) return;
    std::string resolved;
    std::shared_ptr<const CScript> script = m_engine.Scripts().Find(caret.m_file);
    // Load returns false on success, so only then is the script looked up again.
    if (!script && !m_engine.Scripts().Load(caret.m_file, &resolved)) script = m_engine.Scripts().Find(caret.m_file);
    if (!script) return;
    const std::vector<CScriptBlock>& blocks = script->blocks;
    const int32_t index = caret.m_index;
    const bool inside = index >= 0 && static_cast<size_t>(index) < blocks.size();
    // A position at the very end of a file saved no block; nothing to find.
    if (caret.m_block.name.empty() && caret.m_block.params.empty()) return;
    if (inside && SameBlock(blocks[static_cast<size_t>(index)], caret.m_block, true)) return;
    // The first block equal to the saved one, line and all; failing that, a
    // block with the same name and parameters nearest to the old index (lines
    // inserted above the position move every line number below them).
    std::optional<size_t> found;
    for (size_t i = 0; i < blocks.size() && !found; ++i)
        if (SameBlock(blocks[i], caret.m_block, true)) found = i;
    if (!found) {
        // Strict < keeps the lower index when two matches are equally near.
        int64_t nearest = INT64_MAX;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const int64_t distance = std::llabs(static_cast<int64_t>(i) - index);
            if (distance < nearest && SameBlock(blocks[i], caret.m_block, false)) {
                found = i;
                nearest = distance;
            }
        }
    }
    if (!found) {
        m_engine.Log(1, "ロードデータの自己修復に失敗しました file:%s index:%d", caret.m_file.c_str(), index);
        return;
    }
    m_engine.Log(1, "ロードデータを自己修復しました file:%s index:%d->%lu", caret.m_file.c_str(), index,
                 static_cast<unsigned long>(*found));
    // Only the index changes; the saved block copy is kept.
    caret.m_index = static_cast<int32_t>(*found);
}

// Replays only allowed tags, grouped by what recorded them; each group runs with its own allow
// list.
void CSaveData::Replay()
{
    // Only what the engine records is run again: a file that names any
    // other tag (a load, a file command, a native call) has that tag dropped.
    static const std::set<std::string> kPageTags = {"print", "rt",   "scein", "sceout", "prohibit", "indent",
                                                    "ruby",  "/ruby", "fontinit", "font", "/font", "link",
                                                    "/link", "voice", "/voice"};
    static const std::set<std::string> kLayerTags = {
        "lyc",          "lyprop",        "lyedit",        "lytween",      "lyevent",       "anime",
        "video",        "setonclick",    "delonclick",    "setonrollover", "delonrollover", "setonrollout",
        "delonrollout", "setondragin",   "delondragin",   "setondrag",     "delondrag",     "setondragout",
        "delondragout"};
    static const std::set<std::string> kMusicTags = {"splay", "sfadein", "sxfade"};
    static const std::set<std::string> kEffectTags = {"seplay", "sefadein"};
    auto run = [this](const CScriptBlock& block, const std::set<std::string>& allowed) {
        if (!allowed.count(block.name)) {
            m_engine.Log(2, "セーブデータの記録にないタグは実行しません: [%s]", block.name.c_str());
            return;
        }
        if (TagHandler handler = m_engine.Tags().Find(block.name)) handler(m_engine, block, true);
    };

    // Each message layer's page: its tags again, its font stack as the page
    // began, then straight into the state of its last scein or sceout.
    CMessageLayers& messages = m_engine.MessageLayers();
    std::vector<std::pair<std::string, std::vector<CScriptBlock>>> pages;
    for (const auto& [name, layer] : messages.Tables().layers)
        if (!layer.recordedTags.empty()) pages.emplace_back(name, layer.recordedTags);
    for (const auto& [name, tags] : pages) {
        // Made current without chgmsg's side effects: a layer that had no
        // font stack of its own (the first one) still has none.
        messages.CurrentName() = name;
        CTextLayer& layer = messages.Current();
        CMessageTables::CLayer& tables = messages.Tables().layers[name];
        // A layer saved with an empty font stack goes back to no stack and the shared defaults.
        if (tables.backlogFontStack.empty()) {
            tables.fontStack.reset();
            layer.setProperty(messages.Tables().defaults);
        } else {
            tables.fontStack = tables.backlogFontStack;
            layer.setProperty(tables.fontStack->back());
        }
        const CScriptBlock* scene = nullptr;
        // Scene tags are not run; only the last one is remembered, to choose the show or hide
        // tween list afterwards.
        for (const CScriptBlock& tag : tags) {
            if (tag.name == "scein" || tag.name == "sceout") {
                scene = &tag;
                continue;
            }
            run(tag, kPageTags);
        }
        tables.recordedTags = tags;
        if (scene) {
            const auto list = scene->name == "scein" ? CMessageTables::kShow : CMessageTables::kHide;
            layer.showTweens(tables.tweens[list], false);
        }
        layer.showTweens({}, true);
        layer.finishTweens();
    }

    // The layers: first what makes them, then what changed them.
    const auto records = m_engine.Stage().LayerRecords();
    // Every making tag of every path runs before any changing tag, so a change never meets a layer
    // whose making tag sorts later in the path map.
    auto makes = [](const CScriptBlock& tag) {
        return tag.name == "lyc" || tag.name == "anime" || tag.name == "video";
    };
    for (const auto& [path, tags] : records)
        for (const CScriptBlock& tag : tags)
            if (makes(tag)) run(tag, kLayerTags);
    for (const auto& [path, tags] : records)
        for (const CScriptBlock& tag : tags)
            if (!makes(tag)) run(tag, kLayerTags);
    // The records are put back as saved, whatever the replayed tags recorded.
    m_engine.Stage().LayerRecords() = records;

    // The sound that was looping.
    const CSoundSystem::CSavedState sound = m_engine.Sound().Saved();
    // Music is replayed only when it was looping and has a tag; effects only for channels with a
    // tag. The saved sound state is then put back as it was before the replay.
    if (sound.musicLooping && !sound.musicTag.name.empty()) run(sound.musicTag, kMusicTags);
    for (const auto& [channel, tag] : sound.effectTags)
        if (!tag.name.empty()) run(tag, kEffectTags);
    m_engine.Sound().Saved() = sound;
}

}  // namespace quorvel
