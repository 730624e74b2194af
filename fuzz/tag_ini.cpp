// Fuzz target: a game folder holding tag.ini and a script, the script loaded
// the way the engine loads one (the loader reads tag.ini on the first parse
// and parses with its line tags), under the Shift_JIS and the UTF-8 rules.
// The input is tag.ini, then the script after the separator of game_folder.h.
// Checks that every jump the parser made lands inside the script, that every
// label does, and that the compiled form reads back into the same blocks.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini.h"
#include "fs/pack_file.h"
#include "game_folder.h"
#include "script/compiled_script.h"
#include "script/quorvel_parser.h"
#include "script/script_loader.h"

namespace {

using namespace quorvel;

bool Same(const std::vector<CScriptBlock>& a, const std::vector<CScriptBlock>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].params != b[i].params || a[i].line != b[i].line) return false;
    return true;
}

void Check(const CLoadedScript& script, bool roundTrip)
{
    const auto end = static_cast<int64_t>(script.blocks.size());
    for (const CScriptBlock& block : script.blocks) {
        // The blocks the parser pairs always carry their target.
        if (block.name != kGotoTag && block.name != "if" && block.name != "elseif" && block.name != "loop") continue;
        const std::string& index = block.Get(kIndexParam);
        int64_t target = -1;
        const auto [rest, error] = std::from_chars(index.data(), index.data() + index.size(), target);
        if (error != std::errc() || rest != index.data() + index.size() || target < 0 || target > end) std::abort();
    }
    for (const auto& [name, index] : script.labels)
        if (index < 0 || index > end) std::abort();
    if (!roundTrip) return;
    std::vector<CScriptBlock> blocks;
    ScriptLabels labels;
    if (CCompiledScript::Read(CCompiledScript::Write(script.blocks, script.labels), blocks, labels)) std::abort();
    if (!Same(script.blocks, blocks) || labels != script.labels) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return fuzz::KeepArtifactsHere(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::CGameFolder folder("tag-ini");
    const std::vector<std::string_view> files = fuzz::SplitFiles(data, size);
    if (files.size() < 2) return 0;
    folder.write("tag.ini", files[0]);
    folder.write("start.iet", files[1]);
    // The compiled form stores texts up to their first zero byte.
    const bool roundTrip = files[0].find('\0') == std::string_view::npos &&
                           files[1].find('\0') == std::string_view::npos;
    {
        fuzz::CInFolder inside(folder.path());
        for (auto rule : {CScriptLoader::CharRule::ShiftJis, CScriptLoader::CharRule::Utf8}) {
            ClearArchiveCaches();
            CScriptLoader loader(rule);
            std::string opened;
            CLoadedScript script;
            if (loader.Load("start", opened, script)) continue;
            // A file that is a compiled script holds what it holds.
            if (!CCompiledScript::IsCompiled(files[1])) Check(script, roundTrip);
        }
    }
    folder.clear();
    return 0;
}
