// Fuzzes the engine's parser under the Shift_JIS and UTF-8 rules, with and
// without a tag table, and checks that the compiled form of what it made
// reads back into the same blocks and labels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "config/ini.h"
#include "script/compiled_script.h"
#include "script/quorvel_parser.h"

namespace {

bool Same(const std::vector<quorvel::CScriptBlock>& a, const std::vector<quorvel::CScriptBlock>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].params != b[i].params || a[i].line != b[i].line) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using quorvel::CScriptParser;
    static const auto tagTable = [] {
        auto ini = std::make_shared<quorvel::CIni>();
        ini->Load("[v]\n0=file\n1=text\n[if]\n0=estimate\n[lua]\n0=x\n", quorvel::CIni::CharRule::ShiftJis);
        return std::shared_ptr<const quorvel::CIni>(ini);
    }();

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (auto rule : {CScriptParser::CharRule::ShiftJis, CScriptParser::CharRule::Utf8}) {
        for (bool withTable : {false, true}) {
            quorvel::CQuorvelParser parser(withTable ? tagTable : nullptr);
            parser.SetText(text, rule);
            parser.Parse();
            std::vector<quorvel::CScriptBlock> blocks, readBlocks;
            quorvel::ScriptLabels labels, readLabels;
            std::vector<std::string> errors;
            parser.TakeResult(blocks, labels, errors);

            // The compiled form stores texts up to their first zero byte.
            if (text.find('\0') != std::string_view::npos) continue;
            const std::string compiled = quorvel::CCompiledScript::Write(blocks, labels);
            if (quorvel::CCompiledScript::Read(compiled, readBlocks, readLabels)) std::abort();
            if (!Same(blocks, readBlocks) || labels != readLabels) std::abort();
        }
    }
    return 0;
}
