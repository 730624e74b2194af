// The installed fonts a game may choose from (fontconfig).
#pragma once

#include <string>
#include <vector>

namespace quorvel::platform {

struct InstalledFontFamily {
    std::string family;      // UTF-8, the English name when the font has one
    bool monospace = false;  // every character has one of at most two widths
};

// The families of installed outline fonts (TrueType or OpenType) that cover
// Japanese, each once, in fontconfig's order. Empty when fontconfig fails.
std::vector<InstalledFontFamily> ListJapaneseFontFamilies();

}  // namespace quorvel::platform
