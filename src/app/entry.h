// The process entry: everything from the command line up to the first frame.
#pragma once

namespace quorvel {

// Runs the program: parses the command line, fixes the program, game and save
// folders, chooses the pack archive, reads system.ini and starts the game.
// Answers the process exit code: 0, or 1 when the game folder does not exist
// or "-info" cannot write its report.
int QuorvelMain(int argc, char* argv[]);

}  // namespace quorvel
