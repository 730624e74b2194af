// The generic scanner: character stepping, blanks and comments, tokens, tags,
// line commands and text runs.
#include "script/script_parser.h"

#include <algorithm>

namespace quorvel {

// UpdateLengths fills the length table for the default Shift_JIS rule and marks the default
// backslash as the escape in m_class.
CScriptParser::CScriptParser()
{
    m_close.fill(0);
    UpdateLengths();
}

CScriptParser::~CScriptParser() = default;

// A value of 1 in m_newlines puts the scanner at line start, so the first line can begin with a
// line command. The length table is rebuilt because it depends on rule; the configuration and the
// inline flag are kept.
void CScriptParser::SetText(std::string_view text, CharRule rule)
{
    m_text = text;
    m_pos = 0;
    m_line = 1;
    m_newlines = 1;
    m_rule = rule;
    UpdateLengths();
}

// ---- configuration ----------------------------------------------------------

void CScriptParser::AddCharCommand(char c) { m_class[static_cast<uint8_t>(c)] |= kCharCommand; }

void CScriptParser::AddLineHead(char c) { m_class[static_cast<uint8_t>(c)] |= kLineHead; }

void CScriptParser::SetLineHeads(std::string_view characters)
{
    // Clears kLineHead from every byte first, so the given characters replace the old set instead
    // of adding to it.
    for (uint8_t& flags : m_class) flags &= static_cast<uint8_t>(~kLineHead);
    for (char c : characters) AddLineHead(c);
}

void CScriptParser::AddTagBrackets(char open, char close)
{
    m_class[static_cast<uint8_t>(open)] |= kTagOpen;
    // m_close is indexed by the opener, so calling again with the same opener replaces its closer.
    m_close[static_cast<uint8_t>(open)] = close;
}

void CScriptParser::AddLineComment(std::string marker)
{
    // An empty marker is dropped because it has no first byte to flag. Only the first byte is
    // flagged as a quick pre-check; SkipBlanks then compares the whole marker.
    if (marker.empty()) return;
    m_class[static_cast<uint8_t>(marker[0])] |= kCommentStart;
    m_lineComments.push_back(std::move(marker));
}

void CScriptParser::AddBlockComment(std::string open, std::string close)
{
    if (open.empty()) return;
    m_class[static_cast<uint8_t>(open[0])] |= kCommentStart;
    m_blockComments.emplace_back(std::move(open), std::move(close));
}

void CScriptParser::SetEscape(char c)
{
    // The old escape byte loses its flag before the new one gets it, so only one byte acts as the
    // escape.
    m_class[static_cast<uint8_t>(m_escape)] &= static_cast<uint8_t>(~kEscape);
    m_escape = c;
    m_class[static_cast<uint8_t>(c)] |= kEscape;
}

void CScriptParser::UpdateLengths()
{
    m_class[static_cast<uint8_t>(m_escape)] |= kEscape;
    // Precomputes the character length for each possible lead byte under m_rule, so each step is
    // one table lookup.
    for (int b = 0; b < 256; ++b)
        m_length[b] = static_cast<uint8_t>(LeadLength(static_cast<uint8_t>(b), m_rule, kScriptLeadRule));
}

// ---- characters -------------------------------------------------------------

size_t CScriptParser::CharLength(size_t pos) const
{
    const size_t length = m_length[static_cast<uint8_t>(m_text[pos])];
    const size_t remaining = m_text.size() - pos;
    // Clamped to what is left: a two-byte lead byte that is the last byte of the text gives 1, so
    // no step runs past the end.
    return length < remaining ? length : remaining;
}

void CScriptParser::Advance()
{
    if (AtEnd()) return;
    const char c = m_text[m_pos];
    // m_newlines counts newlines since the last character other than a carriage return, and
    // AtLineStart is true while it is nonzero.
    if (c == '\n') {
        ++m_line;
        ++m_newlines;
        ++m_pos;
        return;
    }
    // A carriage return belongs to the line ending before it: it neither
    // starts nor ends a line, so an empty line of a CRLF file is still blank.
    if (c != '\r') m_newlines = 0;
    m_pos += CharLength(m_pos);
}

void CScriptParser::AdvanceTo(size_t newPos)
{
    // Steps one character at a time rather than jumping, so newlines inside the span still advance
    // m_line. A newPos inside a multi-byte character leaves m_pos just past that character.
    if (newPos > m_text.size()) newPos = m_text.size();
    while (m_pos < newPos) Advance();
}

// ---- callbacks --------------------------------------------------------------

void CScriptParser::OnCharCommand(char) {}
void CScriptParser::OnLineCommand(char, const std::string&, const Values&) {}
void CScriptParser::OnTag(char, char, const std::string&, Params&) {}
void CScriptParser::OnLineStart() {}
void CScriptParser::OnText(std::string&) {}
void CScriptParser::OnTextLineEnd(std::string_view) {}
void CScriptParser::OnBlankLine() {}

// ---- readers ----------------------------------------------------------------

bool CScriptParser::SkipBlanks(bool spaces, bool newlines)
{
    const size_t start = m_pos;
    // Loops so that any mix of blanks and comments, such as a tab, then a comment, then spaces, is
    // skipped in one call.
    while (!AtEnd()) {
        const char c = m_text[m_pos];
        if (c == '\t' || c == '\r' || (c == ' ' && spaces) || (c == '\n' && newlines)) {
            Advance();
            continue;
        }
        if (!Is(c, kCommentStart)) break;
        bool skipped = false;
        for (const std::string& marker : m_lineComments) {
            if (!StartsWith(m_pos, marker)) continue;
            // The newline itself is not consumed, so the caller still sees the line end and
            // Advance counts it.
            const size_t newline = m_text.find('\n', m_pos + marker.size());
            // Everything up to the newline is one run of characters on this
            // line: no line counting needed, only the line-start state.
            m_pos = newline == std::string_view::npos ? m_text.size() : newline;
            // The comment counts as content, so a line holding only a comment is not reported as a
            // blank line.
            m_newlines = 0;
            skipped = true;
            break;
        }
        if (!skipped) {
            for (const auto& [open, close] : m_blockComments) {
                if (!StartsWith(m_pos, open)) continue;
                // An empty closer, or a closer that never comes, makes the comment run to the end
                // of the text.
                const size_t end = close.empty() ? std::string_view::npos : m_text.find(close, m_pos + open.size());
                // AdvanceTo is used here, unlike for line comments, because a block comment can
                // span newlines that must be counted.
                AdvanceTo(end == std::string_view::npos ? m_text.size() : end + close.size());
                m_newlines = 0;
                skipped = true;
                break;
            }
        }
        // A byte flagged as a comment start that begins no marker (for example a lone '/' when the
        // marker is "//") ends the skip and is left for the reader.
        if (!skipped) break;
    }
    return m_pos != start;
}

// The stop characters of one read, as a 256-bit set.
struct CScriptParser::CStops {
    explicit CStops(std::string_view stops)
    {
        // Byte c sets bit c & 63 of word c >> 6; for example ']' (93) sets bit 29 of word 1.
        for (char c : stops) bits[static_cast<uint8_t>(c) >> 6] |= uint64_t(1) << (static_cast<uint8_t>(c) & 63);
    }
    bool Has(char c) const { return (bits[static_cast<uint8_t>(c) >> 6] >> (static_cast<uint8_t>(c) & 63)) & 1; }
    uint64_t bits[4] = {};
};

// Length of the run from m_pos of characters that a read takes as they are:
// whole multi-byte characters and single bytes that are no stop, no newline,
// no escape and, when blanks end the read, nothing SkipBlanks would skip.
size_t CScriptParser::PlainRun(const CStops& stops, bool blanksEnd) const
{
    // Multi-byte characters are passed whole without testing their trail bytes, which is why a
    // trail byte never acts as a stop. A lead byte whose character would run past the end stops
    // the run, leaving the clamped step to the slow path.
    size_t run = m_pos;
    while (run < m_text.size()) {
        const char c = m_text[run];
        const size_t length = m_length[static_cast<uint8_t>(c)];
        if (length == 1) {
            if (stops.Has(c) || c == '\n' || c == m_escape) break;
            if (blanksEnd && (c == '\t' || c == '\r' || Is(c, kCommentStart))) break;
        } else if (run + length > m_text.size()) {
            break;
        }
        run += length;
    }
    return run - m_pos;
}

void CScriptParser::ReadUntil(std::string_view stopText, std::string& out)
{
    const CStops stops(stopText);
    while (!AtEnd()) {
        // The run holds no newline, so m_pos can jump by bytes with no line counting.
        if (const size_t run = PlainRun(stops, false)) {
            out.append(m_text.substr(m_pos, run));
            m_pos += run;
            m_newlines = 0;
            continue;
        }
        const char c = m_text[m_pos];
        const size_t length = CharLength(m_pos);
        // A stop is left unconsumed for the caller to test with Peek.
        if (length == 1 && stops.Has(c)) return;
        // The escape itself is dropped and the next whole character is taken literally, even a
        // stop or a newline. An escape that is the last byte is dropped.
        if (length == 1 && c == m_escape) {
            Advance();
            if (AtEnd()) return;
            const size_t start = m_pos;
            Advance();
            out.append(m_text.substr(start, m_pos - start));
            continue;
        }
        out.append(m_text.substr(m_pos, length));
        Advance();
    }
}

void CScriptParser::ReadToken(std::string_view stopText, std::string& out)
{
    const CStops stops(stopText);
    while (!AtEnd()) {
        if (const size_t run = PlainRun(stops, true)) {
            out.append(m_text.substr(m_pos, run));
            m_pos += run;
            m_newlines = 0;
            continue;
        }
        const char c = m_text[m_pos];
        const size_t length = CharLength(m_pos);
        if (length == 1 && stops.Has(c)) return;
        // This is tested after the stop: a tab, carriage return or comment ends the token, and
        // Blanks has already consumed it, so the caller does not see it.
        if (Blanks(false, false)) return;
        if (length == 1 && c == m_escape) {
            Advance();
            if (AtEnd()) return;
            const size_t start = m_pos;
            Advance();
            out.append(m_text.substr(start, m_pos - start));
            continue;
        }
        out.append(m_text.substr(m_pos, length));
        Advance();
    }
}

void CScriptParser::Parse()
{
    while (!AtEnd()) {
        // Spaces are not skipped here, so leading spaces reach ParseText as text, and a line head
        // after a space is read as text rather than as a line command.
        Blanks(false, false);
        if (AtEnd()) break;
        const char c = m_text[m_pos];
        const bool single = CharLength(m_pos) == 1;
        // Character commands and tag openers are tested before any line-start check, so they act
        // anywhere on a line.
        if (single && Is(c, kCharCommand)) {
            Advance();
            OnCharCommand(c);
        } else if (single && Is(c, kTagOpen)) {
            Advance();
            ParseTag(c);
        } else if (c == '\n') {
            // A newline met at line start means the line held only blanks, carriage returns or
            // nothing, so it is reported as a blank line.
            if (AtLineStart()) OnBlankLine();
            Advance();
        } else if (AtLineStart() && single && c != m_escape && Is(c, kLineHead)) {
            Advance();
            ParseLineCommand(c);
        } else if (AtLineStart() && single && c != m_escape && m_lineTagsFromLetters &&
                   ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '&')) {
            // There is no Advance here: the letter that starts the line becomes the first letter
            // of the command word, which is passed with prefix 0.
            ParseLineCommand(0);
        } else {
            ParseText();
        }
    }
}

void CScriptParser::ParseInline(std::string_view text)
{
    // The guard makes a nested inline parse do nothing, so inserted text that inserts more text
    // cannot recurse.
    if (m_inline) return;
    const std::string_view savedText = m_text;
    const size_t savedPos = m_pos;
    const int32_t savedLine = m_line;
    const int32_t savedNewlines = m_newlines;
    m_inline = true;
    m_text = text;
    // m_line and m_newlines keep their current values, so anything made from the inserted text
    // carries the caller's line and line-start state. All four fields are restored afterward.
    m_pos = 0;
    Parse();
    m_text = savedText;
    m_pos = savedPos;
    m_line = savedLine;
    m_newlines = savedNewlines;
    m_inline = false;
}

void CScriptParser::ParseTag(char open)
{
    const char close = m_close[static_cast<uint8_t>(open)];
    const char nameChars[] = {' ', '\n', close};
    const char keyChars[] = {' ', '\n', '=', close};
    const std::string_view nameStops(nameChars, sizeof nameChars), keyStops(keyChars, sizeof keyChars);

    std::string name;
    // Spaces before the name are skipped, but newlines are not.
    Blanks(true, false);
    ReadToken(nameStops, name);
    // A closer right after the name ends a tag with no parameters. An empty name, as in a bare
    // pair of brackets, calls no callback at all.
    if (Peek() == close && !AtEnd()) {
        Advance();
        Params none;
        if (!name.empty()) OnTag(open, close, name, none);
        return;
    }

    Params params;
    // Words without '=' get the keys "0", "1" and so on in order, and empty words take no number.
    // For example, "[font size=20 bold]" with square brackets gives the name "font" with size=20
    // and 0=bold.
    int positional = 0;
    auto addPositional = [&](std::string& word) {
        if (!word.empty()) params.insert_or_assign(std::to_string(positional++), std::move(word));
    };

    // Newlines are skipped from here on, so a tag's parameters may span lines.
    Blanks(true, true);
    for (;;) {
        if (AtEnd()) return;  // an unterminated tag is dropped
        std::string key;
        ReadToken(keyStops, key);
        if (AtEnd()) return;
        if (Peek() == close) {
            addPositional(key);
            break;
        }
        // Blanks after a key are skipped before testing for '=', so "size = 20" reads as size=20.
        if (Peek() != '=') Blanks(true, true);
        if (AtEnd()) return;
        if (Peek() == '=') {
            Advance();
            Blanks(true, true);
            std::string value;
            // A quoted value may hold spaces, newlines and the closer. An unterminated quote reads
            // to the end of the text, and the tag is then dropped.
            if (Peek() == '"' && !AtEnd()) {
                Advance();
                ReadUntil("\"", value);
                if (!AtEnd()) Advance();
            } else {
                ReadToken(nameStops, value);
            }
            // A value with an empty key is read and thrown away, and a repeated key keeps its last
            // value.
            if (!key.empty()) params.insert_or_assign(std::move(key), std::move(value));
            if (AtEnd()) return;
            if (Peek() == close) break;
            Blanks(true, true);
        } else {
            addPositional(key);
        }
    }
    Advance();  // the closing character
    OnTag(open, close, name, params);
}

void CScriptParser::ParseLineCommand(char prefix)
{
    std::string word;
    Blanks(true, false);
    // The word ends at a space or a newline; through ReadToken, tabs, carriage returns and
    // comments end it too.
    ReadToken(" \n", word);
    Values values;
    // A line command that ends the text ends its line too.
    if (!AtEnd() && Peek() != '\n') {
        Blanks(true, false);
        for (;;) {
            // Values are split at commas and are not trimmed, so "a, b" gives "a" and " b", and an
            // escaped comma stays inside its value. Spaces after the word with nothing else give
            // one empty value, while a bare word gives none.
            std::string value;
            ReadUntil(",\r\n", value);
            values.push_back(std::move(value));
            if (AtEnd() || Peek() != ',') break;
            Advance();
        }
    }
    // The command is reported before its line ending is consumed, so that
    // what it makes carries its own line rather than the next one. A command
    // that moved on by itself (a raw lua body) has taken its line ending.
    const size_t end = Position();
    if (!word.empty()) OnLineCommand(prefix, word, values);
    // Otherwise one character is consumed. That is either the newline, or a carriage return that
    // stopped the values, in which case its newline then reaches Parse.
    if (Position() == end) Advance();
}

void CScriptParser::ParseText()
{
    // OnLineStart runs only when the text begins a line, not when a run starts mid-line after a
    // tag.
    if (AtLineStart()) OnLineStart();
    std::string text;
    // Most runs end at their line's end: room for that much saves regrowing.
    const size_t lineEnd = m_text.find('\n', m_pos);
    // Capped at 4096 bytes so that a long line with no newline does not reserve the whole text.
    text.reserve(std::min<size_t>((lineEnd == std::string_view::npos ? m_text.size() : lineEnd) - m_pos, 4096));
    size_t lastStart = std::string::npos;  // where the last character begins in text
    while (!AtEnd()) {
        // Bytes that cannot start anything the loop below reacts to are taken
        // in one run. They are exactly the bytes on which SkipBlanks skips
        // nothing, so the run reads as the character-by-character loop would.
        size_t run = m_pos;
        size_t runLast = std::string::npos;
        while (run < m_text.size()) {
            const char c = m_text[run];
            const size_t length = m_length[static_cast<uint8_t>(c)];
            if (length == 1) {
                // Any byte with a class flag stops the run, as do tabs, carriage returns and
                // newlines. Line heads and stray comment-start bytes then pass through the slow
                // path below and are still kept as text.
                if (c == '\n' || c == '\t' || c == '\r' || m_class[static_cast<uint8_t>(c)] != 0) break;
            } else if (run + length > m_text.size()) {
                break;
            }
            runLast = run;
            run += length;
        }
        if (run != m_pos) {
            // runLast is where the run's last character begins. With text "ab" and a run from
            // position 10 of "cd" plus a two-byte character, runLast is 12, so lastStart is 2 + 2
            // = 4.
            lastStart = text.size() + (runLast - m_pos);
            text.append(m_text.substr(m_pos, run - m_pos));
            m_pos = run;
            m_newlines = 0;
            continue;
        }

        // A tab, carriage return or comment inside text is skipped and left out of the text, and
        // the run goes on.
        if (Blanks(false, false)) continue;
        if (AtEnd()) break;
        const char c = m_text[m_pos];
        const size_t length = CharLength(m_pos);
        // The command or tag is left unconsumed for Parse to dispatch next, and any text after it
        // starts a new run.
        if (length == 1 && (Is(c, kCharCommand) || Is(c, kTagOpen))) {
            OnText(text);
            return;
        }
        if (c == '\n') {
            // OnText may take the text away; keep its last character first.
            const std::string last = lastStart == std::string::npos ? std::string() : text.substr(lastStart);
            OnText(text);
            OnTextLineEnd(last);
            Advance();
            return;
        }
        // An escaped character is taken into the text, even a tag opener or a newline, so an
        // escaped newline joins two lines into one run.
        if (length == 1 && c == m_escape) {
            Advance();
            if (AtEnd()) break;
        }
        const size_t start = m_pos;
        Advance();
        lastStart = text.size();
        text.append(m_text.substr(start, m_pos - start));
    }
    // Text that ends without a newline gets OnText but no OnTextLineEnd.
    OnText(text);
}

}  // namespace quorvel
