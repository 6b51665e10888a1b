// Process start and the ICMP echo on the simulated board.
#include <arpa/inet.h>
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

// The board description's "lan.reachable" lists the addresses that answer.
int Ping(const char* ipv4, int timeoutMs) {
    in_addr wanted{};
    if (!ipv4 || inet_pton(AF_INET, ipv4, &wanted) != 1) return -1;
    std::string list = sim::BoardParam("lan.reachable");
    size_t i = 0;
    while (i < list.size()) {
        size_t j = list.find(',', i);
        if (j == std::string::npos) j = list.size();
        std::string item = list.substr(i, j - i);
        size_t b = item.find_first_not_of(' '), e = item.find_last_not_of(' ');
        in_addr listed{};
        if (b != std::string::npos &&
            inet_pton(AF_INET, item.substr(b, e - b + 1).c_str(), &listed) == 1 &&
            listed.s_addr == wanted.s_addr)
            return 1;
        i = j + 1;
    }
    // No answer: the caller waited the whole timeout.
    uint64_t waited = timeoutMs > 0 ? static_cast<uint64_t>(timeoutMs) * 1000000u : 0;
    sim::AdvanceNs(waited);
    sim::RealPause(waited);
    return 0;
}

}  // namespace plat
