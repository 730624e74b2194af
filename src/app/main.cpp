// The quorvel program.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/entry.h"
#include "platform/platform.h"

int main(int argc, char* argv[])
{
    // The start-up trace (QUORVEL_TRACE_STARTUP, read by bench/startup.sh)
    // begins here, so that the dynamic loader's share shows apart from ours.
    if (const auto trace = quorvel::platform::EnvironmentVariable("QUORVEL_TRACE_STARTUP");
        trace && !trace->empty() && trace->front() != '0') {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        const double cpu = 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
        std::fprintf(stderr, "startup: main entered at %.6f cpu %.1f ms\n", std::chrono::duration<double>(since).count(),
                     cpu);
    }
    return quorvel::QuorvelMain(argc, argv);
}
