// Joining argv into the raw command line and scanning that line.
#include "app/command_line.h"

namespace quorvel {

std::string MakeRawCommandLine(const std::vector<std::string>& arguments)
{
    std::string raw;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (i > 0) raw += ' ';
        if (argument.empty() || argument.find(' ') != std::string::npos) {
            const char quote = argument.find('"') != std::string::npos ? '\'' : '"';
            raw += quote;
            raw += argument;
            raw += quote;
        } else {
            raw += argument;
        }
    }
    return raw;
}

namespace {

// The token at pos, up to the next space or the end.
std::string_view Token(std::string_view raw, size_t pos)
{
    const size_t end = raw.find(' ', pos);
    return raw.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

// An option starts with '/' or '-', unless it is an absolute path: a '/'
// followed somewhere in the token by another '/'.
bool StartsOption(std::string_view raw, size_t pos)
{
    if (raw[pos] == '-') return true;
    if (raw[pos] != '/') return false;
    return Token(raw, pos).find('/', 1) == std::string_view::npos;
}

size_t SkipSpaces(std::string_view raw, size_t pos)
{
    while (pos < raw.size() && raw[pos] == ' ') ++pos;
    return pos;
}

}  // namespace

std::map<std::string, std::string> ParseCommandLine(std::string_view raw)
{
    std::map<std::string, std::string> entries;
    int positional = 0;
    size_t pos = 0;
    while ((pos = SkipSpaces(raw, pos)) < raw.size()) {
        std::string key;
        if (StartsOption(raw, pos)) {
            key = Token(raw, pos + 1);
            pos = SkipSpaces(raw, pos + 1 + key.size());
            if (pos >= raw.size() || StartsOption(raw, pos)) {
                entries[key] = std::string();
                continue;
            }
        } else {
            key = std::to_string(positional++);
        }

        std::string_view value;
        const char quote = raw[pos];
        if (quote == '"' || quote == '\'') {
            const size_t close = raw.find(quote, pos + 1);
            const size_t end = close == std::string_view::npos ? raw.size() : close;
            value = raw.substr(pos + 1, end - pos - 1);
            pos = close == std::string_view::npos ? raw.size() : close + 1;
        } else {
            value = Token(raw, pos);
            pos += value.size();
        }
        entries[key] = std::string(value);
    }
    return entries;
}

}  // namespace quorvel
