// The ini scanner: a byte state machine that takes multi-byte characters whole.
#include "config/ini.h"

#include <limits>

#include "fs/pack_file.h"
#include "base/encoding.h"

namespace quorvel {

namespace {

// Ini files split characters by their own rule (kIniLeadRule); a lead byte
// cut off by the end of the file is taken alone.

bool IsBlank(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Trims blanks at both ends. Blanks are only looked for at character starts,
// so a multi-byte character whose last byte happens to be a blank stays whole.
std::string Trim(CIni::CharRule rule, const std::string& text)
{
    size_t begin = std::string::npos, end = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = CharLength(text, i, rule, kIniLeadRule);
        if (length > 1 || !IsBlank(static_cast<unsigned char>(text[i]))) {
            if (begin == std::string::npos) begin = i;
            end = i + length;
        }
        i += length;
    }
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin);
}

}  // namespace

void CIni::Load(std::string_view text)
{
    Load(text, GuessEncoding(text) == Encoding::Utf8 ? CharRule::Utf8 : CharRule::ShiftJis);
}

void CIni::Load(std::string_view text, CharRule rule)
{
    enum class State { LineStart, Section, Key, Value, Comment };

    m_rule = rule;
    m_sections.clear();
    // Editors on Windows start UTF-8 files with a byte-order mark; read as text
    // it would swallow the first section header.
    if (rule == CharRule::Utf8 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    State state = State::LineStart;
    std::string sectionName, key, value;
    Section entries;

    auto storePair = [&] {
        entries[Trim(rule, key)] = Trim(rule, value);
        key.clear();
        value.clear();
    };
    // A backslash in a name takes the next character literally; at the very
    // end of the text there is none, and nothing is taken.
    auto appendEscaped = [&](size_t& i, std::string& to) {
        if (i >= text.size()) return;
        const size_t length = CharLength(text, i, rule, kIniLeadRule);
        to.append(text.substr(i, length));
        i += length;
    };

    for (size_t i = 0; i < text.size();) {
        const size_t length = CharLength(text, i, rule, kIniLeadRule);
        if (length > 1) {
            const std::string_view character = text.substr(i, length);
            i += length;
            switch (state) {
            case State::LineStart:
                key.assign(character);
                state = State::Key;
                break;
            case State::Section: sectionName.append(character); break;
            case State::Key: key.append(character); break;
            case State::Value: value.append(character); break;
            case State::Comment: break;
            }
            continue;
        }

        const char c = text[i++];
        switch (state) {
        case State::LineStart:
            if (IsBlank(static_cast<unsigned char>(c))) break;
            if (c == ';') {
                state = State::Comment;
            } else if (c == '[') {
                // A section met again replaces the earlier one as a whole.
                m_sections[sectionName] = std::move(entries);
                entries.clear();
                sectionName.clear();
                state = State::Section;
            } else {
                key.assign(1, c);
                state = State::Key;
            }
            break;
        case State::Section:
            if (c == ']') state = State::LineStart;
            else if (c == '\\') appendEscaped(i, sectionName);
            else if (c != '\r') sectionName += c;
            break;
        case State::Key:
            // A line feed belongs to the key: a line without '=' runs on into
            // the next one.
            if (c == '=') state = State::Value;
            else if (c == '\\') appendEscaped(i, key);
            else if (c != '\r') key += c;
            break;
        case State::Value:
            if (c == '\n') {
                storePair();
                state = State::LineStart;
            } else if (c != '\r') {
                value += c;
            }
            break;
        case State::Comment:
            if (c == '\n') state = State::LineStart;
            break;
        }
    }

    if (!key.empty()) storePair();
    m_sections[sectionName] = std::move(entries);
}

bool CIni::ReadText(const std::string& name, std::string& text)
{
    CQuorvelPackFile file;
    if (file.Open(name)) return true;
    return file.ReadAll(text);
}

bool CIni::Open(const std::string& name)
{
    std::string text;
    if (ReadText(name, text)) return true;
    Load(text);
    return false;
}

bool CIni::Open(const std::string& name, CharRule rule)
{
    std::string text;
    if (ReadText(name, text)) return true;
    Load(text, rule);
    return false;
}

const std::string& CIni::Get(const std::string& section, const std::string& key) const
{
    static const std::string empty;
    auto s = m_sections.find(section);
    if (s == m_sections.end()) return empty;
    auto k = s->second.find(key);
    return k == s->second.end() ? empty : k->second;
}

std::string CIni::GetString(const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    const std::string& raw = Get(section, key);
    return raw.empty() ? defaultValue : raw;
}

int32_t CIni::GetInt(const std::string& section, const std::string& key, int32_t defaultValue) const
{
    const std::string& raw = Get(section, key);
    return raw.empty() ? defaultValue : Atoi(raw);
}

bool CIni::GetBool(const std::string& section, const std::string& key, bool defaultValue) const
{
    const std::string& raw = Get(section, key);
    return raw.empty() ? defaultValue : Atoi(raw) != 0;
}

int32_t CIni::Atoi(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) magnitude = limit;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

}  // namespace quorvel
