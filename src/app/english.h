// English renderings of the engine's messages, for the terminal of a player
// or author who does not read Japanese. The messages themselves stay as they
// are everywhere else (the log filter, the debugger link, the tests).
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// The English of the engine messages a log line holds (in UTF-8), in the
// order they appear, joined by "; "; empty when it holds none the table
// knows.
std::string EnglishRendering(std::string_view line);

}  // namespace quorvel
