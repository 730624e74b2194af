// CQuorvel: the engine object. It owns the variables, the script table, the
// runner state, the tag table, the player modes and the random generator, and
// runs one frame of game logic per Update.
//
// Later subsystems (input, stage, text, sound, save data, Lua, network) take
// their places in the construction order of quorvel.cpp; until they exist the
// runner asks them through the hook functions near the end of this class,
// which answer as if nothing were showing, playing or loading.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/caret.h"
#include "app/player_modes.h"
#include "app/subsystems.h"
#include "app/tag_table.h"
#include "input/engine_input.h"
#include "input/quorvel_key_config.h"
#include "layer/tween_queue.h"
#include "platform/platform.h"
#include "script/script_loader.h"
#include "script/script_block.h"
#include "text/message_tables.h"

namespace quorvel {

class CDialog;
class CDynamicVariables;
class CFontCache;
class CStage;
class CMainWindow;
class CQuorvel;
class CQuorvelInput;
class CQuorvelVariables;
class CTextLayer;

class CQuorvel {
public:
    using CCaret = quorvel::CCaret;

    // One loaded script: its blocks and its labels (label -> index of the
    // block after the label).
    struct CScript {
        std::vector<CScriptBlock> blocks;
        std::unordered_map<std::string, int32_t> labels;
        // Each block's handler, found once when the script loads (nullptr
        // for a macro call); the tag table does not change after construction.
        std::vector<TagHandler> handlers;
    };

    // The player's input (src/input/): the questions the runner asks, the
    // device input and the key configuration with the default roles, and
    // roles and keys set by hand.
    using IInput = quorvel::IInput;
    using CQuorvelInput = quorvel::CQuorvelInput;
    using CQuorvelKeyConfig = quorvel::CQuorvelKeyConfig;
    using CSimulatedInput = quorvel::CSimulatedInput;

    // The stored engine event blocks, in the order they are saved. The
    // global sound-end handler of setonsoundfinish comes last; the sound
    // managers run it when the music ends and do not save it.
    enum class EventBlock {
        AutoModeIn, AutoModeOut, CommandSkipIn, CommandSkipOut, ControlSkipIn, ControlSkipOut,
        HideIn, HideOut, BacklogIn, BacklogOut, WindowButton, DirectionChange, SoundFinish, Count
    };
    using LuaHandler = quorvel::LuaHandler;

    using CAutoModeSettings = CPlayerModes::CAutoModeSettings;

    // The right-click routine: a script the player opens with role 1.
    struct CRightClick {
        bool allowed = false;
        std::string file = "rclick.iet";
        bool inside = false;
        int32_t calls = 0;  // calls made inside the routine, not yet returned
    };

    // What exec asked to open; carried out at the next click wait or stop.
    struct CRequests {
        bool rightClick = false;
        bool hide = false;
        bool backlog = false;
    };

    // The open tweenset block: the queue its lytween tags fill (none while no
    // block is open), the layers they name, and whether one of them waits.
    struct CTweenSet {
        std::unique_ptr<CTweenQueue> queue;
        std::set<std::string> layers;
        bool sync = false;
    };

    // Builds the engine in its construction order and registers the tags.
    // configuration: the store the entry filled (nullptr: an empty one).
    // window: the game window the stage draws into; 0 draws into a frame of
    // the game size that is never shown (tests, tools).
    explicit CQuorvel(std::shared_ptr<CDynamicVariables> configuration = nullptr, platform::WindowHandle window = 0);
    ~CQuorvel();
    CQuorvel(const CQuorvel&) = delete;
    CQuorvel& operator=(const CQuorvel&) = delete;

    // Prepares a start (reset false: the first start of the process, which
    // also sets the start-up system variables) or a restart, then loads the
    // macro files and the boot script (ini.Boot). Running begins at the next
    // Update. True when the boot script could not be loaded.
    bool Start(bool reset);

    // One frame of game logic at frameTime (ms on the platform clock): input,
    // the mode keys, then the runner until it waits or ends.
    void Update(uint32_t frameTime);
    uint32_t FrameTime() const { return m_frameTime; }

    // ---- scripts ------------------------------------------------------------

    // Loads a script file into the script table unless it is there already
    // (under name, or name + ".iet"); parser errors are logged at level 1.
    // resolved, when given, receives the name it is kept under. True when
    // neither name could be opened.
    bool LoadScript(const std::string& name, std::string* resolved = nullptr);
    // The loaded script under name or name + ".iet"; nullptr when not loaded.
    std::shared_ptr<const CScript> FindScript(const std::string& name) const;
    // Forgets every loaded script and the line-tag table; they load again
    // when next used.
    void DiscardScripts();
    // Discards every loaded script and loads the macro files and the current
    // file again (the debug reload).
    void ReloadScripts();
    // The reload of the debug key and of debugreload: ReloadScripts, then a
    // message box that says what happened.
    void DebugReload();

    // ---- the runner ---------------------------------------------------------

    // Runs one block: "$" substitution of its parameters, the debug log, then
    // its tag handler or, for a name not in the tag table, a macro call.
    void ExecuteBlock(const CScriptBlock& block, bool replaying, int32_t line);
    // Continues at label of file (empty file: the current one; empty label:
    // its first block) from a fresh position. True when the file or the label
    // does not exist; nothing changes then.
    bool Jump(const std::string& file, const std::string& label);
    // Pushes the position and a fresh local variable scope, then jumps. True on
    // failure, with nothing pushed.
    bool Call(const std::string& file, const std::string& label);
    // Pops the call stack into the position and drops the local scope. True
    // when the stack is empty.
    bool Return();
    // Runs a stored event handler tag (file/label/call/handler). Answers
    // whether it moved the script position.
    bool RunEventBlock(const CScriptBlock& tag);
    // A layer's handler fired: run at once while running or in a click, stop
    // or timed wait, otherwise queued until the wait ends. group 0 is a click
    // and 1 a rollover; a handler that does not penetrate takes its group's
    // one event per frame.
    void PostLayerEvent(const CScriptBlock& tag, int group, bool penetrate);

    // Changes the status with its side effects; ignored while frozen (13).
    void SetStatus(int32_t status);
    // Back to the previous status; runs the layer events that waited for it.
    void RestoreStatus();

    CCaret& Caret() { return m_caret; }
    const CCaret& Caret() const { return m_caret; }
    std::vector<CCaret>& CallStack() { return m_callStack; }
    int32_t Status() const { return m_caret.m_status; }
    // Refreshes the saved block copy of the position and of every call-stack
    // frame from the block now at its index (before a save).
    void RefreshSavedBlocks();

    CScriptBlock& GetEventBlock(EventBlock which) { return m_eventBlocks[static_cast<size_t>(which)]; }
    void RunEvent(EventBlock which);

    // Key-press handlers of setonpush: key code -> stored tag.
    std::map<int32_t, CScriptBlock>& PushHandlers(bool keyRepeat) { return keyRepeat ? m_pushRepeatHandlers : m_pushHandlers; }

    // ---- macros and already-read tracking ----------------------------------

    std::vector<std::string>& MacroFiles() { return m_macroFiles; }
    void SetReadTracking(bool on) { m_readTracking = on; }
    bool ReadTracking() const { return m_readTracking; }
    bool IsRead(const std::string& file, int32_t index) const;
    // The read table as saved in saveg.dat: file -> block indices.
    std::map<std::string, std::set<int32_t>> ReadRecords() const;
    void SetReadRecords(const std::map<std::string, std::set<int32_t>>& records);

    // ---- player modes -------------------------------------------------------

    // Auto mode, command skip, control skip and avoid, and what allows them.
    CPlayerModes& Modes() { return m_modes; }
    // Skip allowed and command or control skip on, or a debug skip running.
    bool IsSkipActive() const;
    bool DebugSkipActive() const { return m_debugSkipActive; }

    CRightClick& RightClick() { return m_rightClick; }
    CRequests& Requests() { return m_requests; }
    int32_t& AutosaveMode() { return m_autosaveMode; }

    // ---- messages -----------------------------------------------------------

    // Writes one log line when the debug mode is on and the debug level is at
    // least level: two blanks per call depth, the message (at most 10240
    // bytes), "\n". format is engine text (UTF-8 in our sources); it is put
    // into the script character set before the arguments, which must already
    // be script text, are formatted in.
    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void LogV(int level, const char* format, va_list arguments);
    // A script error: "file(line): [tag key="value" ...] message" through Log.
    // message is engine text (UTF-8 in our sources), put into the script
    // character set.
    void TagError(int level, const CScriptBlock& block, const std::string& message);
    // The same with a message that is already script text (a Lua error text).
    void TagErrorScriptText(int level, const CScriptBlock& block, const std::string& message);
    // Engine text in the script character set: UTF-8 games take it as it is,
    // Shift_JIS games get it converted ("?" for what does not convert).
    std::string ScriptText(std::string_view engineText) const;
    // Receives every line Log writes, in the script character set, after it
    // is written (tests keep them).
    void SetLogSink(std::function<void(const std::string& line)> sink) { m_logSink = std::move(sink); }

    int32_t DebugMode() const { return m_debugMode; }
    int32_t DebugLevel() const { return m_debugLevel; }
    void SetDebugMode(int32_t mode) { m_debugMode = mode; }
    void SetDebugLevel(int32_t level) { m_debugLevel = level; }

    // ---- tags ---------------------------------------------------------------

    // The tags by name, in registration order (a name not there is a macro).
    CTagTable& Tags() { return m_tags; }
    const CTagTable& Tags() const { return m_tags; }

    // ---- owned objects ------------------------------------------------------

    CQuorvelVariables& Variables() { return *m_variables; }
    // The configuration: system.ini keys, the command line, the paths.
    CDynamicVariables& Configuration() { return *m_configuration; }
    // 0 Shift_JIS, 2 UTF-8 (from ini.Charset at the start).
    int32_t ScriptCharset() const { return m_scriptCharset; }

    // The roles and their keys.
    CQuorvelKeyConfig& KeyConfig() { return m_keyConfig; }
    // Installs a fresh configuration with the default roles (before saved key
    // sets are read into it).
    void ResetKeyConfig();
    // The device input, or nullptr when another input is installed.
    CQuorvelInput* DeviceInput();

    // The picture: renderer, image cache and layer tree.
    CStage& Stage() { return *m_stage; }
    // The window's client size changed: the stage fits the game into it again
    // and pointer positions are mapped back through the new fit.
    void OnWindowResized();

    IInput& Input() { return *m_input; }
    // Replaces the input (the input subsystem, or a test's own).
    // The key configuration asks the device input, when it is the one.
    void SetInput(std::unique_ptr<IInput> input);
    // The simulated input, or nullptr when another input is installed.
    CSimulatedInput* SimulatedInput() { return dynamic_cast<CSimulatedInput*>(m_input.get()); }

    // The engine's MT19937 generator, seeded with the calendar time in seconds
    // at construction.
    std::mt19937& RandomGenerator() { return m_random; }
    // The next 32-bit output.
    uint32_t Random32() { return static_cast<uint32_t>(m_random()); }
    // A value uniform over 0..65535: the high half of the next output.
    int32_t Random16() { return static_cast<int32_t>(m_random() >> 16); }
    void SeedRandom(uint32_t seed) { m_random.seed(seed); }

    // A native library loaded by callnative, kept until the engine ends.
    // nullptr when it cannot be loaded.
    platform::LibraryHandle NativeLibrary(const std::string& module);

    // An action to run at the next frame update, outside the running handler.
    void Defer(std::function<void()> action) { m_deferred.push_back(std::move(action)); }

    // Names of Lua functions called at fixed points (empty: none).
    std::string& LuaHandlerName(LuaHandler which) { return m_luaHandlers[static_cast<size_t>(which)]; }

    std::string& CurrentMessageLayer() { return m_currentMessageLayer; }

    // ---- message layers (messages.cpp) -----------------------------------------

    CMessageTables& Messages() { return m_messages; }
    // The names chgmsg pushed, innermost last.
    std::vector<std::string>& MessageLayerStack() { return m_messageLayerStack; }
    // The message layer of that name; nullptr when the stage has none.
    std::shared_ptr<CTextLayer> FindMessageLayer(const std::string& name);
    // The message layer of that name, made (outside the tree, with its own
    // glyph renderer and the default font set) when missing.
    std::shared_ptr<CTextLayer> MessageLayer(const std::string& name);
    // The current message layer, made when missing.
    CTextLayer& CurrentText();
    // Makes name the current message layer: made when missing, put into or
    // out of the layer tree (layered; nullopt leaves that as it is), given
    // its font stack the first time; "s.current_message_layer" follows and
    // the click-wait glyph moves to it.
    void SelectMessageLayer(const std::string& name, std::optional<bool> layered);
    // Appends a tag to the current message layer's record of its page.
    void RecordMessageTag(const CScriptBlock& block);
    // At a wait: the current layer's new characters get their in tweens, or
    // show at once while skipping.
    void StartMessageInTweens();
    // Clears the current message layer's page: its record starts again with
    // the prohibit and indent in force, and the text goes (out tweens unless
    // skipping).
    void NewMessagePage();
    // The block the runner takes next: the first inserted block, else the
    // block at the position; nullptr at the end of the file.
    const CScriptBlock* PeekNextBlock() const;

    CTweenSet& TweenSet() { return m_tweenSet; }

    // ---- points where later subsystems plug in ------------------------------
    // Each answers as the engine behaves while that subsystem has nothing to
    // show, play or wait for.

    // The subsystems that plug into the engine (app/subsystems.h); each
    // answers as if nothing were showing, playing or loading until its
    // subsystem exists.
    ILuaHooks& Lua() { return *m_lua; }
    ISoundHooks& Sound() { return *m_sound; }
    IVideoHooks& Video() { return *m_video; }
    ISaveHooks& SaveData() { return *m_saveData; }
    ITouchHooks& Touch() { return *m_touch; }
    // Message layers: the click-wait glyph, text still being shown.
    void ShowClickWaitGlyph();
    void RemoveClickWaitGlyph();
    bool MessageShowingText() const;
    void CompleteMessageText();
    bool MessageTextEffectsRunning() const;
    void ShowMessageLayers(bool show);
    // Start and reset: the message tables and layers as a new game finds them.
    void ResetMessages();
    // Transitions of status 2.
    void FinishTransition();
    // The auto-mode indicator layer of the current message layer.
    void ShowAutoModeIndicator(bool show);
    // A message box owned by the main window (standard error when headless).
    void ShowDebugMessage(const std::string& caption, const std::string& text);

    // ---- the host window ----------------------------------------------------

    // The main window that made the engine; nullptr when the engine runs
    // without one (tests).
    CMainWindow* MainWindow() const { return m_mainWindow; }
    void SetMainWindow(CMainWindow* window) { m_mainWindow = window; }
    // The modal dialog of the dialog tag.
    CDialog& Dialog() { return *m_dialog; }
    CFontCache& Fonts() { return *m_fonts; }
    // The window was closed while the game had not ended: the closing save
    // data is written (autosave.dat when autosaving, no slot file otherwise).
    void Quit();
private:
    // A role the player triggered in this frame that the runner has not acted
    // on yet. Edges last a whole frame, so without this one click would end
    // every click wait the runner reaches in that frame.
    bool RoleTriggered(int role);
    // ExecuteBlock with the block's handler already known (nullptr: look it up).
    void ExecuteBlockWith(const CScriptBlock& block, bool replaying, int32_t line, TagHandler handler);
    // The runner's part of a frame: blocks back to back until a wait or the end.
    void RunScript();
    // The wait checks of statuses 1, 3 and 4. True when the runner should look
    // at its status again in this frame, false when the frame ends here.
    bool CheckWait();
    // The player keys of a click or stop wait. True when the position moved.
    bool CheckPlayerKeys();
    // Takes the next block of the file with already-read tracking.
    void TrackRead(const std::string& file, int32_t index);
    bool CallMacro(const CScriptBlock& block);
    void EndGame();
    // The steps of Start, in order.
    void SelectScriptCharset();
    void ResetPlayerModes();
    void ResetPosition(const std::string& boot);
    void ResetSettings();
    void ResetPicture();
    void FirstStartDefaults();
    bool LoadBootScripts(const std::string& boot);
    void SetStartupVariables();
    void WriteLine(int level, std::string text);
    std::string TagText(const CScriptBlock& block) const;

    // ---- members, in construction order ----

    // The fonts and glyph images of this engine's text: made first and gone
    // last, after every layer and the dialog that draw with them.
    std::unique_ptr<CFontCache> m_fonts;
    std::shared_ptr<CDynamicVariables> m_configuration;
    std::unique_ptr<IInput> m_input;                                   // 1
    std::unique_ptr<CStage> m_stage;                                   // 3
    CTagTable m_tags;                                                  // 4
    CQuorvelKeyConfig m_keyConfig;                                     // 5
    std::unique_ptr<CQuorvelVariables> m_variables;                    // 6
    std::mt19937 m_random;                                             // 10

    // 11: script state
    std::unordered_map<std::string, std::shared_ptr<const CScript>> m_scripts;
    CScriptLoader m_loader;
    // The script the position is in, kept while its name stays the same.
    std::shared_ptr<const CScript> m_runningScript;
    std::string m_runningFile;
    int32_t m_scriptCharset = 0;
    std::vector<std::string> m_macroFiles;
    bool m_readTracking = true;
    std::unordered_map<std::string, std::unordered_set<int32_t>> m_readTable;
    CCaret m_caret;
    std::vector<CCaret> m_callStack;
    CRightClick m_rightClick;
    CRequests m_requests;
    int32_t m_autosaveMode = 0;
    int32_t m_debugMode = 0;
    int32_t m_debugLevel = 0;
    bool m_debugSkipActive = false;
    std::string m_debugLogBuffer;
    std::function<void(const std::string&)> m_logSink;

    // 13: player modes and their settings
    CPlayerModes m_modes{*this};
    std::string m_currentMessageLayer;
    CTweenSet m_tweenSet;
    std::vector<std::string> m_messageLayerStack;
    CMessageTables m_messages;

    // 15
    std::string m_backlogLayerName = "backlog";

    // 12
    std::unique_ptr<CDialog> m_dialog;
    CMainWindow* m_mainWindow = nullptr;

    // 17 (the cursor's auto-hide lives in the device input)
    int32_t m_screenDirection = 0;
    int32_t m_previousScreenDirection = 0;
    std::map<int32_t, CScriptBlock> m_pushHandlers;
    std::map<int32_t, CScriptBlock> m_pushRepeatHandlers;

    // 18
    std::array<CScriptBlock, static_cast<size_t>(EventBlock::Count)> m_eventBlocks;
    // 21
    std::array<std::string, static_cast<size_t>(LuaHandler::Count)> m_luaHandlers;
    // 24, 25
    std::deque<std::function<void()>> m_deferred;
    uint32_t m_frameTime = 0;

    // Layer events that waited for the end of a wait, oldest first.
    std::vector<CScriptBlock> m_pendingLayerEvents;
    bool m_clickConsumed = false;
    bool m_rolloverConsumed = false;
    // Whether "s.status.alreadyread" reads 1, to write it only on a change.
    bool m_alreadyRead = false;
    // The read table entry of the file last tracked.
    std::string m_readFile;
    std::unordered_set<int32_t>* m_readIndices = nullptr;
    // Copies of blocks whose parameters are being substituted, one per
    // nesting level of ExecuteBlock, kept so that their nodes are reused (a
    // deque, so that growing it leaves the outer levels where they are).
    std::deque<CScriptBlock> m_substituted;
    size_t m_executeDepth = 0;
    // Roles the runner acted on in this frame.
    std::set<int> m_usedRoles;
    // Key-press handlers run in this frame (false: without repeat, true:
    // with). A key reads pushed for the whole frame, so a handler whose jump
    // comes back to a wait in the same frame would otherwise run for ever.
    std::set<std::pair<bool, int32_t>> m_usedPushHandlers;

    std::map<std::string, platform::LibraryHandle> m_nativeLibraries;

    // The subsystems that are not there yet.
    CNullSubsystems m_noSubsystems;
    ILuaHooks* m_lua = &m_noSubsystems;
    ISoundHooks* m_sound = &m_noSubsystems;
    IVideoHooks* m_video = &m_noSubsystems;
    ISaveHooks* m_saveData = &m_noSubsystems;
    ITouchHooks* m_touch = &m_noSubsystems;
};

}  // namespace quorvel
