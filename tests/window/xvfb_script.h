// What the windowed tests share: a shell script run under a fresh X server,
// and the shell functions with which it waits for conditions, never for a
// fixed time.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace quorvel::test {

inline bool Installed(const char* program)
{
    return RunCommand({"/bin/sh", "-c", std::string("command -v ") + program}).exitCode == 0;
}

// Shell functions for the scripts, which keep the game's folder in $G, the
// game's process in $P and its window in $W:
//   wait_for WHAT CONDITION... runs the condition every 0.05 s until it holds,
//     for at most 30 s; on giving up it says "gave up waiting for WHAT" and
//     ends the body.
//   game_window sets $W to the game's first visible window;
//   named_window NAME sets $D to the last visible window of the game with that
//     exact title;
//   has_keyboard ID gives the window the keyboard and holds once the X server
//     says it has it;
//   logged TEXT and logged_times TEXT N look in the game's log ($G/err);
//   geometry_is WxH compares the client size of $W;
//   ended holds once the game has ended.
inline const char* kXvfbFunctions = R"sh(
wait_for() {
    what=$1; shift
    for i in $(seq 600); do "$@" && return 0; sleep 0.05; done
    echo "gave up waiting for $what (30 s)"
    exit 1
}
game_window() { W=$(xdotool search --onlyvisible --pid "$P" 2>/dev/null | head -1); [ -n "$W" ]; }
named_window() { D=$(xdotool search --all --onlyvisible --pid "$P" --name "^$1\$" 2>/dev/null | tail -1); [ -n "$D" ]; }
has_keyboard() { xdotool windowfocus "$1" 2>/dev/null; [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
logged() { grep -q -- "$1" "$G/err"; }
logged_times() { [ "$(grep -c -- "$1" "$G/err")" -ge "$2" ]; }
geometry_is() { xdotool getwindowgeometry "$W" 2>/dev/null | grep -q "Geometry: $1\$"; }
ended() { ! kill -0 "$P" 2>/dev/null; }
)sh";

// Runs body under a fresh X server of 1280 × 1024 with the game of the folder
// game started as $P. The body waits for what it needs, and stops at a wait
// given up (the game is then killed); afterwards the game is
// given 30 s to end by itself ("running" is printed, and the game killed, when
// it did not), its exit status is printed as "exit=N" and its log follows.
// environment ("NAME=value"), when given, is set for all of it.
inline CommandResult RunGameUnderXvfb(const std::string& game, const std::string& body,
                                      const std::string& environment = "")
{
    // A wait given up ends the body, and then the game at once, so that its
    // log is still shown in time.
    const std::string script = std::string(kXvfbFunctions) + "G='" + game + "'\n'" + BinaryPath("quorvel") +
                               "' \"$G\" 2>\"$G/err\" &\nP=$!\n(\n:\n" + body +
                               "\n) || kill $P\n"
                               "for i in $(seq 600); do ended && break; sleep 0.05; done\n"
                               "if kill -0 $P 2>/dev/null; then echo running; kill $P; fi\n"
                               "wait $P; echo exit=$?\n"
                               "cat \"$G/err\"\n";
    std::vector<std::string> command = {"/usr/bin/timeout", "100"};
    if (!environment.empty()) command.insert(command.end(), {"/usr/bin/env", environment});
    // xvfb-run -a takes the first free display from the one given: starting
    // each run from another number keeps it off a server still shutting down.
    static int run = 0;
    const std::string first = std::to_string(100 + (getpid() * 7 + run++ * 13) % 800);
    command.insert(command.end(),
                   {"xvfb-run", "-a", "-n", first, "-s", "-screen 0 1280x1024x24", "/bin/bash", "-c", script});
    return RunCommand(command);
}

}  // namespace quorvel::test
