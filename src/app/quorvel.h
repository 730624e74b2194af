// CQuorvel: the engine object. It is a composition of named parts, made in
// this order: the fonts, the configuration, the input, the stage (renderer,
// images, layer tree), the tag table, the key configuration, the variables,
// the save data, the random generator, the Lua host, the script table, the
// runner, the player modes, the message layers and the dialog. Each frame, Update reads the input, updates
// the stage, runs the deferred actions and the mode keys, then lets the runner
// run until it waits.
//
// Later subsystems (video, touch) plug in through the
// small interfaces of app/subsystems.h; until they exist a null part answers
// as if nothing were showing, playing or loading.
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
#include <vector>

#include "app/caret.h"
#include "app/message_layers.h"
#include "app/player_modes.h"
#include "app/runner.h"
#include "app/script_table.h"
#include "app/subsystems.h"
#include "app/tag_table.h"
#include "input/engine_input.h"
#include "input/quorvel_key_config.h"
#include "lua/lua.h"
#include "layer/tween_queue.h"
#include "platform/platform.h"
#include "script/script_block.h"
#include "text/message_tables.h"

namespace quorvel {

class CBackLog;
struct CBackLogSettings;
class CDialog;
class CEngineLua;
class CSaveData;
class CDynamicVariables;
class CFontCache;
class CSoundSystem;
class CStage;
class CMainWindow;
class CQuorvel;
class CQuorvelInput;
class CQuorvelVariables;
class CTextLayer;

class CQuorvel {
public:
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

    // ---- the named parts --------------------------------------------------------

    // The loaded scripts, the macro files and the already-read record.
    CScriptTable& Scripts() { return m_scripts; }
    // The position, the call stack, the waits, the status and the events.
    CRunner& Runner() { return m_runner; }
    const CRunner& Runner() const { return m_runner; }
    // Auto mode, command skip, control skip and avoid, and what allows them.
    CPlayerModes& Modes() { return m_modes; }
    // The message layers, their tables and the click-wait glyph.
    CMessageLayers& MessageLayers() { return m_messageLayers; }
    // The pages read so far; made with the engine, kept across a reset,
    // replaced by a fresh one when a slot is loaded.
    CBackLog& Backlog() { return *m_backlog; }
    std::shared_ptr<CBackLog> BacklogPointer() { return m_backlog; }
    // A fresh backlog, wired to the engine (a load, before its pages are read).
    void ReplaceBacklog();
    // The backlog settings of the scenario (layer name, recording, fonts,
    // allowed, hide set, companion layers).
    CBackLogSettings& BacklogSettings() { return *m_backlogSettings; }
    // The tags by name, in registration order (a name not there is a macro).
    CTagTable& Tags() { return m_tags; }
    const CTagTable& Tags() const { return m_tags; }

    // The reload of the debug key and of debugreload: the runner reloads the
    // scripts, then a message box says what happened.
    void DebugReload();
    // Skip allowed and command or control skip on, or a debug skip running.
    bool IsSkipActive() const;
    int32_t& AutosaveMode() { return m_autosaveMode; }

    // ---- the log --------------------------------------------------------------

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
    // A game may write and delete files anywhere its player may: it is a
    // program the player trusts. A file outside the game and save folders is
    // still noted at level 2, so that an author sees a path gone wrong. name
    // is taken from base (a native folder) when it is relative.
    void NoteFileOutsideGame(const CScriptBlock& block, const std::string& name, const std::string& base);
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
    // A finished log line straight to the debug output of the debug mode,
    // past the log filter (the messages of Lua code go this way).
    void WriteDebugOutput(const std::string& line);
    // Lines up to this level reach the terminal (standard error) even when
    // the debug mode and level would not log them, so that a headless run
    // shows its script errors; 0: none. Set from "TerminalLogLevel" of the
    // configuration at construction.
    void SetTerminalLevel(int32_t level) { m_terminalLevel = level; }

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

    // Saving and loading: slot files, the shared files, autosave.
    CSaveData& SaveData() { return *m_saveData; }

    // The picture: renderer, image cache and layer tree.
    CStage& Stage() { return *m_stage; }
    // Music, sound effects and voices.
    CSoundSystem& Sound() { return *m_sound; }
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

    CTweenSet& TweenSet() { return m_tweenSet; }

    // ---- points where later subsystems plug in ------------------------------

    // The Lua interpreter with the engine's class, filters and handlers.
    CEngineLua& Lua() { return *m_lua; }
    // The subsystems that plug into the engine (app/subsystems.h); each
    // answers as if nothing were showing, playing or loading until its
    // subsystem exists.
    IVideoHooks& Video() { return *m_video; }
    ITouchHooks& Touch() { return *m_touch; }
    // Transitions of status 2.
    void FinishTransition();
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
    // The steps of Start, in order.
    void SelectScriptCharset();
    void ResetPlayerModes();
    void ResetPosition(const std::string& boot);
    void ResetSettings();
    void ResetPicture();
    void FirstStartDefaults();
    // The volume variables, given to the sound: s.bgmvol, s.sevol and the
    // channel gains s.segain.<channel>.
    void ApplyVolumes();
    bool LoadBootScripts(const std::string& boot);
    void SetStartupVariables();
    void WriteLine(int level, std::string text);
    // Whether Log writes a line of that level anywhere.
    bool Logs(int level) const { return (m_debugMode != 0 && m_debugLevel >= level) || level <= m_terminalLevel; }
    // A log line as the terminal shows it: UTF-8, with the English of its
    // engine messages after it unless the player reads Japanese.
    std::string TerminalLine(const std::string& line) const;
    std::string TagText(const CScriptBlock& block) const;

    // ---- members, in construction order ----

    // The fonts and glyph images of this engine's text: made first and gone
    // last, after every layer and the dialog that draw with them.
    std::unique_ptr<CFontCache> m_fonts;
    std::shared_ptr<CDynamicVariables> m_configuration;
    std::unique_ptr<IInput> m_input;
    std::unique_ptr<CStage> m_stage;
    // Its fades run in the stage's tween registry.
    std::unique_ptr<CSoundSystem> m_sound;
    CTagTable m_tags;
    CQuorvelKeyConfig m_keyConfig;
    std::unique_ptr<CQuorvelVariables> m_variables;
    // The backlog is made in the constructor's body, once the stage is there.
    std::shared_ptr<CBackLog> m_backlog;
    std::unique_ptr<CBackLogSettings> m_backlogSettings;
    std::unique_ptr<CSaveData> m_saveData;
    std::mt19937 m_random;
    // Lua outlives every reset and load.
    std::unique_ptr<CEngineLua> m_lua;

    // The scripts and the runner.
    CScriptTable m_scripts{m_tags, [this](const std::string& line) { Log(1, "%s", line.c_str()); }};
    CRunner m_runner{*this};
    int32_t m_scriptCharset = 0;
    int32_t m_autosaveMode = 0;
    int32_t m_debugMode = 0;
    int32_t m_debugLevel = 0;
    int32_t m_terminalLevel = 0;
    bool m_englishOnTerminal = false;
    std::function<void(const std::string&)> m_logSink;

    // The player modes, the message layers, the open tweenset block.
    CPlayerModes m_modes{*this};
    CMessageLayers m_messageLayers{*this};
    CTweenSet m_tweenSet;

    std::unique_ptr<CDialog> m_dialog;
    CMainWindow* m_mainWindow = nullptr;

    std::array<std::string, static_cast<size_t>(LuaHandler::Count)> m_luaHandlers;
    std::deque<std::function<void()>> m_deferred;
    uint32_t m_frameTime = 0;

    std::map<std::string, platform::LibraryHandle> m_nativeLibraries;

    // The subsystems that are not there yet.
    CNullSubsystems m_noSubsystems;
    IVideoHooks* m_video = &m_noSubsystems;
    ITouchHooks* m_touch = &m_noSubsystems;
};

}  // namespace quorvel
