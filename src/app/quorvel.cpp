// CQuorvel: construction, start and reset, the frame update and the log.
#include "app/quorvel.h"

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <ctime>

#include "app/dialog.h"
#include "app/save_data.h"
#include "app/dynamic_variables.h"
#include "app/english.h"
#include "fs/file.h"
#include "layer/stage.h"
#include "layer/tags_trans.h"
#include "layer/tween_registry.h"
#include "text/font_cache.h"
#include "input/quorvel_input.h"
#include "input/quorvel_key_config.h"
#include "lua/tags.h"
#include "render/software_renderer.h"
#include "sound/sound_system.h"
#include "sound/tags.h"
#include "text/backlog.h"
#include "text/font_renderer.h"
#include "text/linkable_text_layer.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

namespace {

// The build time as the engine reports it: weekday, month, day, hh:mm:ss,
// year, separated by single blanks ("Tue Mar 5 12:34:56 2024").
std::string BuildDate()
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char* date = __DATE__;  // "Mmm dd yyyy", the day padded with a blank
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(date, kMonths[i], 3) == 0) month = i;
    int day = std::atoi(date + 4);
    int year = std::atoi(date + 7);
    // Sakamoto's weekday rule.
    static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int y = month < 2 ? year - 1 : year;
    int weekday = (y + y / 4 - y / 100 + y / 400 + kOffsets[month] + day) % 7;
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %d %s %d", kWeekdays[weekday], kMonths[month], day, __TIME__, year);
    return text;
}

const char* const kWindowsVersion = "10.0";

const char* const kCopyright =
    "Quorvel, a visual-novel engine. Copyright (c) the Quorvel authors. "
    "Free software: you may use, change and share it under the terms of its licence.";

}  // namespace

// ---- construction --------------------------------------------------------------

namespace {

std::unique_ptr<CStage> MakeStage(const CDynamicVariables& configuration, platform::WindowHandle window)
{
    CStage::CSettings settings;
    settings.gameWidth = configuration.GetInt("ini.Width");
    settings.gameHeight = configuration.GetInt("ini.Height");
    settings.sideCut = configuration.GetBool("ini.SideCut");
    settings.sidePicture = configuration.GetString("ini.SidePicture");
    settings.cacheBudget = configuration.GetInt("ini.SurfaceCacheSize");
    // In MiB; 0 or less keeps the default.
    const int64_t limit = configuration.GetInt("ini.ImageMemoryLimit");
    settings.imageMemoryLimit = (limit > 0 ? limit : 512) << 20;
    return std::make_unique<CStage>(window, settings, std::make_shared<CQuorvelPackFileFactory>(),
                                    std::make_unique<CSoftwareRenderer>());
}

}  // namespace

CQuorvel::CQuorvel(std::shared_ptr<CDynamicVariables> configuration, platform::WindowHandle window)
    : m_fonts(std::make_unique<CFontCache>()),
      m_configuration(configuration ? std::move(configuration) : std::make_shared<CDynamicVariables>()),
      // The input keeps a reference to the key configuration, which is made
      // after it and asked only once the engine runs.
      m_input(std::make_unique<CQuorvelInput>(m_keyConfig, [this] { return m_frameTime; })),
      m_stage(MakeStage(*m_configuration, window)),
      m_sound(std::make_unique<CSoundSystem>(m_stage->Scene().tweens(), std::make_shared<CQuorvelPackFileFactory>())),
      m_variables(std::make_unique<CQuorvelVariables>()),
      m_backlogSettings(std::make_unique<CBackLogSettings>()),
      m_saveData(std::make_unique<CSaveData>(*this)),
      m_random(static_cast<uint32_t>(std::time(nullptr))),
      m_lua(std::make_unique<CEngineLua>(*this)),
      m_dialog(std::make_unique<CDialog>(*m_fonts))
{
    m_keyConfig.setInput(DeviceInput());
    ReplaceBacklog();
    m_terminalLevel = static_cast<int32_t>(m_configuration->GetInt("TerminalLogLevel"));
    // A player whose locale is Japanese reads the messages as they are.
    m_englishOnTerminal = true;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::optional<std::string> locale = platform::EnvironmentVariable(name);
        if (!locale || locale->empty()) continue;
        m_englishOnTerminal = locale->rfind("ja", 0) != 0;
        break;
    }
    m_variables->registerQuoteChar('\'');
    m_scripts.SetChunkRunner([this](const std::string& text, std::string& error) { return m_lua->RunScriptChunk(text, error); });
    m_stage->Events().setSink(
        [this](const CScriptBlock& tag, int group, bool penetrate) { m_runner.PostLayerEvent(tag, group, penetrate); });
    OnWindowResized();
}

void CQuorvel::ReplaceBacklog()
{
    if (m_backlog) m_backlog->closeView();
    // The scroll view's pages look like the message layer current when the
    // backlog is made (none at construction: then like a new message layer).
    std::shared_ptr<CLinkableTextLayer> prototype;
    if (CStage::CMessageLayer* entry = m_stage->FindMessageLayer(m_messageLayers.CurrentName()))
        prototype = std::dynamic_pointer_cast<CLinkableTextLayer>(entry->object);
    m_backlog = std::make_shared<CBackLog>(prototype);
    m_backlog->setScene(&m_stage->Scene());
    // A replayed voice is played again, and is no new effect of the scenario.
    m_backlog->setVoicePlayer([this](const CScriptBlock& voice) { TagSeplay(*this, voice, true); });
    m_backlog->setLayerMaker([this] {
        auto layer = std::make_shared<CLinkableTextLayer>(std::make_shared<CFontRenderer>(*m_fonts), &m_stage->Renderer());
        layer->setScene(&m_stage->Scene());
        layer->setCharset(ScriptCharset() == 2 ? CFontRenderer::kUtf8 : CFontRenderer::kShiftJis);
        layer->setProperty(m_messageLayers.Tables().defaults);
        return layer;
    });
    m_backlog->setViewArea([this] {
        const CStage::CFit& fit = m_stage->Fit();
        const float width = static_cast<float>(m_stage->Renderer().getWidth());
        const float height = static_cast<float>(m_stage->Renderer().getHeight());
        return CBackLog::CRect{fit.offsetX, fit.offsetY, width - fit.offsetX - 1, height - fit.offsetY - 1};
    });
}

void CQuorvel::OnWindowResized()
{
    m_stage->OnResize();
    if (CQuorvelInput* input = DeviceInput()) {
        const CStage::CFit& fit = m_stage->Fit();
        input->setScale(1.0f / fit.scale);
        input->setOffset(fit.offsetX, fit.offsetY);
    }
}

CQuorvel::~CQuorvel()
{
    // The tweens still running act on this engine's layers and script.
    m_stage->Scene().tweens().clear();
    for (auto& [name, library] : m_nativeLibraries) platform::FreeLibrary(library);
}

void CQuorvel::ResetKeyConfig()
{
    m_keyConfig = CQuorvelKeyConfig();
    m_keyConfig.setInput(DeviceInput());
}

void CQuorvel::SetInput(std::unique_ptr<IInput> input)
{
    m_input = std::move(input);
    m_keyConfig.setInput(DeviceInput());
}

CQuorvelInput* CQuorvel::DeviceInput() { return dynamic_cast<CQuorvelInput*>(m_input.get()); }

// ---- start ---------------------------------------------------------------------

bool CQuorvel::Start(bool reset)
{
    const std::string boot = m_configuration->GetString("ini.Boot");
    SelectScriptCharset();
    ResetPlayerModes();
    ResetPosition(boot);
    ResetSettings();
    ResetPicture();
    if (!reset) FirstStartDefaults();
    ApplyVolumes();
    return LoadBootScripts(boot);
}

// 1. The script character set.
void CQuorvel::SelectScriptCharset()
{
    std::string charset = m_configuration->GetString("ini.Charset");
    for (char& c : charset)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    m_scriptCharset = charset == "utf-8" ? 2 : 0;
    m_variables->setCharset(m_scriptCharset == 2 ? quorvel::ScriptCharset::Utf8 : quorvel::ScriptCharset::ShiftJis);
    m_scripts.SetCharRule(m_scriptCharset == 2 ? CScriptParser::CharRule::Utf8 : CScriptParser::CharRule::ShiftJis);
    m_stage->Scene().setUtf8Paths(m_scriptCharset == 2);
}

// 2, 3. Player modes: auto mode stops and must be allowed again; command and
// control skip keep their state. Deferred actions are dropped.
void CQuorvel::ResetPlayerModes()
{
    m_messageLayers.RemoveClickWaitGlyph();
    m_modes.ResetForStart();
    m_touch->UpdateLongPress();
    m_deferred.clear();
}

// 4, 5, 6. The macro files and read tracking, a fresh position at the start
// of the boot script, and the debug settings.
void CQuorvel::ResetPosition(const std::string& boot)
{
    m_scripts.MacroFiles() = {"macro.iet"};
    m_scripts.SetReadTracking(true);
    m_runner.ResetPosition(boot);
    m_autosaveMode = 0;

    m_debugMode = m_configuration->GetInt("ini.DebugMode");
    m_debugLevel = m_configuration->GetInt("ini.DebugLevel");
}

// 7 to 10. The settings of the player modes (with the auto-mode indicators),
// the message-layer selection, the cursor, the key and event handlers, the
// sound (every sound stops) and the Lua handler names. (The default text
// properties and the message-layer tables are reset with the layers.)
void CQuorvel::ResetSettings()
{
    m_modes.ResetSettings();
    m_messageLayers.ResetSelection();
    *m_backlogSettings = CBackLogSettings();

    // Auto-hide off also shows the cursor.
    if (CQuorvelInput* input = DeviceInput()) input->SetCursorAutoHide(0, 0);
    m_runner.ResetHandlers();
    // All sound stops: new managers, no channels.
    m_sound->Reset();

    for (std::string& name : m_luaHandlers) name.clear();
}

// 11. A new layer tree; the message layers go with the old one, and the
// default one (empty name) and "backlog" are made afresh.
void CQuorvel::ResetPicture()
{
    m_stage->ResetRoot();
    m_tweenSet = {};
    // The pages stay; a view open on the old layers closes.
    m_backlog->closeView();
    m_messageLayers.Reset();
}

// 12. Only the first start of the process writes the defaults, before the
// shared save files can replace them, and the start-up variables after.
// (14: the save data's scenario tables come with the save data.) Then, on
// every start, the volume variables reach the sound.
void CQuorvel::FirstStartDefaults()
{
    for (const char* name : {"s.bgmvol", "s.sevol", "s.videovol", "s.automodewait"}) m_variables->setInt(name, 1000);
    m_saveData->LoadSharedData();
    SetStartupVariables();
}

// 15. The macro files first, so that their errors are reported at the
// start; a game need not have any. True when the boot script did not load.
bool CQuorvel::LoadBootScripts(const std::string& boot)
{
    m_scripts.LoadMacroFiles();
    std::string resolved;
    if (m_scripts.Load(boot, &resolved)) return true;
    m_runner.Caret().m_file = resolved;
    return false;
}

void CQuorvel::SetStartupVariables()
{
    CDynamicVariables& configuration = *m_configuration;
    CQuorvelVariables& v = *m_variables;
    v.setInt("s.engineversion", 2217);
    v.setInt("s.minimumsupportversion", 1103);
    v.setInt("s.savedataversion", 1002);
    v.setString("s.datapath", configuration.GetString("GameDataPath"));
    v.setString("s.savepath", configuration.GetString("SaveDataPath"));
    v.setString("s.copyright", kCopyright);
    for (const char* name : {"s.status.automode", "s.status.commandskip", "s.status.controlskip",
                             "s.status.alreadyread", "s.status.avoid"})
        v.setInt(name, 0);
    m_runner.ForgetAlreadyRead();
    v.setString("s.builddate", BuildDate());
    // Games compare it with Windows versions (and "os" answers "windows"), so
    // it is the version a current Windows reports, not the kernel's.
    v.setString("s.windowsversion", kWindowsVersion);
    // No touch handler exists yet, so the window takes no touch input.
    v.setInt("s.windowstouch", 0);
    v.setInt("s.status.windowbutton", 0);
    m_runner.AcceptScreenDirection();
}

// ---- frame update --------------------------------------------------------------

void CQuorvel::Update(uint32_t frameTime)
{
    m_frameTime = frameTime;
    m_runner.BeginFrame();

    m_stage->Scene().tweens().update(frameTime);

    // The modal dialog keeps key presses from the game; they are not replayed.
    if (m_runner.Status() != CCaret::STATUS_DIALOG) m_input->Update(frameTime);

    // The stage's layer update pass; layer events are posted from here. The
    // pointer comes from the device input (other inputs have none).
    CPointerState pointer;
    if (CQuorvelInput* input = DeviceInput(); input && m_runner.Status() != CCaret::STATUS_DIALOG) {
        pointer.game = input->getMousePoint();
        pointer.client = input->getClientMousePoint();
        pointer.click = input->isUpEdge(keys::kPrimaryButton);
        pointer.pressed = input->isDownEdge(keys::kPrimaryButton);
        pointer.held = input->isDown(keys::kPrimaryButton);
    }
    m_stage->Events().setPointer(pointer);
    m_stage->Update();
    m_runner.EndLayerEvents();

    m_sound->Update();
    // The debugger link and the debug server are served here once they exist.

    // Deferred actions: those added while running wait for the next frame.
    std::deque<std::function<void()>> actions;
    actions.swap(m_deferred);
    for (auto& action : actions) action();
    actions.clear();

    m_lua->CallHandler(LuaHandler::EnterFrame);
    ApplyVolumes();
    if (CQuorvelInput* input = DeviceInput()) input->UpdateCursorAutoHide(frameTime);

    // The player-mode keys. A key that stops a mode takes the whole frame.
    if (m_modes.AutoMode()) {
        if (m_runner.RoleTriggered(m_modes.AutoModeSettings().stopByClick ? roles::kStopAutoModeByClick : roles::kStopAutoMode)) {
            m_modes.SetAutoMode(false, false);
            return;
        }
    }
    if (m_modes.CommandSkip() && m_runner.RoleTriggered(roles::kStopCommandSkip)) {
        m_modes.SetCommandSkip(false, false);
        return;
    }
    // While the dialog holds the keys back (it cleared them when it opened)
    // control skip stays as it was: a Ctrl held across a dialog neither stops
    // nor restarts it, and its handlers do not run.
    if (m_runner.Status() != CCaret::STATUS_DIALOG) {
        const bool controlHeld = m_input->isRoleDown(roles::kControlSkip);
        if (controlHeld && !m_modes.ControlSkip() && m_modes.SkipAllowed())
            m_modes.SetControlSkip(true);
        else if (!controlHeld && m_modes.ControlSkip())
            m_modes.SetControlSkip(false);
    }
    if (m_modes.AvoidAvailable()) {
        if (!m_modes.Avoid()) {
            if (m_runner.RoleTriggered(roles::kAvoidOn)) {
                m_modes.SetAvoid(true);
                return;
            }
        } else {
            if (m_runner.RoleTriggered(roles::kAvoidOff)) m_modes.SetAvoid(false);
            return;
        }
    }

    m_runner.Run();

    // A debug skip that reached its target: the screen and the sound are
    // rebuilt as after a load, from the state as it is now.
    if (m_runner.DebugSkipReached()) {
        m_runner.SetDebugSkipTarget(0);
        m_saveData->RoundTrip();
        m_lua->CallHandler(LuaHandler::DebugSkipOut);
    }
}

void CQuorvel::ApplyVolumes()
{
    // A volume the game never set plays at full volume.
    auto volume = [this](const std::string& name) -> std::optional<int32_t> {
        if (!m_variables->find(name)) return std::nullopt;
        return m_variables->getInt(name);
    };
    m_sound->ApplyVolumes(volume("s.bgmvol").value_or(1000), volume("s.sevol").value_or(1000),
                          [&volume](const std::string& channel) { return volume("s.segain." + channel); });
}

// ---- player modes --------------------------------------------------------------

bool CQuorvel::IsSkipActive() const
{
    return m_modes.SkipOn() || m_runner.DebugSkipActive();
}

// ---- messages ------------------------------------------------------------------

std::string CQuorvel::ScriptText(std::string_view engineText) const
{
    if (m_scriptCharset == 2) return std::string(engineText);
    for (char c : engineText)
        if (static_cast<unsigned char>(c) >= 0x80) return platform::Utf8ToShiftJis(engineText);
    return std::string(engineText);
}

void CQuorvel::Log(int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogV(level, format, arguments);
    va_end(arguments);
}

void CQuorvel::LogV(int level, const char* format, va_list arguments)
{
    if (!Logs(level)) return;
    const std::string scriptFormat = ScriptText(format);
    char message[10240 + 1];
    std::vsnprintf(message, sizeof message, scriptFormat.c_str(), arguments);
    std::string line(2 * m_runner.CallStack().size(), ' ');
    line += message;
    line += '\n';
    const bool logged = m_debugMode != 0 && m_debugLevel >= level;
    // Mode 1 writes the terminal itself; otherwise the line is echoed there.
    if (level <= m_terminalLevel && !(logged && m_debugMode == 1)) {
        const std::string shown = TerminalLine(line);
        std::fwrite(shown.data(), 1, shown.size(), stderr);
    }
    if (logged) WriteLine(level, std::move(line));
}

std::string CQuorvel::TerminalLine(const std::string& line) const
{
    // The terminal reads UTF-8; only here does Shift_JIS text change form.
    std::string shown = m_scriptCharset == 2 ? line : platform::ShiftJisToUtf8(line);
    if (m_englishOnTerminal) {
        const std::string english = EnglishRendering(shown);
        if (!english.empty()) {
            const bool newline = !shown.empty() && shown.back() == '\n';
            if (newline) shown.pop_back();
            shown += " (" + english + ")";
            if (newline) shown += '\n';
        }
    }
    return shown;
}

void CQuorvel::WriteLine(int, std::string line)
{
    if (!m_lua->LogFilter(line)) return;
    WriteDebugOutput(line);
}

void CQuorvel::WriteDebugOutput(const std::string& line)
{
    if (m_debugMode == 1) {
        const std::string shown = TerminalLine(line);
        std::fwrite(shown.data(), 1, shown.size(), stderr);
    }
    // Mode 2 hands the line to the debugger link once it exists.
    if (m_logSink) m_logSink(line);
}

std::string CQuorvel::TagText(const CScriptBlock& block) const
{
    std::string text = "[" + block.name;
    for (const auto& [key, value] : block.params) text += " " + key + "=\"" + value + "\"";
    return text + "]";
}

void CQuorvel::TagError(int level, const CScriptBlock& block, const std::string& message)
{
    if (!Logs(level)) return;
    TagErrorScriptText(level, block, ScriptText(message));
}

void CQuorvel::TagErrorScriptText(int level, const CScriptBlock& block, const std::string& message)
{
    if (!Logs(level)) return;
    std::string prefix;
    if (block.line > 0)
        prefix = m_runner.Caret().m_file + "(" + std::to_string(block.line) + "): ";
    else if (block.line < 0)
        prefix = block.file + "(" + std::to_string(-static_cast<int64_t>(block.line)) + "): ";
    Log(level, "%s%s %s", prefix.c_str(), TagText(block).c_str(), message.c_str());
}

// ---- native libraries ----------------------------------------------------------------------

platform::LibraryHandle CQuorvel::NativeLibrary(const std::string& module)
{
    auto it = m_nativeLibraries.find(module);
    if (it != m_nativeLibraries.end()) return it->second;
    platform::LibraryHandle library = platform::LoadLibrary(module);
    // A library that does not load is looked for again next time: the player
    // may have put it in place meanwhile.
    if (library) m_nativeLibraries.emplace(module, library);
    return library;
}

void CQuorvel::DebugReload()
{
    m_runner.ReloadScripts();
    ShowDebugMessage("デバッグ",
                     "読み込み済みのスクリプトを全て破棄し、\n現在のスクリプトを再読み込みしました。\n"
                     "スクリプトを編集した場合は、\n実行位置がずれることによって、\n異常な動作になることがあります。");
}

// ---- points where later subsystems plug in -------------------------------------

void CQuorvel::FinishTransition() { FinishRunningTransition(*this); }

void CQuorvel::ShowDebugMessage(const std::string& caption, const std::string& text)
{
    platform::ShowMessageBox(text, caption, platform::MessageIcon::None);
}

// ---- the host window -------------------------------------------------------------

void CQuorvel::NoteFileOutsideGame(const CScriptBlock& block, const std::string& name, const std::string& base)
{
    namespace fs = std::filesystem;
    const std::string native = platform::NativePath(name);
    const fs::path file = (native.starts_with('/') ? fs::path(native) : fs::path(base) / native).lexically_normal();
    auto inside = [&file](const std::string& folder) {
        if (folder.empty()) return false;
        const fs::path root = fs::path(folder).lexically_normal();
        const fs::path relative = file.lexically_relative(root);
        return !relative.empty() && *relative.begin() != "..";
    };
    if (inside(m_configuration->GetString("GameDataPath")) || inside(m_configuration->GetString("SaveDataPath"))) return;
    TagErrorScriptText(2, block, ScriptText("ゲームフォルダとセーブフォルダの外のファイルです: ") + name);
}

void CQuorvel::Quit() { m_saveData->WriteClosingData(); }

}  // namespace quorvel
