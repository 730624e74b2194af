// The engine's parser: blocks, labels, line tags, the preprocessor, automatic
// insertions, if/loop pairing and lua bodies.
#include "script/quorvel_parser.h"

#include "app/ini.h"

namespace quorvel {

CQuorvelParser::CQuorvelParser(std::shared_ptr<const CIni> tagTable) : m_tagTable(std::move(tagTable)) {}
CQuorvelParser::~CQuorvelParser() = default;
std::shared_ptr<const CIni> CQuorvelParser::ReadTagTable() { return nullptr; }
void CQuorvelParser::TakeResult(std::vector<CScriptBlock>& blocks, ScriptLabels& labels, std::vector<std::string>& errors)
{
    blocks = std::move(m_blocks);
    labels = std::move(m_labels);
    errors = std::move(m_errors);
    m_blocks.clear();
    m_labels.clear();
    m_errors.clear();
}
void CQuorvelParser::Parse() { CScriptParser::Parse(); }
void CQuorvelParser::OnCharCommand(char) {}
void CQuorvelParser::OnLineCommand(char, const std::string&, const Values&) {}
void CQuorvelParser::OnTag(char, char, const std::string&, Params&) {}
void CQuorvelParser::OnLineStart() {}
void CQuorvelParser::OnText(std::string&) {}
void CQuorvelParser::OnTextLineEnd(std::string_view) {}
void CQuorvelParser::OnBlankLine() {}
void CQuorvelParser::ParseText() { CScriptParser::ParseText(); }

}  // namespace quorvel
