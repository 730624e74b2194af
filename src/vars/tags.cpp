// The var and file tags: storing values, the built-in functions and file copies.
#include "vars/tags.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/dynamic_variables.h"
#include "config/ini.h"
#include "app/main_window.h"
#include "app/quorvel.h"
#include "fs/pack_file.h"
#include "sound/sound_system.h"
#include "layer/stage.h"
#include "platform/font_list.h"
#include "platform/platform.h"
#include "script/script_block.h"
#include "text/backlog.h"
#include "text/tags.h"
#include "text/linkable_text_layer.h"
#include "vars/charset_conversion.h"
#include "vars/functions.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

namespace {

// What a var function reads and where its result goes.
struct CCall {
    CQuorvel& engine;
    const CScriptBlock& block;
    CQuorvelVariables& variables;
    const std::string& name;

    // The parameter, or the empty string when it is absent.
    const std::string& Get(const std::string& key) const { return block.Get(key); }
    // A copy, since a fallback passed as a temporary would not outlive the call.
    std::string Get(const std::string& key, const std::string& fallback) const { return block.Get(key, fallback); }
    int32_t Int(const std::string& key) const { return CIni::Atoi(block.Get(key)); }
    // A flag is on when it is given and is not exactly "0".
    bool Flag(const std::string& key) const { return block.Has(key) && block.Get(key) != "0"; }
    Encoding ScriptCharset() const
    {
        switch (engine.ScriptCharset()) {
            case 1: return Encoding::EucJp;
            case 2: return Encoding::Utf8;
            default: return Encoding::ShiftJis;
        }
    }
    void Error(const char* message) const { engine.TagError(1, block, message); }
};

// The name a file has when it is looked for in the save folder: a relative
// name is read from the save folder, an absolute one stays as it is. Nothing
// when the save folder is not there (it then holds no file). The process's
// current directory is left alone, so a file opened meanwhile elsewhere is
// still found from the game folder.
std::optional<std::string> InSaveFolder(const CDynamicVariables& configuration, const std::string& file)
{
    const std::string folder = configuration.GetString("SaveDataPath");
    if (!platform::DirectoryExists(folder)) return std::nullopt;
    if (platform::NativePath(file).starts_with('/')) return file;
    return folder + "/" + file;
}

void SetDate(const CCall& call, const functions::DateTime& time)
{
    call.variables.setInt(call.name + ".year", time.year);
    call.variables.setInt(call.name + ".month", time.month);
    call.variables.setInt(call.name + ".day", time.day);
    call.variables.setInt(call.name + ".hour", time.hour);
    call.variables.setInt(call.name + ".minute", time.minute);
    call.variables.setInt(call.name + ".second", time.second);
}

void VarExist(const CCall& call)
{
    const std::string& target = call.Get("target");
    bool exists = false;
    if (call.Flag("local")) {
        CQuorvelVariables* local = call.variables.topLocalTable();
        exists = local && local->find(target);
    } else {
        exists = call.variables.find(target) != nullptr;
    }
    call.variables.setInt(call.name, exists ? 1 : 0);
}

void Delete(const CCall& call) { call.variables.erase(call.name); }

void Array(const CCall& call) { call.variables.setInt(call.name + ".size", 0); }

void Random(const CCall& call)
{
    const uint32_t r = call.engine.Random32();
    // A range needs both of its ends; with one missing the draw is kept whole.
    if (call.block.Has("min") && call.block.Has("max"))
        call.variables.setInt(call.name, functions::RandomInRange(r, call.Int("min"), call.Int("max")));
    else
        call.variables.setInt(call.name, static_cast<int32_t>(r));
}

void Length(const CCall& call) { call.variables.setInt(call.name, static_cast<int32_t>(call.Get("source").size())); }

void Find(const CCall& call)
{
    call.variables.setInt(call.name, functions::Find(call.Get("source"), call.Get("string"), call.ScriptCharset()));
}

void Substr(const CCall& call)
{
    std::string result;
    switch (functions::Substr(call.Get("source"), call.Int("position"), call.Int("length"), result)) {
        case functions::SubstrError::None:
            call.variables.setString(call.name, result);
            break;
        case functions::SubstrError::Negative:
            call.Error("positionパラメータまたはlengthパラメータに負の値が設定されています。");
            break;
        case functions::SubstrError::PastEnd:
            call.Error("positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。");
            break;
    }
}

void Implode(const CCall& call)
{
    if (!call.block.Has("source")) return;
    const std::string& source = call.Get("source");
    const int32_t count = call.variables.getInt(source + ".size");
    call.variables.setString(call.name, functions::Implode(count, call.Get("delimiter", ","), [&](int32_t i) {
        return call.variables.getString(source + "." + std::to_string(i));
    }));
}

void Explode(const CCall& call)
{
    if (!call.block.Has("source")) return;
    const auto pieces =
        functions::Explode(call.Get("source"), call.Get("delimiter", ","), call.Get("escape", "\\"), call.ScriptCharset());
    for (size_t i = 0; i < pieces.size(); ++i) call.variables.setString(call.name + "." + std::to_string(i), pieces[i]);
    call.variables.setInt(call.name + ".size", static_cast<int32_t>(pieces.size()));
}

void ConvertEncoding(const CCall& call)
{
    if (!call.block.Has("from") || !call.block.Has("to")) {
        call.Error("変換元文字コード(from)または変換先文字コード(to)の指定がありません。");
        return;
    }
    Encoding from{}, to{};
    if (charset::ParseEncodingName(call.Get("from"), from)) {
        call.Error("変換元文字コード(from)に未知の文字コードが指定されています。");
        return;
    }
    if (charset::ParseEncodingName(call.Get("to"), to) || to == from) {
        call.Error("変換先文字コード(to)に未知の文字コードが指定されています。");
        return;
    }
    call.variables.setString(call.name, charset::Convert(call.Get("source"), from, to));
}

void ToUtf8(const CCall& call) { call.variables.setString(call.name, charset::ShiftJisToUtf8(call.Get("source"))); }
void ToSjis(const CCall& call) { call.variables.setString(call.name, charset::Utf8ToShiftJis(call.Get("source"))); }
void CharacterReferenceToUtf8(const CCall& call)
{
    call.variables.setString(call.name, charset::CharacterReferenceToUtf8(call.Get("source")));
}

void UrlEncode(const CCall& call) { call.variables.setString(call.name, functions::UrlEncode(call.Get("source"))); }
void UrlDecode(const CCall& call) { call.variables.setString(call.name, functions::UrlDecode(call.Get("source"))); }
void Base64Encode(const CCall& call)
{
    call.variables.setString(call.name, functions::Base64Encode(call.Get("source")));
}

void HmacSha1Base64(const CCall& call)
{
    call.variables.setString(call.name,
                             functions::Base64Encode(functions::HmacSha1(call.Get("message"), call.Get("key"))));
}

void Date(const CCall& call)
{
    functions::DateTime time;
    if (!functions::LocalTime(functions::UnixTime(), time)) SetDate(call, time);
}

void UnixTime(const CCall& call)
{
    // Integers are 32 bits wide: the count wraps in 2038 as it always did.
    call.variables.setInt(call.name, static_cast<int32_t>(functions::UnixTime()));
}

void Os(const CCall& call) { call.variables.setString(call.name, functions::OperatingSystemName()); }

void FileExist(const CCall& call)
{
    const std::string& file = call.Get("file");
    const CDynamicVariables& configuration = call.engine.Configuration();
    bool exists = false;
    if (!call.Flag("save"))
        exists = functions::FileExists(file);
    else if (std::optional<std::string> saved = InSaveFolder(configuration, file))
        exists = functions::FileExists(*saved);
    call.variables.setInt(call.name, exists ? 1 : 0);
}

void FileUpdateTime(const CCall& call)
{
    const std::string& file = call.Get("file");
    functions::DateTime time;
    const std::optional<std::string> saved = InSaveFolder(call.engine.Configuration(), file);
    const bool failed = !saved || functions::FileUpdateTime(*saved, time);
    if (failed) {
        call.variables.setString(call.name, call.Get("noexist"));
        return;
    }
    std::string_view format = call.Get("format");
    if (format.empty()) format = functions::kDefaultTimeFormat;
    call.variables.setString(call.name, functions::FormatTime(time, format));
}

void FileCrc(const CCall& call)
{
    uint32_t crc = 0;
    if (functions::FileCrc32(call.Get("file"), crc))
        call.variables.setString(call.name, "");
    else
        call.variables.setString(call.name, functions::FormatCrc(crc, call.Flag("zerox"), call.Flag("caps")));
}

// The game screen's size: the configured size, or the window's client area
// when the configuration leaves it 0.
void ScreenWidth(const CCall& call)
{
    int32_t width = call.engine.Configuration().GetInt("ini.Width");
    if (width == 0 && call.engine.MainWindow()) width = call.engine.MainWindow()->GetWidth();
    call.variables.setInt(call.name, width);
}

void ScreenHeight(const CCall& call)
{
    int32_t height = call.engine.Configuration().GetInt("ini.Height");
    if (height == 0 && call.engine.MainWindow()) height = call.engine.MainWindow()->GetHeight();
    call.variables.setInt(call.name, height);
}

void Fullscreen(const CCall& call)
{
    const CMainWindow* window = call.engine.MainWindow();
    call.variables.setInt(call.name, window && window->IsFullscreen() ? 1 : 0);
}

void Minimize(const CCall& call)
{
    const CMainWindow* window = call.engine.MainWindow();
    call.variables.setInt(call.name, window && platform::IsWindowMinimized(window->GetHandle()) ? 1 : 0);
}

// One layer's figures under prefix: what its back page shows after the next
// flip, all truncated toward zero. A figure is first rounded to four decimal
// places: the layer keeps single-precision factors, and 57 % stored as 0.57
// reads 56.99999 times 100, which must read back as the 57 the script set.
void WriteLayerInfo(CQuorvelVariables& variables, const std::string& prefix, const IDisplayObject& object)
{
    const auto put = [&](const char* field, double value) {
        variables.setInt(prefix + "." + field, static_cast<int32_t>(std::round(value * 1e4) / 1e4));
    };
    put("left", object.getX());
    put("top", object.getY());
    put("width", object.getWidth());
    put("height", object.getHeight());
    put("alpha", static_cast<double>(object.getAlpha()) * 255.0);
    put("xscale", static_cast<double>(object.getXScale()) * 100.0);
    put("yscale", static_cast<double>(object.getYScale()) * 100.0);
    put("rotate", object.getRotate());
    put("layermode", object.getLayerMode());
    put("visible", object.isVisible() ? 1 : 0);
}

void GetLayerInfo(const CCall& call)
{
    CQuorvelLayer& root = *call.engine.Stage().Root();
    if (call.block.Has("id")) {
        std::shared_ptr<CLayerSet> layer = root.findLayer(call.block.Get("id"));
        if (layer) WriteLayerInfo(call.variables, call.name, *layer->getBackObject());
        return;
    }
    if (call.block.Get("style") != "map") return;
    CQuorvelLayer::LayerMap layers;
    root.collectLayers("", layers);
    int32_t index = 0;
    for (const auto& [path, layer] : layers) {
        const std::string prefix = call.name + "." + std::to_string(index++);
        call.variables.setString(prefix + ".id", path);
        WriteLayerInfo(call.variables, prefix, *layer->getBackObject());
    }
    call.variables.setInt(call.name + ".size", index);
}

// The installed fonts that can show Japanese, by family name; with vertical
// on, their vertical-writing faces, named with a leading at sign as Windows
// names them (the glyph source turns their characters upright).
void GetFont(const CCall& call)
{
    int32_t count = 0;
    const bool vertical = call.Flag("vertical");
    const bool monospace = call.Flag("monospace");
    for (const platform::InstalledFontFamily& font : platform::ListJapaneseFontFamilies()) {
        if ((monospace && !font.monospace) || font.family.front() == '@') continue;
        call.variables.setString(call.name + "." + std::to_string(count++), (vertical ? "@" : "") + font.family);
    }
    call.variables.setInt(call.name + ".size", count);
}

void GetMessageLayerWidth(const CCall& call)
{
    call.variables.setInt(call.name, static_cast<int32_t>(call.engine.MessageLayers().Current().maxLineAdvance()));
}

void GetMessageLayerHeight(const CCall& call)
{
    call.variables.setInt(call.name, static_cast<int32_t>(call.engine.MessageLayers().Current().currentBottom()));
}

// The tags that rebuild a message layer's page: the font sets it began with
// (allfont), then the tags recorded since.
void GetMessageTags(const CCall& call)
{
    if (!call.block.Has("id")) return;
    const auto& layers = call.engine.MessageLayers().Tables().layers;
    auto it = layers.find(call.Get("id"));
    if (it == layers.end() || it->second.recordedTags.empty()) return;
    const CMessageTables::CLayer& tables = it->second;
    int32_t count = 0;
    auto add = [&](const std::string& text) { call.variables.setString(call.name + "." + std::to_string(count++), text); };
    if (call.Flag("allfont"))
        for (const CFontProperty& font : tables.backlogFontStack) add(font.toTagText());
    const bool utf8 = call.engine.ScriptCharset() == 2;
    for (const CScriptBlock& tag : tables.recordedTags) add(RecordedTagText(tag, utf8));
    call.variables.setInt(call.name + ".size", count);
}

void GetBacklogSize(const CCall& call)
{
    call.variables.setInt(call.name, static_cast<int32_t>(call.engine.Backlog().pageCount()));
}

// A backlog page as get_message_tags shows a message layer's page.
void GetBacklogTags(const CCall& call)
{
    const CBackLog& backlog = call.engine.Backlog();
    const long page = std::strtol(call.Get("page").c_str(), nullptr, 10);
    if (page < 0 || static_cast<size_t>(page) >= backlog.pageCount()) return;
    const size_t index = static_cast<size_t>(page);
    int32_t count = 0;
    auto add = [&](const std::string& text) { call.variables.setString(call.name + "." + std::to_string(count++), text); };
    if (call.Flag("allfont"))
        for (const CFontProperty& font : backlog.pageFontStack(index)) add(font.toTagText());
    const bool utf8 = call.engine.ScriptCharset() == 2;
    for (const CScriptBlock& tag : backlog.pageTags(index)) add(RecordedTagText(tag, utf8));
    call.variables.setInt(call.name + ".size", count);
}

// One sound's playing state (1 or 0), tag gain and pan under prefix.
void SetSoundInfo(const CCall& call, const std::string& prefix, const CSoundManager& manager, int number)
{
    call.variables.setInt(prefix + ".playing", manager.isPlaying(number) ? 1 : 0);
    call.variables.setInt(prefix + ".gain", manager.getGain(number, CSoundManager::kTagGain));
    call.variables.setInt(prefix + ".pan", manager.getPan(number));
}

void GetSoundInfo(const CCall& call)
{
    CSoundSystem& sound = call.engine.Sound();
    if (call.block.Has("id")) {
        SetSoundInfo(call, call.name, sound.Effects(), sound.ChannelSound(call.Get("id")));
        return;
    }
    SetSoundInfo(call, call.name, sound.Music(), sound.CurrentMusic());
    int32_t count = 0;
    for (const auto& [channel, number] : sound.Channels()) {
        const std::string prefix = call.name + "." + std::to_string(count++);
        call.variables.setString(prefix + ".id", channel);
        SetSoundInfo(call, prefix, sound.Effects(), number);
    }
    call.variables.setInt(call.name + ".size", count);
}

using Function = void (*)(const CCall& call);

// The functions of this engine's subsystems so far; the backlog queries join
// them with the backlog. A name that is not here does nothing.
const std::unordered_map<std::string_view, Function>& Functions()
{
    static const std::unordered_map<std::string_view, Function> table = {
        {"var_exist", VarExist},
        {"delete", Delete},
        {"array", Array},
        {"random", Random},
        {"length", Length},
        {"find", Find},
        {"substr", Substr},
        {"implode", Implode},
        {"explode", Explode},
        {"convert_encoding", ConvertEncoding},
        {"to_utf8", ToUtf8},
        {"to_sjis", ToSjis},
        {"character_reference_to_utf8", CharacterReferenceToUtf8},
        {"url_encode", UrlEncode},
        {"url_decode", UrlDecode},
        {"base64_encode", Base64Encode},
        {"hmac_sha1_base64", HmacSha1Base64},
        {"date", Date},
        {"unixtime", UnixTime},
        {"os", Os},
        {"screen_width", ScreenWidth},
        {"screen_height", ScreenHeight},
        {"fullscreen", Fullscreen},
        {"minimize", Minimize},
        {"get_message_layer_width", GetMessageLayerWidth},
        {"get_message_layer_height", GetMessageLayerHeight},
        {"get_message_tags", GetMessageTags},
        {"get_backlog_size", GetBacklogSize},
        {"get_backlog_tags", GetBacklogTags},
        {"get_layer_info", GetLayerInfo},
        {"file_exist", FileExist},
        {"file_update_time", FileUpdateTime},
        {"file_crc", FileCrc},
        {"get_font", GetFont},
        {"get_sound_info", GetSoundInfo},
    };
    return table;
}

}  // namespace

void TagVar(CQuorvel& engine, const CScriptBlock& block, bool /*replaying*/)
{
    CQuorvelVariables& variables = engine.Variables();
    const std::string& name = block.Get("name");
    if (block.Has("data")) {
        variables.setString(name, block.Get("data"));
        return;
    }
    const auto& table = Functions();
    auto it = table.find(block.Get("system"));
    if (it == table.end()) return;
    it->second(CCall{engine, block, variables, name});
}

void TagFile(CQuorvel& engine, const CScriptBlock& block, bool /*replaying*/)
{
    const std::string& command = block.Get("command");
    // Names are taken from the game folder, where the game runs.
    const std::string gameFolder = engine.Configuration().GetString("GameDataPath");
    if (command == "copy") {
        engine.NoteFileOutsideGame(block, block.Get("dst"), gameFolder);
        switch (functions::CopyFile(block.Get("src"), block.Get("dst"))) {
            case functions::CopyError::None:
                break;
            case functions::CopyError::Source:
                engine.TagError(1, block, "ファイルが見つかりません。");
                break;
            case functions::CopyError::Destination:
                engine.TagError(1, block, "書き込み先ファイルが作成できません。");
                break;
        }
    } else if (command == "delete") {
        engine.NoteFileOutsideGame(block, block.Get("target"), gameFolder);
        functions::DeleteFile(block.Get("target"));
    } else if (command == "clear_cache") {
        // Archives written or replaced while the game runs are read afresh,
        // and images kept for reuse are decoded again when next shown.
        ClearArchiveCaches();
        engine.Stage().Surfaces().clearIdle();
    }
}

}  // namespace quorvel
