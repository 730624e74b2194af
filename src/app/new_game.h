// quorvel -new FOLDER: writes a small starting game to build on — two
// scenes with a background, two characters, a message window, a choice made
// by clicking words, a variable and a transition, with pictures drawn here.
#pragma once

#include <string>

namespace quorvel {

// Writes the game into folder, which must not exist or be empty. True on
// failure, with why in error.
bool WriteNewGame(const std::string& folder, std::string& error);

}  // namespace quorvel
