// The engine's parser: blocks, labels, line tags, the preprocessor, automatic
// insertions, if/loop pairing and lua bodies.
#include "script/quorvel_parser.h"

#include <algorithm>

#include "config/ini.h"
#include "platform/platform.h"

namespace quorvel {

namespace {

constexpr std::string_view kLuaEnd = "[/lua]";

bool OnlySpaces(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

CQuorvelParser::CQuorvelParser(std::shared_ptr<const CIni> tagTable) : m_tagTable(std::move(tagTable))
{
    AddCharCommand('@');
    SetLineHeads("*");
    AddTagBrackets('[', ']');
    AddLineComment("//");
    AddLineComment(";");
    AddBlockComment("/*", "*/");
    SetLineTagsFromLetters(true);
    SetEscape('\\');
}

CQuorvelParser::~CQuorvelParser() = default;

std::shared_ptr<const CIni> CQuorvelParser::ReadTagTable()
{
    auto table = std::make_shared<CIni>();
    if (table->Open("tag.ini", CIni::CharRule::ShiftJis)) return nullptr;
    return table;
}

void CQuorvelParser::TakeResult(std::vector<CScriptBlock>& blocks, ScriptLabels& labels, std::vector<std::string>& errors)
{
    blocks = std::move(m_blocks);
    labels = std::move(m_labels);
    errors = std::move(m_errors);
    m_blocks.clear();
    m_labels.clear();
    m_errors.clear();
}

void CQuorvelParser::SetText(std::string_view text, CharRule rule)
{
    // Editors on Windows start UTF-8 files with a byte-order mark. Read as a
    // character it would become text and push a first-line label or line tag
    // off its line start.
    if (rule == CharRule::Utf8 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    CScriptParser::SetText(text, rule);
    // About one block per line in a scenario; room for them up front spares
    // the list its regrowing. The count of newlines is bounded by the size so
    // that a text of bare newlines does not reserve for blocks it never makes.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    m_blocks.reserve(m_blocks.size() + std::min(lines, text.size() / 32 + 16));
}

void CQuorvelParser::Parse()
{
    CScriptParser::Parse();
    if (!InInlineParse()) CloseOpenPairs();
}

// ---- results ----------------------------------------------------------------

void CQuorvelParser::AddError(std::string_view message, std::string_view tail, std::string_view more)
{
    AddErrorAt(GetLine(), message, tail, more);
}

void CQuorvelParser::AddErrorAt(int32_t line, std::string_view message, std::string_view tail, std::string_view more)
{
    // Our messages are written in UTF-8; the error list is script text, so a
    // Shift_JIS game gets them in Shift_JIS around its own raw bytes.
    auto scriptText = [this](std::string_view text) {
        return GetCharRule() == CharRule::ShiftJis && !text.empty() ? platform::Utf8ToShiftJis(text)
                                                                    : std::string(text);
    };
    std::string error = "(" + std::to_string(line) + "): ";
    error += scriptText(message);
    error += tail;
    error += scriptText(more);
    m_errors.push_back(std::move(error));
}

void CQuorvelParser::Append(std::string name, Params params, int32_t line)
{
    m_blocks.emplace_back(std::move(name), std::move(params), line);
}

int32_t CQuorvelParser::AppendGoto()
{
    m_blocks.emplace_back(kGotoTag, Params{}, 0);
    return static_cast<int32_t>(m_blocks.size() - 1);
}

void CQuorvelParser::SetIndex(int32_t block, int32_t target)
{
    m_blocks[static_cast<size_t>(block)].params[kIndexParam] = std::to_string(target);
}

// An if or loop left open at the end of the file would send its false branch
// (and the jumps that end its branches) to index 0, restarting the file in the
// same frame for as long as the condition stays false. They are closed at the
// end of the file instead, and the author is told.
void CQuorvelParser::CloseOpenPairs()
{
    const auto end = static_cast<int32_t>(m_blocks.size());
    for (const CIfEntry& entry : m_ifStack) {
        if (entry.pending != -1) SetIndex(entry.pending, end);
        for (int32_t jump : entry.endJumps) SetIndex(jump, end);
        AddErrorAt(m_blocks[static_cast<size_t>(entry.opener)].line, "if に対応する /if が見つかりません。");
    }
    for (int32_t loop : m_loopStack) {
        SetIndex(loop, end);
        AddErrorAt(m_blocks[static_cast<size_t>(loop)].line, "loop に対応する /loop が見つかりません。");
    }
    m_ifStack.clear();
    m_loopStack.clear();
}

// ---- callbacks --------------------------------------------------------------

void CQuorvelParser::OnCharCommand(char c) { Append(std::string(1, c), {}, GetLine()); }

void CQuorvelParser::OnLineCommand(char prefix, const std::string& word, const Values& values)
{
    if (prefix == '*') {
        m_labels.insert_or_assign(word, static_cast<int32_t>(m_blocks.size()));
        return;
    }
    if (prefix != 0 && prefix != m_lineTagPrefix) return;

    Params params;
    if (!values.empty() && !m_tagTable) {
        AddError("スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。");
        return;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& name = m_tagTable->Get(word, std::to_string(i));
        if (name.empty()) {
            AddError("スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、"
                     "不足しているため、無視されます。");
            return;
        }
        params.insert_or_assign(name, values[i]);
    }
    OnTag('[', ']', word, params);
}

void CQuorvelParser::OnTag(char, char, const std::string& name, Params& params)
{
    // The jump block is the parser's alone. A vertical tab cannot be typed,
    // but a file can hold one: a jump written into the script would lead
    // wherever it says, or without a target back to the top of the file.
    if (!name.empty() && name[0] == '\v') return AddError("タグ名に使えない文字があります。無視されます。");
    const int32_t next = static_cast<int32_t>(m_blocks.size());
    if (!name.empty() && name[0] == '&') {
        Preprocess(name, params);
    } else if (name == "if") {
        m_ifStack.push_back(CIfEntry{next, next, {}});
        Append(name, std::move(params), GetLine());
    } else if (name == "elseif") {
        if (m_ifStack.empty()) return AddError("elseif に対応する if が見つかりません。");
        CIfEntry& entry = m_ifStack.back();
        if (entry.pending == -1) return AddError("else の次に elseif がきています。");
        entry.endJumps.push_back(AppendGoto());
        const int32_t branch = next + 1;
        SetIndex(entry.pending, branch);
        entry.pending = branch;
        Append(name, std::move(params), GetLine());
    } else if (name == "else") {
        if (m_ifStack.empty()) return AddError("else に対応する if が見つかりません。");
        CIfEntry& entry = m_ifStack.back();
        if (entry.pending == -1) return AddError("else の次に else がきています。");
        entry.endJumps.push_back(AppendGoto());
        SetIndex(entry.pending, next + 1);
        entry.pending = -1;
    } else if (name == "/if") {
        if (m_ifStack.empty()) return AddError("/if に対応する if が見つかりません。");
        const CIfEntry& entry = m_ifStack.back();
        if (entry.pending != -1) SetIndex(entry.pending, next);
        for (int32_t jump : entry.endJumps) SetIndex(jump, next);
        m_ifStack.pop_back();
    } else if (name == "loop") {
        m_loopStack.push_back(next);
        Append(name, std::move(params), GetLine());
    } else if (name == "/loop") {
        if (m_loopStack.empty()) return AddError("/loop に対応する loop が見つかりません。");
        const int32_t loop = m_loopStack.back();
        m_loopStack.pop_back();
        SetIndex(AppendGoto(), loop);
        SetIndex(loop, next + 1);
    } else if (name == "lua") {
        CaptureLua(params);
        Append(name, std::move(params), GetLine());
    } else {
        Append(name, std::move(params), GetLine());
    }
}

// The body of a lua tag is Lua source, not script: it is taken raw up to
// "[/lua]", stepping over whole characters so that a trail byte never starts
// the closer.
void CQuorvelParser::CaptureLua(Params& params)
{
    const std::string_view text = Text();
    const size_t start = Position();
    size_t pos = start;
    while (pos < text.size() && text.compare(pos, kLuaEnd.size(), kLuaEnd) != 0) pos += CharLength(pos);
    if (pos >= text.size()) {
        AdvanceTo(text.size());
        return;
    }
    params.insert_or_assign("script", std::string(text.substr(start, pos - start)));
    AdvanceTo(pos + kLuaEnd.size());
}

void CQuorvelParser::Preprocess(const std::string& name, const Params& params)
{
    auto find = [&params](const char* key) -> const std::string* {
        auto it = params.find(key);
        return it == params.end() ? nullptr : &it->second;
    };

    if (name == "&linetag") {
        const std::string* allow = find("allow");
        const std::string* prefix = find("prefix");
        if (allow && CIni::Atoi(*allow) != 0 && prefix && !prefix->empty()) {
            AddLineHead((*prefix)[0]);
            SetLineTagsFromLetters(false);
            m_lineTagPrefix = (*prefix)[0];
        } else {
            SetLineHeads("*");
            SetLineTagsFromLetters(allow && CIni::Atoi(*allow) != 0);
            m_lineTagPrefix = 0;
        }
    } else if (name == "&scpsupport") {
        const std::string* mode = find("mode");
        if (params.empty() || (mode && *mode == "init")) {
            m_lineEndTable.clear();
        } else if (mode && (*mode == "add" || *mode == "addsp")) {
            const std::string* command = find("command");
            std::string insert;
            if (command && !command->empty() && (*command)[0] == '@') insert = "@";
            else insert = "[" + (command ? *command : std::string()) + "]";
            const std::string* character = find("char");
            m_lineEndTable[character ? *character : std::string()] += insert;
        } else {
            AddError("&scpsupport modeパラメータが不正です。");
        }
    } else if (name == "&autoinsert") {
        const std::string* target = find("target");
        const std::string* command = find("command");
        const std::string text = command ? *command : std::string();
        if (!target) return;
        if (*target == "blankline") m_blankLineText = text;
        else if (*target == "linehead") m_lineHeadText = text;
        else if (*target == "lineend") m_lineEndText = text;
    } else {
        AddError("未知のプリプロセッサ ", name, " が見つかりました。無視されます。");
    }
}

// ---- text and automatic insertion --------------------------------------------

// Inserted text is parsed from a copy: a preprocessor command inside it may
// change the very setting it came from.
void CQuorvelParser::Insert(std::string text)
{
    if (text.empty() || InInlineParse()) return;
    const size_t runStart = m_runStart;
    ParseInline(text);
    m_runStart = runStart;
}

void CQuorvelParser::OnLineStart() { Insert(m_lineHeadText); }

void CQuorvelParser::OnBlankLine() { Insert(m_blankLineText); }

void CQuorvelParser::OnTextLineEnd(std::string_view lastChar)
{
    if (InInlineParse()) return;
    auto entry = m_lineEndTable.find(std::string(lastChar));
    if (entry == m_lineEndTable.end()) entry = m_lineEndTable.find(std::string());
    if (entry != m_lineEndTable.end()) Insert(entry->second);
    Insert(m_lineEndText);
}

void CQuorvelParser::ParseText()
{
    m_runStart = Position();
    CScriptParser::ParseText();
}

void CQuorvelParser::OnText(std::string& text)
{
    // Leading spaces go, except that "\ " after them keeps the escaped space:
    // that is how a text line starts with a space.
    const std::string_view source = Text().substr(m_runStart);
    const size_t spaces = std::min(source.find_first_not_of(' '), source.size());
    size_t drop = 0;
    if (source.compare(spaces, 2, "\\ ") == 0) drop = spaces;
    else drop = std::min(text.find_first_not_of(' '), text.size());
    if (OnlySpaces(std::string_view(text).substr(drop))) return;
    text.erase(0, drop);
    Params params;
    params.emplace("data", std::move(text));
    Append("print", std::move(params), GetLine());
}

}  // namespace quorvel
