// Opening a URL with the desktop's opener, without a shell in between.
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "platform/sdl/dialog_window.h"

extern char** environ;

namespace quorvel::platform::sdl {

bool OpenUrl(const std::string& url)
{
    // The url is the game's text: it goes to xdg-open as one argument, so no
    // character in it can start another command.
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) return true;
    // The opener may run as long as the browser it starts; it is reaped
    // aside so that the game neither waits for it nor leaves it a zombie.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    return false;
}

}  // namespace quorvel::platform::sdl
