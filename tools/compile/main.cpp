// quorvel-compile: checks scenario scripts and writes their compiled form,
// through the engine's own parser and compiled-script writer, so a compiled
// script loads into exactly the blocks and labels of its source.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "config/ini.h"
#include "platform/platform.h"
#include "script/compiled_script.h"
#include "script/script_loader.h"

namespace fs = std::filesystem;

namespace quorvel {
namespace {

// The exit statuses listed here are the ones Main and UsageError return.
constexpr const char* kUsage =
    "usage: quorvel-compile [-charset utf-8|sjis] [-o OUTPUT] PATH\n"
    "\n"
    "PATH is one script file or a game folder (every .iet file below it).\n"
    "Without -o the scripts are only checked: parser errors are reported and\n"
    "nothing is written. With -o a file is compiled into the file OUTPUT (or into\n"
    "the folder OUTPUT under its own name), and a folder's scripts into OUTPUT\n"
    "under their paths below PATH. A script with errors is not written.\n"
    "\n"
    "-charset  the scripts' character set. Default: for a folder, CHARSET of its\n"
    "          system.ini (utf-8 in any letter case is UTF-8); otherwise Shift_JIS.\n"
    "Line tags are read with the tag.ini of the folder (or of the file's folder).\n"
    "Exit status: 0 no errors, 1 errors in the scripts or files, 2 bad usage.\n";

using CharRule = CScriptParser::CharRule;

// Holds the parsed command line. For each option given twice, the later value wins.
struct CArguments {
    std::string path;
    std::string output;
    // Tells a -charset given as Shift_JIS apart from no option at all, since the default depends
    // on whether PATH is a folder.
    bool hasCharset = false;
    CharRule charset = CharRule::ShiftJis;
};

std::string Lower(std::string text)
{
    // The cast to unsigned char keeps bytes above 0x7F valid for std::tolower.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Returns 2, the usage error status, so callers can return it from Main at once.
int UsageError(const std::string& text)
{
    std::fprintf(stderr, "quorvel-compile: %s (see quorvel-compile --help)\n", text.c_str());
    return 2;
}

// True on failure, with the reason in error.
bool ParseArguments(int argc, char** argv, CArguments& out, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "-o" || word == "-charset") {
            if (i + 1 >= argc) {
                error = word + " needs a value";
                return true;
            }
            // Consumes the value, so the loop skips past it.
            const std::string value = argv[++i];
            if (word == "-o") {
                out.output = value;
                continue;
            }
            const std::string name = Lower(value);
            if (name == "utf-8" || name == "utf8") out.charset = CharRule::Utf8;
            else if (name == "sjis" || name == "shift_jis" || name == "cp932") out.charset = CharRule::ShiftJis;
            else {
                error = "unknown character set " + value;
                return true;
            }
            out.hasCharset = true;
        } else if (word.size() > 1 && word[0] == '-') {
            error = "unknown option " + word;
            return true;
        } else if (out.path.empty()) {
            out.path = word;
        } else {
            error = "more than one PATH";
            return true;
        }
    }
    if (out.path.empty()) {
        error = "no PATH";
        return true;
    }
    return false;
}

// Returns true when the file could not be read, like every check built on it here.
bool ReadWholeFile(const fs::path& path, std::string& bytes) { return platform::ReadWholeFile(path.string(), bytes); }

// The game's script character set, as the engine takes it from system.ini.
CharRule FolderCharset(const fs::path& folder)
{
    std::string text;
    // A folder without a readable system.ini falls back to Shift_JIS.
    if (ReadWholeFile(folder / "system.ini", text)) return CharRule::ShiftJis;
    CIni ini;
    ini.Load(text);
    // Only "utf-8" in any case selects UTF-8 here, while -charset also accepts "utf8".
    return Lower(ini.Get("WINDOWS", "CHARSET")) == "utf-8" ? CharRule::Utf8 : CharRule::ShiftJis;
}

std::shared_ptr<const CIni> FolderTagTable(const fs::path& folder)
{
    std::string text;
    // Without a tag.ini the loader gets a null table. tag.ini itself is always read as Shift_JIS,
    // whatever charset the scripts use.
    if (ReadWholeFile(folder / "tag.ini", text)) return nullptr;
    auto table = std::make_shared<CIni>();
    table->Load(text, CIni::CharRule::ShiftJis);
    return table;
}

// One script to compile: where it is read, how it is named in messages, and
// where its compiled form goes (empty: only checked).
struct CJob {
    fs::path source;
    std::string shownName;
    fs::path target;
};

// One loader serves every job, with the charset and tag table fixed when it is built.
class CCompiler {
public:
    CCompiler(CharRule charset, std::shared_ptr<const CIni> tagTable) : m_loader(charset)
    {
        m_loader.SetTagTable(std::move(tagTable));
    }

    // True when the script had errors or could not be read or written.
    bool Run(const CJob& job)
    {
        std::string bytes;
        if (ReadWholeFile(job.source, bytes)) return Fail(job.shownName + ": cannot be read");
        CLoadedScript script;
        std::string reason;
        // This is a failure of the load itself; parser errors in the text are instead collected in
        // script.errors.
        if (m_loader.LoadFromMemory(bytes, script, &reason)) {
            return Fail(job.shownName + ": damaged compiled script: " + reason);
        }
        for (const std::string& error : script.errors) {
            // Error texts are script text; the terminal reads UTF-8.
            const std::string text =
                m_loader.GetCharRule() == CharRule::ShiftJis ? platform::ShiftJisToUtf8(error) : error;
            // The error text follows the shown name with no separator added.
            std::fprintf(stderr, "%s%s\n", job.shownName.c_str(), text.c_str());
        }
        // m_errors counts single errors, while Run's result counts a script once.
        m_errors += script.errors.size();
        // A script with errors is never written, so an older compiled file at its target stays as
        // it was.
        if (!script.errors.empty()) return true;
        if (job.target.empty()) return false;
        return Write(job, CCompiledScript::Write(script.blocks, script.labels));
    }

    size_t Errors() const { return m_errors; }

private:
    // Counts one error and returns true, so callers can return its result directly.
    bool Fail(const std::string& text)
    {
        std::fprintf(stderr, "quorvel-compile: %s\n", text.c_str());
        ++m_errors;
        return true;
    }

    // Written beside the target and renamed into place, so that a failed run
    // never leaves half a script where the engine would load it.
    bool Write(const CJob& job, const std::string& bytes)
    {
        std::error_code ec;
        // A failure to create the folder is ignored here, because it then shows up as the write
        // failing.
        if (job.target.has_parent_path()) fs::create_directories(job.target.parent_path(), ec);
        if (platform::WriteFileAtomic(job.target.string(), bytes, platform::NameMatch::Exact)) return Fail(job.target.string() + ": cannot be written");
        return false;
    }

    CScriptLoader m_loader;
    size_t m_errors = 0;
};

// The extension is compared in lower case, so "MAIN.IET" counts as a script.
bool IsScript(const fs::path& path) { return Lower(path.extension().string()) == ".iet"; }

int Main(int argc, char** argv)
{
    // --help is looked for before parsing, so it wins even beside bad options.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h" || word == "-help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    CArguments args;
    std::string error;
    if (ParseArguments(argc, argv, args, error)) return UsageError(error);

    std::error_code ec;
    const fs::path path = args.path;
    const bool folder = fs::is_directory(path, ec);
    if (!folder && !fs::is_regular_file(path, ec)) return UsageError(args.path + " is neither a file nor a folder");

    // The tag table comes from the folder itself, or from the file's folder, which is "." for a
    // bare name such as "main.iet".
    const fs::path home = folder ? path : path.parent_path().empty() ? fs::path(".") : path.parent_path();
    // -charset comes first, then the folder's system.ini. A single file gets Shift_JIS even if its
    // folder holds a system.ini.
    const CharRule charset = args.hasCharset ? args.charset : folder ? FolderCharset(path) : CharRule::ShiftJis;
    CCompiler compiler(charset, FolderTagTable(home));

    std::vector<CJob> jobs;
    const fs::path output = args.output;
    if (folder) {
        // With OUTPUT the same folder as PATH, each target would be its own source.
        if (!output.empty() && fs::exists(output, ec) && fs::equivalent(output, path, ec)) {
            return UsageError("OUTPUT is the folder of the sources");
        }
        fs::recursive_directory_iterator it(path, ec), end;
        if (ec) return UsageError(args.path + " cannot be listed");
        for (; it != end; it.increment(ec)) {
            // An error partway through the listing ends the walk, and the scripts found so far are
            // still compiled.
            if (ec) break;
            if (!it->is_regular_file(ec) || !IsScript(it->path())) continue;
            // Compiled scripts already written into an output folder inside
            // the game folder are not sources.
            if (!output.empty() && fs::exists(output, ec)) {
                const fs::path relativeToOutput = fs::relative(it->path(), output, ec);
                if (!ec && !relativeToOutput.empty() && *relativeToOutput.begin() != "..") continue;
            }
            const fs::path relative = fs::relative(it->path(), path, ec);
            jobs.push_back({it->path(), relative.generic_string(), output.empty() ? fs::path() : output / relative});
        }
        // Directory order is unspecified, so sorting by name makes messages and writes come in a
        // fixed order.
        std::sort(jobs.begin(), jobs.end(), [](const CJob& a, const CJob& b) { return a.shownName < b.shownName; });
    } else {
        fs::path target = output;
        // An existing folder as OUTPUT receives the file under its own name; any other OUTPUT is
        // the target file itself.
        if (!target.empty() && fs::is_directory(target, ec)) target /= path.filename();
        if (!target.empty() && fs::exists(target, ec) && fs::equivalent(target, path, ec)) {
            return UsageError("OUTPUT is the source itself");
        }
        jobs.push_back({path, args.path, target});
    }

    size_t failed = 0;
    for (const CJob& job : jobs) failed += compiler.Run(job) ? 1 : 0;

    std::printf("%zu script%s %s, %zu with errors\n", jobs.size(), jobs.size() == 1 ? "" : "s",
                output.empty() ? "checked" : "compiled", failed);
    // Any script with errors or unreadable makes the status 1, even if the others compiled.
    return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) { return quorvel::Main(argc, argv); }
