// CQuorvelParser: the engine's configuration of the script scanner. Builds the
// block list and label table of one script file, with labels, text blocks,
// line tags from tag.ini, the preprocessor commands, automatic insertions, the
// pairing of if/elseif/else/loop with generated jump blocks, and raw lua bodies.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/script_block.h"
#include "script/script_parser.h"

namespace quorvel {

class CIni;

// Label name -> index of the block that follows the label.
using ScriptLabels = std::unordered_map<std::string, int32_t>;

// The name of the generated jump block and of its target parameter. Both
// begin with a vertical tab, which no script can type; the parser refuses a
// tag name that starts with one.
inline constexpr const char* kGotoTag = "\vgoto";
inline constexpr const char* kIndexParam = "\vindex";

class CQuorvelParser : public CScriptParser {
public:
    // tagTable: the contents of tag.ini, or null when the game has none.
    explicit CQuorvelParser(std::shared_ptr<const CIni> tagTable = nullptr);
    ~CQuorvelParser() override;

    // Reads "tag.ini" through the pack-aware file class (a plain file first,
    // then the archives) with Shift_JIS rules. Null when there is none.
    static std::shared_ptr<const CIni> ReadTagTable();

    // The result so far. Error texts are "(" + line + "): " + message, in the
    // script's character set.
    const std::vector<CScriptBlock>& GetBlocks() const { return m_blocks; }
    const ScriptLabels& GetLabels() const { return m_labels; }
    const std::vector<std::string>& GetErrors() const { return m_errors; }
    // Hands the result over, leaving the parser empty.
    void TakeResult(std::vector<CScriptBlock>& blocks, ScriptLabels& labels, std::vector<std::string>& errors);

    void SetText(std::string_view text, CharRule rule) override;
    void Parse() override;

protected:
    void OnCharCommand(char c) override;
    void OnLineCommand(char prefix, const std::string& word, const Values& values) override;
    void OnTag(char open, char close, const std::string& name, Params& params) override;
    void OnLineStart() override;
    void OnText(std::string& text) override;
    void OnTextLineEnd(std::string_view lastChar) override;
    void OnBlankLine() override;
    void ParseText() override;

private:
    struct CIfEntry {
        int32_t opener = 0;    // the if block
        int32_t pending = -1;  // the if/elseif whose false branch is open; -1 after else
        std::vector<int32_t> endJumps;
    };

    // Adds an error at the current line; message is UTF-8 and is stored in
    // the script's character set.
    void AddError(std::string_view message, std::string_view tail = {}, std::string_view more = {});
    void AddErrorAt(int32_t line, std::string_view message, std::string_view tail = {}, std::string_view more = {});
    void Append(std::string name, Params params, int32_t line);
    int32_t AppendGoto();
    void SetIndex(int32_t block, int32_t target);
    void Preprocess(const std::string& name, const Params& params);
    void CaptureLua(Params& params);
    void CloseOpenPairs();
    void Insert(std::string text);

    std::shared_ptr<const CIni> m_tagTable;
    std::vector<CScriptBlock> m_blocks;
    ScriptLabels m_labels;
    std::vector<std::string> m_errors;

    char m_lineTagPrefix = 0;  // 0: line tags start with a letter
    std::map<std::string, std::string> m_lineEndTable;
    std::string m_blankLineText, m_lineHeadText, m_lineEndText;
    std::vector<CIfEntry> m_ifStack;
    std::vector<int32_t> m_loopStack;
    size_t m_runStart = 0;  // where the text run being read began
};

}  // namespace quorvel
