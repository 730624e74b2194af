// The command line: argv joined into one raw line, and the raw line scanned
// into the ordered key/value map stored as ApplicationArguments.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Joins the arguments after the program name into the raw command line that
// the scanner reads, so that a value the shell kept together stays together:
// arguments are separated by single spaces, and an argument that is empty or
// holds a space is wrapped in double quotes, or in single quotes when it holds
// a double quote. (An argument holding a space and both quote characters
// cannot be written and is cut at its first single quote.)
std::string MakeRawCommandLine(const std::vector<std::string>& arguments);

// Scans a raw command line. "-name value" and "/name value" give name ->
// value; an option followed directly by another option, or at the end, gets
// the empty value; other tokens are positional, keyed "0", "1", ... A value
// starting with a double or single quote runs to the next same quote. A later
// entry replaces an earlier one with the same key.
//
// On Linux a token that starts with '/' and holds another '/' is an absolute
// path and so a value, never an option: "-game /home/me/game" and a positional
// "/home/me/game" both work, while "/s" stays an option.
std::map<std::string, std::string> ParseCommandLine(std::string_view raw);

}  // namespace quorvel
