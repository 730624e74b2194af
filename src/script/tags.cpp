// Tags of flow control, waiting, player modes, debugging and native calls.
#include "script/tags.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "config/ini.h"
#include "app/main_window.h"
#include "app/quorvel.h"
#include "sound/sound_system.h"
#include "platform/platform.h"
#include "script/quorvel_parser.h"
#include "script/script_block.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

namespace {

int32_t Int(const CScriptBlock& block, const char* key) { return CIni::Atoi(block.Get(key)); }
// Off only for the exact text "0"; missing counts as on.
bool Flag(const CScriptBlock& block, const char* key) { return block.Get(key) != "0"; }

const char* const kPlaceNotFound = "指定された場所は見つかりません。";
const char* const kBadParameters = "パラメータが不正です。";

// Splits text at commas; a backslash makes the character after it literal.
// Multi-byte characters are taken whole, so a Shift_JIS trail byte equal to
// a backslash or a comma is neither.
std::vector<std::string> SplitEscaped(const std::string& text, ScriptCharset charset)
{
    // Starts with one empty piece, so empty text gives one piece and a trailing comma adds an
    // empty last piece. For example, "a\,b,c" gives "a,b" and "c".
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < text.size();) {
        const size_t length = CharLength(text, i, charset);
        if (length > 1) {
            pieces.back().append(text, i, length);
            i += length;
        } else if (text[i] == '\\') {
            // A backslash at the very end is dropped; otherwise the whole character after it is
            // copied literally, even a comma.
            ++i;
            if (i < text.size()) {
                const size_t next = CharLength(text, i, charset);
                pieces.back().append(text, i, next);
                i += next;
            }
        } else if (text[i] == ',') {
            pieces.emplace_back();
            ++i;
        } else {
            pieces.back() += text[i++];
        }
    }
    return pieces;
}

}  // namespace

// ---- flow control ----------------------------------------------------------------

void TagVgoto(CQuorvel& engine, const CScriptBlock& block, bool)
{
    // Moves the caret to the index stored in the block, with no condition.
    engine.Runner().Caret().m_index = Int(block, kIndexParam);
}

void TagCondition(CQuorvel& engine, const CScriptBlock& block, bool)
{
    // Only an estimate of 0 moves the caret to the stored index; any other value leaves the caret
    // unchanged.
    if (Int(block, "estimate") == 0) engine.Runner().Caret().m_index = Int(block, kIndexParam);
}

void TagJump(CQuorvel& engine, const CScriptBlock& block, bool)
{
    // Jump reports a file or label it cannot find as true.
    if (engine.Runner().Jump(block.Get("file"), block.Get("label"))) engine.TagError(1, block, kPlaceNotFound);
}

void TagCall(CQuorvel& engine, const CScriptBlock& block, bool)
{
    // When CallTooDeep holds, nothing is called.
    if (engine.Runner().CallTooDeep(block)) return;
    if (engine.Runner().Call(block.Get("file"), block.Get("label"))) engine.TagError(1, block, kPlaceNotFound);
}

void TagReturn(CQuorvel& engine, const CScriptBlock& block, bool)
{
    // Return answers false when it found a caller; true means there was no caller left.
    if (!engine.Runner().Return()) return;
    // Nowhere to return to: the game ends. From a handler that jumped here
    // (it lacks call=1) that is surely not what the author meant.
    if (engine.Runner().InJumpedHandler())
        engine.TagError(1, block, "戻り先がないため、ゲームを終了します。ハンドラには call=1 が必要です。");
    // The game ends whether or not the warning above was given.
    engine.Runner().SetStatus(CCaret::STATUS_ENDED);
}

void TagExit(CQuorvel& engine, const CScriptBlock&, bool) { engine.Runner().SetStatus(CCaret::STATUS_ENDED); }

void TagTag(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    const std::string& data = block.Get("data");
    const std::vector<std::string> pieces = SplitEscaped(data, engine.Variables().charset());
    // The data must be a name followed by key,value pairs, which means an odd number of pieces.
    // Empty data still splits into one piece, so it is rejected separately. For example,
    // "font,size,20" runs font with size=20.
    if (data.empty() || pieces.size() % 2 == 0) {
        engine.TagError(1, block, kBadParameters);
        return;
    }
    CScriptBlock tag(pieces[0]);
    // A key given twice keeps its last value.
    for (size_t i = 1; i + 1 < pieces.size(); i += 2) tag.params[pieces[i]] = pieces[i + 1];
    engine.Runner().ExecuteBlock(tag, replaying, 0);
}

void TagMacroAdd(CQuorvel& engine, const CScriptBlock& block, bool)
{
    std::vector<std::string>& files = engine.Scripts().MacroFiles();
    const std::string& file = block.Get("file");
    // A file already in the list is not added again, so each file appears once, in the order first
    // added.
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
}

void TagMacroDel(CQuorvel& engine, const CScriptBlock& block, bool)
{
    std::vector<std::string>& files = engine.Scripts().MacroFiles();
    // Removes every entry equal to the file, not only the first.
    files.erase(std::remove(files.begin(), files.end(), block.Get("file")), files.end());
}

void TagCallNative(CQuorvel& engine, const CScriptBlock& block, bool)
{
    // The calling form every plug-in follows: one text in, one text out, and
    // an optional "Delete" that takes the text back. A result the library
    // cannot take back is not kept, so a plug-in without "Delete" answers the
    // empty string.
    using Method = const char* (*)(const char*);
    using Delete = void (*)(const char*);
    std::string result;
    if (platform::LibraryHandle library = engine.NativeLibrary(block.Get("module"))) {
        const std::string& name = block.Get("method");
        // An empty method name is not looked up.
        auto method = name.empty() ? nullptr : reinterpret_cast<Method>(platform::LibrarySymbol(library, name.c_str()));
        if (method) {
            const char* answer = method(block.Get("param").c_str());
            if (answer) {
                std::string copy = answer;
                // The answer is copied before Delete takes it back. Without Delete the copy is
                // thrown away and result stays empty.
                if (auto release = reinterpret_cast<Delete>(platform::LibrarySymbol(library, "Delete"))) {
                    release(answer);
                    result = std::move(copy);
                }
            }
        }
    }
    const std::string& variable = block.Get("result");
    // The variable is written even when the module, the method or the answer is missing, and it
    // then gets the empty string.
    if (!variable.empty()) engine.Variables().setString(variable, result);
}

// ---- waiting and modes -------------------------------------------------------------

void TagClickWait(CQuorvel& engine, const CScriptBlock&, bool)
{
    engine.MessageLayers().StartInTweens();
    engine.MessageLayers().ShowClickWaitGlyph();
    engine.Runner().SetStatus(CCaret::STATUS_CLICK_WAIT);
}

void TagStop(CQuorvel& engine, const CScriptBlock&, bool)
{
    engine.MessageLayers().StartInTweens();
    engine.MessageLayers().ShowClickWaitGlyph();
    engine.Runner().SetStatus(CCaret::STATUS_STOPPED);
    // Auto mode is switched off only when its stopByStop setting is on.
    if (engine.Modes().AutoModeSettings().stopByStop) engine.Modes().SetAutoMode(false, false);
}

void TagWait(CQuorvel& engine, const CScriptBlock& block, bool)
{
    const int32_t input = Int(block, "input");
    // With input=2, the tag does nothing while skipping is active: status and caret stay as they
    // are.
    if (input == 2 && engine.IsSkipActive()) return;
    // The text shows while the script waits.
    engine.MessageLayers().StartInTweens();
    CCaret& caret = engine.Runner().Caret();
    if (block.Has("se")) {
        const std::string& channel = block.Get("se");
        // A missing channel cancels the wait and leaves the status unchanged.
        if (!engine.Sound().EffectChannelExists(channel)) return;
        if (!block.Has("time")) {
            caret.m_waitSound = true;
            caret.m_soundName = channel;
        } else {
            uint32_t started = 0;
            // The deadline counts from when the effect started, not from now: a start of 5000 with
            // time=300 gives 5300. When no start time is available, there is no wait.
            if (engine.Sound().EffectChannelStartTime(channel, started)) return;
            caret.SetDeadline(started + static_cast<uint32_t>(Int(block, "time")));
            caret.m_waitTime = true;
        }
    } else if (block.Has("video")) {
        caret.m_waitVideo = true;
        caret.m_videoLayer = block.Get("video");
    } else {
        // Any value other than 1 or 2 makes a timed wait that also shows the click-wait glyph.
        switch (Int(block, "scenario")) {
        case 1:
            caret.m_waitText = true;
            break;
        case 2:
            caret.m_waitTextEffect = true;
            break;
        default:
            caret.SetDeadline(platform::now() + static_cast<uint32_t>(Int(block, "time")));
            caret.m_waitTime = true;
            engine.MessageLayers().ShowClickWaitGlyph();
            break;
        }
    }
    // input=1 gives STATUS_CLICK_WAIT and any other value gives STATUS_WAIT, whatever kind of wait
    // was set up above.
    engine.Runner().SetStatus(input == 1 ? CCaret::STATUS_CLICK_WAIT : CCaret::STATUS_WAIT);
}

void TagAutoMode(CQuorvel& engine, const CScriptBlock& block, bool)
{
    CPlayerModes::CAutoModeSettings& settings = engine.Modes().AutoModeSettings();
    // The whole block is kept as the indicator of the current message layer; without a layer
    // parameter, that layer's indicator is removed.
    if (block.Has("layer"))
        settings.indicators[engine.MessageLayers().CurrentName()] = block;
    else
        settings.indicators.erase(engine.MessageLayers().CurrentName());
    if (block.Has("stopbyclick")) settings.stopByClick = Flag(block, "stopbyclick");
    if (block.Has("stopbystop")) settings.stopByStop = Flag(block, "stopbystop");
    if (block.Has("syncse")) {
        settings.syncSe.clear();
        const std::string& list = block.Get("syncse");
        size_t start = 0;
        // Empty items are skipped, so "a,,b," gives "a" and "b", and an empty list leaves syncSe
        // empty. The <= bound lets the text after the last comma be read.
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            if (comma > start) settings.syncSe.push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
    }
    // allow defaults to on. Turning it off first stops any running auto mode, then forbids it.
    if (Flag(block, "allow")) {
        engine.Modes().SetAutoModeAllowed(true);
    } else {
        engine.Modes().SetAutoMode(false, false);
        engine.Modes().SetAutoModeAllowed(false);
    }
}

void TagSkip(CQuorvel& engine, const CScriptBlock& block, bool)
{
    // A missing allow counts as on, and the unread setting changes only when it is given.
    engine.Modes().SetSkipAllowed(Flag(block, "allow"));
    if (block.Has("unread")) engine.Modes().SetUnreadSkip(Flag(block, "unread"));
}

void TagAlreadyRead(CQuorvel& engine, const CScriptBlock& block, bool)
{
    engine.Scripts().SetReadTracking(Flag(block, "mode"));
}

void TagRclick(CQuorvel& engine, const CScriptBlock& block, bool)
{
    engine.Runner().RightClick().allowed = Flag(block, "allow");
    // The file is replaced only when given, so a tag with allow alone keeps the previous routine.
    if (block.Has("file")) engine.Runner().RightClick().file = block.Get("file");
}

void TagExec(CQuorvel& engine, const CScriptBlock& block, bool)
{
    // A command matching none of the names below is ignored.
    const std::string& command = block.Get("command");
    // The right-click routine, hiding and the backlog open at the next click
    // wait or stop: a wait that ends at once brings the runner there.
    auto request = [&engine](bool& flag) {
        flag = true;
        engine.Runner().SetStatus(CCaret::STATUS_WAIT);
        engine.Runner().Caret().SetDeadline(platform::now());
    };
    if (command == "rclick") {
        request(engine.Runner().Requests().rightClick);
    } else if (command == "hide") {
        request(engine.Runner().Requests().hide);
    } else if (command == "backlog") {
        request(engine.Runner().Requests().backlog);
    } else if (command == "automode") {
        // Without mode, automode turns auto mode on, while skip toggles command skip.
        engine.Modes().SetAutoMode(block.Has("mode") ? Flag(block, "mode") : true, true);
    } else if (command == "skip") {
        engine.Modes().SetCommandSkip(block.Has("mode") ? Flag(block, "mode") : !engine.Modes().CommandSkip(), true);
    } else if (command == "fullscreen") {
        if (CMainWindow* window = engine.MainWindow()) window->ToggleFullscreen();
    } else if (command == "minimize") {
        if (CMainWindow* window = engine.MainWindow()) {
            // Toggles the window: a minimized one is restored and any other is minimized. Without
            // a main window nothing happens.
            const bool minimized = platform::IsWindowMinimized(window->GetHandle());
            platform::ShowWindow(window->GetHandle(),
                                 minimized ? platform::ShowCommand::Restore : platform::ShowCommand::Minimize);
        }
    }
}

// ---- debugging -------------------------------------------------------------------

void TagDebug(CQuorvel& engine, const CScriptBlock& block, bool)
{
    // Only the parameters that are given are applied, so a tag without them changes nothing.
    if (block.Has("mode")) engine.SetDebugMode(Int(block, "mode"));
    if (block.Has("level")) engine.SetDebugLevel(Int(block, "level"));
    // The debugger link of mode 2 and the debug server come with networking.
}

void TagDebugPrint(CQuorvel& engine, const CScriptBlock& block, bool)
{
    // Logs as "file(line): data", using the caret's current file and the block's own line.
    engine.Log(Int(block, "level"), "%s(%d): %s", engine.Runner().Caret().m_file.c_str(), block.line,
               block.Get("data").c_str());
}

void TagDebugReload(CQuorvel& engine, const CScriptBlock&, bool) { engine.DebugReload(); }

void TagNothing(CQuorvel&, const CScriptBlock&, bool) {}

}  // namespace quorvel
