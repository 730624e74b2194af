// CIni: the reader of system.ini and the other ini files of a game.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/encoding.h"

namespace quorvel {

class CIni {
public:
    // How multi-byte characters are recognised while scanning. A multi-byte
    // character is always taken whole, so its trail bytes never end a name or
    // act as an escape. Shift_JIS, EUC-JP or UTF-8.
    using CharRule = Encoding;
    using Section = std::map<std::string, std::string>;

    // Scans text, replacing everything read before. Without a rule, the rule
    // is UTF-8 when the text looks like UTF-8 and Shift_JIS otherwise.
    void Load(std::string_view text);
    void Load(std::string_view text, CharRule rule);

    // Reads a file through the pack-aware file class (a plain file wins over an
    // archive member) and scans it. True on failure, leaving the contents as
    // they were.
    bool Open(const std::string& name);
    bool Open(const std::string& name, CharRule rule);

    CharRule GetCharRule() const { return m_rule; }
    const std::map<std::string, Section>& GetSections() const { return m_sections; }

    // The raw value; "" for a missing section or key.
    const std::string& Get(const std::string& section, const std::string& key) const;
    // Typed lookups answer the default when the raw value is empty.
    std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    int32_t GetInt(const std::string& section, const std::string& key, int32_t defaultValue) const;
    // Non-zero by Atoi is true, so "1" is true and "true" is false.
    bool GetBool(const std::string& section, const std::string& key, bool defaultValue) const;

    // The C atoi rule: leading white space, an optional sign, decimal digits up
    // to the first other character; no digits gives 0. Values beyond 32 bits
    // saturate instead of being undefined.
    static int32_t Atoi(std::string_view text);

private:
    static bool ReadText(const std::string& name, std::string& text);

    CharRule m_rule = CharRule::ShiftJis;
    std::map<std::string, Section> m_sections;
};

}  // namespace quorvel
