// CScriptParser: the generic scanner of the tag language. It walks raw script
// bytes, steps over multi-byte characters by the script's character set, and
// reports commands, tags, line commands and text through virtual callbacks.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/encoding.h"

namespace quorvel {

class CScriptParser {
public:
    // How multi-byte characters are recognised. A character is always taken
    // whole, so a trail byte equal to '\', ']' or ';' never acts as syntax.
    // Shift_JIS, EUC-JP or UTF-8, read by the script rule (kScriptLeadRule).
    using CharRule = Encoding;
    using Values = std::vector<std::string>;
    using Params = std::map<std::string, std::string>;

    CScriptParser();
    virtual ~CScriptParser();
    CScriptParser(const CScriptParser&) = delete;
    CScriptParser& operator=(const CScriptParser&) = delete;

    // Sets the text (kept by reference: it must outlive the parse), line 1, at
    // line start, and the character-set rule.
    virtual void SetText(std::string_view text, CharRule rule);
    // Scans the whole text, calling the callbacks in source order.
    virtual void Parse();
    // Scans a further text with the same state and callbacks, then goes back
    // to where the scanner was. Does nothing while another inline parse runs,
    // so inserted text never inserts more text.
    void ParseInline(std::string_view text);

    // ---- configuration (a fresh scanner knows only the backslash escape) ----
    void AddCharCommand(char c);
    void AddLineHead(char c);
    void SetLineHeads(std::string_view characters);
    void AddTagBrackets(char open, char close);
    void AddLineComment(std::string marker);
    void AddBlockComment(std::string open, std::string close);
    void SetLineTagsFromLetters(bool on) { m_lineTagsFromLetters = on; }
    void SetEscape(char c);

    int32_t GetLine() const { return m_line; }
    bool AtLineStart() const { return m_newlines != 0; }
    CharRule GetCharRule() const { return m_rule; }
    bool InInlineParse() const { return m_inline; }

protected:
    // ---- callbacks; the base versions do nothing ----
    virtual void OnCharCommand(char c);
    virtual void OnLineCommand(char prefix, const std::string& word, const Values& values);
    virtual void OnTag(char open, char close, const std::string& name, Params& params);
    virtual void OnLineStart();
    virtual void OnText(std::string& text);
    // lastChar holds every byte of the run's last character; empty when the
    // run collected nothing.
    virtual void OnTextLineEnd(std::string_view lastChar);
    virtual void OnBlankLine();

    // ---- readers ----
    virtual void ParseLineCommand(char prefix);
    virtual void ParseTag(char open);
    virtual void ParseText();
    // Skips tabs and carriage returns, spaces and newlines when asked, line
    // comments (up to the newline) and block comments (through the closer).
    // True when anything was skipped.
    virtual bool SkipBlanks(bool spaces, bool newlines);
    // Raw characters up to a stop character (not consumed) or the end; a
    // backslash takes the next character literally.
    virtual void ReadUntil(std::string_view stops, std::string& out);
    // As ReadUntil, but a tab, carriage return or comment also ends the token.
    virtual void ReadToken(std::string_view stops, std::string& out);

    // SkipBlanks, called only when the character at the position can start
    // something it skips; the readers of this class skip blanks through it.
    bool Blanks(bool spaces, bool newlines)
    {
        if (AtEnd()) return false;
        const char c = m_text[m_pos];
        if (c == '\t' || c == '\r' || (c == ' ' && spaces) || (c == '\n' && newlines) || Is(c, kCommentStart)) {
            return SkipBlanks(spaces, newlines);
        }
        return false;
    }

    // ---- for the readers of derived parsers ----
    bool AtEnd() const { return m_pos >= m_text.size(); }
    size_t Position() const { return m_pos; }
    std::string_view Text() const { return m_text; }
    // The byte at the position; 0 at the end.
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    // Length of the character at pos, cut short by the end of the text.
    size_t CharLength(size_t pos) const;
    // Consumes one whole character, counting lines.
    void Advance();
    // Consumes up to newPos (a character boundary), counting lines.
    void AdvanceTo(size_t newPos);

private:
    enum : uint8_t {
        kCharCommand = 1 << 0,
        kLineHead = 1 << 1,
        kTagOpen = 1 << 2,
        kCommentStart = 1 << 3,  // first byte of a comment marker
        kEscape = 1 << 4,
    };
    bool Is(char c, uint8_t flag) const { return (m_class[static_cast<uint8_t>(c)] & flag) != 0; }
    bool StartsWith(size_t pos, std::string_view marker) const
    {
        return m_text.compare(pos, marker.size(), marker) == 0;
    }
    void UpdateLengths();
    struct CStops;
    size_t PlainRun(const CStops& stops, bool blanksEnd) const;

    std::string_view m_text;
    size_t m_pos = 0;
    int32_t m_line = 1;
    int32_t m_newlines = 1;
    CharRule m_rule = CharRule::ShiftJis;
    bool m_inline = false;

    std::array<uint8_t, 256> m_class{};
    std::array<uint8_t, 256> m_length{};  // character length by lead byte, for m_rule
    std::array<char, 256> m_close{};      // closing character by opening character
    std::vector<std::string> m_lineComments;
    std::vector<std::pair<std::string, std::string>> m_blockComments;
    bool m_lineTagsFromLetters = false;
    char m_escape = '\\';
};

}  // namespace quorvel
