// Process start on the simulated board.
#include <unistd.h>

#include "platform.h"
#include "sim.h"
#include "sim_backend.h"

namespace plat {

// The environment is inherited, so the child finds the same sandbox.
int Execv(const char* boardPath, char* const argv[]) {
    std::string host = simbackend::SandboxPath(boardPath);
    if (host.empty()) return -1;
    return execv(host.c_str(), argv);
}

}  // namespace plat
