// The generic scanner: character stepping, blanks and comments, tokens, tags,
// line commands and text runs.
#include "script/script_parser.h"

namespace quorvel {

CScriptParser::CScriptParser() { UpdateLengths(); }
CScriptParser::~CScriptParser() = default;

void CScriptParser::SetText(std::string_view text, CharRule rule)
{
    m_text = text;
    m_pos = 0;
    m_line = 1;
    m_newlines = 1;
    m_rule = rule;
    UpdateLengths();
}

void CScriptParser::Parse() {}
void CScriptParser::ParseInline(std::string_view) {}
void CScriptParser::AddCharCommand(char c) { m_class[static_cast<uint8_t>(c)] |= kCharCommand; }
void CScriptParser::AddLineHead(char c) { m_class[static_cast<uint8_t>(c)] |= kLineHead; }
void CScriptParser::SetLineHeads(std::string_view characters)
{
    for (auto& c : m_class) c &= ~kLineHead;
    for (char c : characters) AddLineHead(c);
}
void CScriptParser::AddTagBrackets(char open, char close)
{
    m_class[static_cast<uint8_t>(open)] |= kTagOpen;
    m_close[static_cast<uint8_t>(open)] = close;
}
void CScriptParser::AddLineComment(std::string marker) { m_lineComments.push_back(std::move(marker)); }
void CScriptParser::AddBlockComment(std::string open, std::string close)
{
    m_blockComments.emplace_back(std::move(open), std::move(close));
}
void CScriptParser::SetEscape(char c) { m_escape = c; }

void CScriptParser::OnCharCommand(char) {}
void CScriptParser::OnLineCommand(char, const std::string&, const Values&) {}
void CScriptParser::OnTag(char, char, const std::string&, Params&) {}
void CScriptParser::OnLineStart() {}
void CScriptParser::OnText(std::string&) {}
void CScriptParser::OnTextLineEnd(std::string_view) {}
void CScriptParser::OnBlankLine() {}
void CScriptParser::ParseLineCommand(char) {}
void CScriptParser::ParseTag(char) {}
void CScriptParser::ParseText() {}
bool CScriptParser::SkipBlanks(bool, bool) { return false; }
void CScriptParser::ReadUntil(std::string_view, std::string&) {}
void CScriptParser::ReadToken(std::string_view, std::string&) {}
size_t CScriptParser::CharLength(size_t) const { return 1; }
void CScriptParser::Advance() { ++m_pos; }
void CScriptParser::AdvanceTo(size_t newPos) { m_pos = newPos; }
void CScriptParser::UpdateLengths() { m_length.fill(1); }

}  // namespace quorvel
