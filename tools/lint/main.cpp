// quorvel-lint: checks a whole game without running it. It loads every script
// the game can reach through the engine's own parser and file layer (plain
// files first, then the pack archives) and reports, one line per finding in
// the form "file:line: level: message", the mistakes that would otherwise
// show only when the player reaches them.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/encoding.h"
#include "config/ini.h"
#include "fs/file_name.h"
#include "fs/pack_file.h"
#include "platform/platform.h"
#include "script/compiled_script.h"
#include "script/script_loader.h"
#include "script/tag_names.h"
#include "vars/compute.h"

namespace fs = std::filesystem;

namespace quorvel {
namespace {

constexpr const char* kUsage =
    "usage: quorvel-lint GAME\n"
    "\n"
    "Checks the game in the folder GAME (its plain files and its root.pfs archive\n"
    "with patches) without running it: parser errors, unknown tags, jump and\n"
    "handler targets, missing pictures, sounds, fonts and scripts, unpaired tags,\n"
    "$ values that are no expression, the character set of the scripts, and\n"
    "handlers that would end the game with a return.\n"
    "Each finding is one line \"file:line: error|warning: message\".\n"
    "Exit status: 0 no errors, 1 errors, 2 bad usage or a game folder that cannot\n"
    "be read.\n";

using CharRule = CScriptParser::CharRule;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The engine names files with backslashes; a slash is written as one.
std::string EngineName(std::string name)
{
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::string ShownName(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// A value the script computes ($...) is only known when the game runs.
bool IsLiteral(const std::string& value) { return value.empty() || value[0] != '$'; }

bool Opens(const std::string& name)
{
    CQuorvelPackFile file;
    return !file.Open(name);
}

// The extension trials of the loaders: the name as written, then the name with
// each extension its decoders claim, in their order.
bool OpensWithExtensions(const std::string& name, std::initializer_list<const char*> extensions)
{
    if (Opens(name)) return true;
    for (const char* extension : extensions)
        if (Opens(name + "." + extension)) return true;
    return false;
}

enum class Level { Error, Warning };

struct CFinding {
    int32_t line = 0;
    Level level = Level::Error;
    std::string message;
};

struct CScript {
    std::string name;  // as the engine opened it
    CLoadedScript loaded;
    std::string bytes;
    bool compiled = false;
    std::vector<CFinding> findings;
};

// What a parameter names, and so how the engine looks it up.
enum class Resource { Image, Sound, Font, Script };

struct CResourceParam {
    const char* tag;
    const char* param;
    Resource kind;
};

constexpr CResourceParam kResourceParams[] = {
    {"lyc", "file", Resource::Image},
    {"lyc", "mask", Resource::Image},
    {"anime", "file", Resource::Image},
    {"anime", "mask", Resource::Image},
    {"slider", "background_path", Resource::Image},
    {"slider", "controller_path", Resource::Image},
    {"trans", "rule", Resource::Image},
    {"load", "rule", Resource::Image},
    {"glyph", "layer", Resource::Image},
    {"glyph", "rplayer", Resource::Image},
    {"avoid", "file", Resource::Image},
    {"lyedit", "file", Resource::Image},  // the picture blend draws over the layer
    {"splay", "file", Resource::Sound},
    {"sfadein", "file", Resource::Sound},
    {"sxfade", "file", Resource::Sound},
    {"seplay", "file", Resource::Sound},
    {"sefadein", "file", Resource::Sound},
    {"voice", "file", Resource::Sound},
    {"font", "face", Resource::Font},
    {"font", "rubyface", Resource::Font},
    {"fontdefault", "face", Resource::Font},
    {"fontdefault", "rubyface", Resource::Font},
    {"rclick", "file", Resource::Script},
    {"macroadd", "file", Resource::Script},
};

// Tags whose file and label say where the script goes.
bool LeadsSomewhere(const std::string& tag)
{
    return tag == "jump" || tag == "call" || tag == "link" || tag == "lyevent" || tag == "lytween" ||
           tag.rfind("seton", 0) == 0;
}

// Handlers: they jump unless call=1, so a return in their code ends the game.
bool IsHandler(const std::string& tag) { return tag == "link" || tag == "lyevent" || tag.rfind("seton", 0) == 0; }

// Tags after which the script does not run on into the next block by itself.
bool EndsTheWay(const std::string& tag)
{
    return tag == "jump" || tag == "stop" || tag == "wait" || tag == "@" || tag == "exit" || tag == "rp";
}

class CLint {
public:
    explicit CLint(std::string prefix) : m_prefix(std::move(prefix)) {}

    int Run()
    {
        ReadConfiguration();
        // The boot script first, then the macro files, then every script file of
        // the game; scripts named by literal targets are added as they are found.
        CScript* boot = Load(m_boot);
        if (!boot) m_configFindings.push_back({m_bootLine, Level::Error, "the boot script " + m_boot + " cannot be opened"});
        m_macroFiles.push_back("macro.iet");
        Load("macro.iet");
        for (const std::string& name : GameScriptFiles()) Load(name);
        for (size_t i = 0; i < m_order.size(); ++i) FollowReferences(*m_order[i]);
        CollectMacros();
        // By index: a check may still find a script, which is then checked too.
        for (size_t i = 0; i < m_order.size(); ++i) Check(*m_order[i]);
        return Report();
    }

private:
    // ---- the game ----

    void ReadConfiguration()
    {
        CIni ini;
        std::string text;
        CQuorvelPackFile file;
        if (!file.Open("system.ini") && !file.ReadAll(text)) ini.Load(text);
        m_boot = ini.GetString("WINDOWS", "BOOT", "main.iet");
        m_utf8 = Lower(ini.Get("WINDOWS", "CHARSET")) == "utf-8";
        m_loader.SetCharRule(m_utf8 ? CharRule::Utf8 : CharRule::ShiftJis);
        m_compute.registerQuoteChar('\'');
        m_compute.setCharset(m_utf8 ? ScriptCharset::Utf8 : ScriptCharset::ShiftJis);
        // Where BOOT is set, for a missing boot script.
        int32_t line = 1;
        for (size_t at = 0; at < text.size(); ++at) {
            if (text.compare(at, 5, "BOOT=") == 0 && (at == 0 || text[at - 1] == '\n')) m_bootLine = line;
            if (text[at] == '\n') ++line;
        }
        m_tagTable = m_loader.TagTable();
    }

    // Every .iet file in the folder tree and in the archive, as the engine names them.
    std::vector<std::string> GameScriptFiles()
    {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::recursive_directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
            if (!it->is_regular_file(error)) continue;
            const std::string path = it->path().lexically_relative(".").generic_string();
            if (EndsWith(Lower(path), ".iet")) names.push_back(EngineName(path));
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> members;
        if (!GetPackPath().empty() && !CPackFile::ListArchive(GetPackPath(), members)) {
            for (const std::string& member : members)
                if (EndsWith(Lower(member), ".iet")) names.push_back(member);
        }
        return names;
    }

    static std::string Key(const std::string& name) { return Lower(EngineName(name)); }

    // Loads a script as the engine's LoadScript does (name, then name.iet).
    // Null when neither opens; a script that opens but cannot be read, or a
    // damaged compiled one, is kept with that finding.
    CScript* Load(const std::string& requested)
    {
        const std::string name = EngineName(requested);
        for (const std::string& key : {Key(name), Key(name + ".iet")}) {
            auto it = m_scripts.find(key);
            if (it != m_scripts.end()) return it->second.get();
        }
        if (m_missing.count(Key(name))) return nullptr;
        // The loader's own order: the name, then the name with .iet.
        auto script = std::make_unique<CScript>();
        CQuorvelPackFile file;
        script->name = name;
        if (file.Open(script->name)) {
            script->name = name + ".iet";
            if (file.Open(script->name)) {
                m_missing.insert(Key(name));
                return nullptr;
            }
        }
        std::string reason;
        if (file.ReadAll(script->bytes)) {
            script->findings.push_back({1, Level::Error, "the script cannot be read"});
        } else if (m_loader.LoadFromMemory(script->bytes, script->loaded, &reason)) {
            script->findings.push_back({1, Level::Error, "damaged compiled script: " + reason});
        }
        script->compiled = CCompiledScript::IsCompiled(script->bytes);
        CScript* kept = script.get();
        m_scripts[Key(kept->name)] = std::move(script);
        m_order.push_back(kept);
        return kept;
    }

    // Loads the scripts a script names with literal values.
    void FollowReferences(CScript& script)
    {
        for (const CScriptBlock& block : script.loaded.blocks) {
            const std::string& file = block.Get("file");
            if (file.empty() || !IsLiteral(file)) continue;
            if (LeadsSomewhere(block.name) || block.name == "rclick" || block.name == "macroadd") Load(file);
            if (block.name == "macroadd" &&
                std::find(m_macroFiles.begin(), m_macroFiles.end(), file) == m_macroFiles.end())
                m_macroFiles.push_back(file);
        }
    }

    void CollectMacros()
    {
        for (const std::string& file : m_macroFiles) {
            CScript* script = Load(file);
            if (!script) continue;
            for (const auto& [label, index] : script->loaded.labels) m_macros.insert(label);
        }
    }

    // ---- checks of one script ----

    void Check(CScript& script)
    {
        for (const std::string& error : script.loaded.errors) ParserError(script, error);
        if (!script.compiled) CheckCharacters(script);
        CheckPairs(script);
        for (const CScriptBlock& block : script.loaded.blocks) {
            if (block.line <= 0) continue;  // made by the parser
            CheckName(script, block);
            CheckExpressions(script, block);
            CheckResources(script, block);
            if (LeadsSomewhere(block.name)) CheckTarget(script, block);
        }
    }

    // Parser errors are "(line): message" in the script's character set.
    void ParserError(CScript& script, const std::string& error)
    {
        int32_t line = 0;
        std::string message = error;
        const size_t close = error.find("): ");
        if (!error.empty() && error[0] == '(' && close != std::string::npos) {
            line = CIni::Atoi(std::string_view(error).substr(1, close - 1));
            message = error.substr(close + 3);
        }
        if (!m_utf8) message = platform::ShiftJisToUtf8(message);
        script.findings.push_back({line, Level::Error, message});
    }

    void CheckCharacters(CScript& script)
    {
        const std::string_view text = script.bytes;
        int32_t line = 1;
        int32_t firstWideLine = 0;
        for (size_t at = 0; at < text.size();) {
            const CUtf8Char c = DecodeUtf8(text.substr(at));
            if (!c.valid) {
                // Not UTF-8: right for a Shift_JIS game, a mistake in a UTF-8 one.
                if (m_utf8)
                    script.findings.push_back({line, Level::Error, "the bytes are not valid UTF-8, but system.ini sets CHARSET=utf-8"});
                return;
            }
            if (c.code == '\n') ++line;
            if (c.code >= 0x80 && firstWideLine == 0) firstWideLine = line;
            at += c.length;
        }
        if (firstWideLine != 0 && !m_utf8)
            script.findings.push_back({firstWideLine, Level::Error,
                                       "the script is written in UTF-8, but system.ini has no CHARSET=utf-8"});
    }

    void CheckName(CScript& script, const CScriptBlock& block)
    {
        const std::string& name = block.name;
        if (name == "print" || name == "@") return;
        if (std::find(std::begin(kEngineTagNames), std::end(kEngineTagNames), name) != std::end(kEngineTagNames)) return;
        if (m_macros.count(name)) return;
        if (m_tagTable && m_tagTable->GetSections().count(name)) return;
        script.findings.push_back({block.line, Level::Error, "unknown tag or undefined macro: " + Shown(name)});
    }

    void CheckExpressions(CScript& script, const CScriptBlock& block)
    {
        for (const auto& [key, value] : block.params) {
            if (IsLiteral(value) || block.name == "lua") continue;
            // Only the first evaluation is known; "$$" evaluates what it gives.
            size_t dollars = 0;
            while (dollars < value.size() && value[dollars] == '$') ++dollars;
            if (!m_compute.isWellFormed(std::string_view(value).substr(dollars)))
                script.findings.push_back({block.line, Level::Error,
                                           "the value of " + key + " is no expression: " + Shown(value)});
        }
    }

    void CheckResources(CScript& script, const CScriptBlock& block)
    {
        for (const CResourceParam& entry : kResourceParams) {
            if (block.name != entry.tag || !block.Has(entry.param)) continue;
            const std::string& value = block.Get(entry.param);
            if (value.empty() || !IsLiteral(value)) continue;
            bool found = true;
            const char* what = "";
            switch (entry.kind) {
            case Resource::Image:
                found = OpensWithExtensions(value, {"png", "PNG", "jpg", "jpeg", "JPG", "JPEG"});
                what = "picture";
                break;
            case Resource::Sound:
                found = OpensWithExtensions(value, {"ogg", "OGG", "wav", "WAV"});
                what = "sound";
                break;
            case Resource::Font: {
                // A face is an installed family unless it names a font file.
                const std::string extension = Lower(CFileName(value).GetExtension());
                if (extension != "ttf" && extension != "otf" && extension != "ttc") continue;
                found = Opens(value);
                what = "font file";
                break;
            }
            case Resource::Script:
                found = Load(value) != nullptr;
                what = "script";
                break;
            }
            if (!found)
                script.findings.push_back({block.line, Level::Error,
                                           std::string(what) + " not found: " + entry.param + "=" + Shown(value)});
        }
    }

    void CheckTarget(CScript& script, const CScriptBlock& block)
    {
        if (!block.Has("file") && !block.Has("label")) return;
        const std::string& file = block.Get("file");
        const std::string& label = block.Get("label");
        if (!IsLiteral(file)) return;
        CScript* target = file.empty() ? &script : Load(file);
        if (!target) {
            script.findings.push_back({block.line, Level::Error, "script not found: file=" + Shown(file)});
            return;
        }
        int32_t index = 0;
        if (!label.empty()) {
            if (!IsLiteral(label)) return;
            auto it = target->loaded.labels.find(label);
            if (it == target->loaded.labels.end()) {
                script.findings.push_back({block.line, Level::Error,
                                           "label not found: " + Shown(label) + " in " + ShownName(target->name)});
                return;
            }
            index = it->second;
        }
        if (IsHandler(block.name) && block.Get("call", "0") == "0") CheckHandlerEnd(script, block, *target, index);
    }

    // A handler without call=1 jumps; code that then reaches a return has
    // nowhere to return to and ends the game.
    void CheckHandlerEnd(CScript& script, const CScriptBlock& handler, const CScript& target, int32_t index)
    {
        const auto& blocks = target.loaded.blocks;
        for (size_t i = static_cast<size_t>(index); i < blocks.size(); ++i) {
            const std::string& name = blocks[i].name;
            if (EndsTheWay(name)) return;
            if (name == "return") {
                script.findings.push_back(
                    {handler.line, Level::Error,
                     handler.name + " without call=1 leads to the return at " + ShownName(target.name) + ":" +
                         std::to_string(blocks[i].line) + ": the game would end when it fires"});
                return;
            }
        }
    }

    // Tags that open something another tag must close.
    void CheckPairs(CScript& script)
    {
        int32_t tweenset = 0, ruby = 0;
        int32_t fonts = 0, messageLayers = 0;
        for (const CScriptBlock& block : script.loaded.blocks) {
            const std::string& name = block.name;
            const int32_t line = block.line;
            if (name == "tweenset") {
                if (tweenset) script.findings.push_back({line, Level::Error, "tweenset inside a tweenset that is still open"});
                else tweenset = line;
            } else if (name == "/tweenset") {
                if (!tweenset) script.findings.push_back({line, Level::Error, "/tweenset without tweenset"});
                tweenset = 0;
            } else if (name == "ruby") {
                if (ruby) script.findings.push_back({line, Level::Error, "ruby inside a ruby that is still open"});
                else ruby = line;
            } else if (name == "/ruby") {
                if (!ruby) script.findings.push_back({line, Level::Error, "/ruby without ruby"});
                ruby = 0;
            } else if (name == "font") {
                ++fonts;
            } else if (name == "/font") {
                if (fonts == 0) script.findings.push_back({line, Level::Warning, "/font without font"});
                else --fonts;
            } else if (name == "chgmsg") {
                if (block.Get("stack") != "0") ++messageLayers;
            } else if (name == "/chgmsg") {
                if (messageLayers == 0) script.findings.push_back({line, Level::Warning, "/chgmsg without chgmsg"});
                else --messageLayers;
            }
        }
        if (tweenset) script.findings.push_back({tweenset, Level::Error, "tweenset without /tweenset"});
        if (ruby) script.findings.push_back({ruby, Level::Error, "ruby without /ruby"});
    }

    // Script text as the terminal shows it (UTF-8).
    std::string Shown(const std::string& text) const { return m_utf8 ? text : platform::ShiftJisToUtf8(text); }

    // ---- output ----

    void Print(const std::string& file, const CFinding& finding)
    {
        std::printf("%s:%d: %s: %s\n", (m_prefix + file).c_str(), finding.line,
                    finding.level == Level::Error ? "error" : "warning", finding.message.c_str());
        if (finding.level == Level::Error) m_errors = true;
    }

    int Report()
    {
        for (const CFinding& finding : m_configFindings) Print("system.ini", finding);
        for (CScript* script : m_order) {
            std::stable_sort(script->findings.begin(), script->findings.end(),
                             [](const CFinding& a, const CFinding& b) { return a.line < b.line; });
            for (const CFinding& finding : script->findings) Print(ShownName(script->name), finding);
        }
        return m_errors ? 1 : 0;
    }

    std::string m_prefix;
    std::string m_boot;
    int32_t m_bootLine = 1;
    bool m_utf8 = false;
    CScriptLoader m_loader;
    std::shared_ptr<const CIni> m_tagTable;
    CCompute m_compute;
    std::map<std::string, std::unique_ptr<CScript>> m_scripts;  // by lower-case engine name
    std::vector<CScript*> m_order;                              // in the order they were found
    std::set<std::string> m_missing;
    std::vector<std::string> m_macroFiles;
    std::set<std::string> m_macros;
    std::vector<CFinding> m_configFindings;
    bool m_errors = false;
};

int Main(int argc, char** argv)
{
    std::string game;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "-h" || word == "-help" || word == "--help") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (word.size() > 1 && word[0] == '-') {
            std::fprintf(stderr, "quorvel-lint: unknown option %s (see quorvel-lint --help)\n", word.c_str());
            return 2;
        }
        if (!game.empty()) {
            std::fprintf(stderr, "quorvel-lint: more than one GAME (see quorvel-lint --help)\n");
            return 2;
        }
        game = word;
    }
    if (game.empty()) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    // The engine runs in the game folder and opens every name from there.
    if (!platform::DirectoryExists(game) || platform::SetCurrentDirectory(game)) {
        std::fprintf(stderr, "quorvel-lint: the game folder %s cannot be read\n", game.c_str());
        return 2;
    }
    if (Opens("root.pfs")) SetPackPath("root.pfs");
    while (game.size() > 1 && game.back() == '/') game.pop_back();
    CLint lint(game == "." ? std::string() : game + "/");
    return lint.Run();
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) { return quorvel::Main(argc, argv); }
