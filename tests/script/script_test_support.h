// Helpers of the script tests: a parse of a text rendered as short lines, so
// that a table of cases reads like the script it describes.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini.h"
#include "script/quorvel_parser.h"

namespace quorvel::test {

// "line name key=value ..." with the vertical tab of generated names shown as
// "^", so the jump block reads "0 ^goto ^index=5".
inline std::string Describe(const CScriptBlock& block)
{
    std::string out = std::to_string(block.line) + " " + block.name;
    for (const auto& [key, value] : block.params) out += " " + key + "=" + value;
    for (char& c : out) {
        if (c == '\v') c = '^';
    }
    return out;
}

inline std::vector<std::string> Describe(const std::vector<CScriptBlock>& blocks)
{
    std::vector<std::string> out;
    for (const CScriptBlock& block : blocks) out.push_back(Describe(block));
    return out;
}

struct Parsed {
    std::vector<std::string> blocks;
    std::map<std::string, int32_t> labels;
    std::vector<std::string> errors;
    std::vector<CScriptBlock> raw;
};

inline std::shared_ptr<const CIni> TagIni(std::string_view text)
{
    auto ini = std::make_shared<CIni>();
    ini->Load(text, CIni::CharRule::ShiftJis);
    return ini;
}

inline Parsed ParseScript(std::string_view text, CScriptParser::CharRule rule = CScriptParser::CharRule::Utf8,
                          std::shared_ptr<const CIni> tags = nullptr)
{
    CQuorvelParser parser(std::move(tags));
    parser.SetText(text, rule);
    parser.Parse();
    Parsed parsed;
    ScriptLabels labels;
    parser.TakeResult(parsed.raw, labels, parsed.errors);
    parsed.blocks = Describe(parsed.raw);
    parsed.labels.insert(labels.begin(), labels.end());
    return parsed;
}

}  // namespace quorvel::test
