// Serves the SWD target model to OpenOCD's buspirate adapter on a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bridge_support.h"
#include "buspirate_session.h"
#include "cortexm_target.h"

namespace {
using namespace sim::swd;

std::string linkPath;

void RemoveLinkAndExit(int) {
    if (!linkPath.empty()) unlink(linkPath.c_str());
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    std::string presetName(kDefaultPreset), statePath;
    uint64_t halfPeriodNs = 1250;  // 400 kHz
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--link")
            linkPath = argv[i + 1];
        else if (opt == "--preset")
            presetName = argv[i + 1];
        else if (opt == "--state")
            statePath = argv[i + 1];
        else if (opt == "--half-period-ns")
            halfPeriodNs = std::strtoull(argv[i + 1], nullptr, 10);
    }
    const auto preset = FindPreset(presetName);
    if (linkPath.empty() || !preset) {
        std::fprintf(stderr,
                     "usage: swd_buspirate --link PATH [--preset NAME] [--state FILE] "
                     "[--half-period-ns NS]\n");
        return 2;
    }

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) bridge::Die("pseudo-terminal");
    const char* slaveName = ptsname(master);
    // Kept open so the terminal stays raw and readable while the host reopens it.
    const int slave = open(slaveName, O_RDWR | O_NOCTTY);
    termios raw{};
    if (slave < 0 || tcgetattr(slave, &raw) != 0) bridge::Die(slaveName);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    unlink(linkPath.c_str());
    if (symlink(slaveName, linkPath.c_str()) != 0) bridge::Die(linkPath);
    std::signal(SIGTERM, RemoveLinkAndExit);
    std::signal(SIGINT, RemoveLinkAndExit);

    uint64_t nowNs = 0;
    BusPirateSession* session = nullptr;
    TargetEnv env{[&] { return nowNs; }, [&] { return session && session->PowerOn(); },
                  bridge::MapStore(statePath, FlashStoreBytes(preset->flash))};
    CortexMTarget target(*preset, env);
    BusPirateSession pirate(target, [&] { nowNs += halfPeriodNs; });
    session = &pirate;

    std::printf("ready %s\n", linkPath.c_str());
    std::fflush(stdout);
    uint8_t buf[4096];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) continue;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) continue;
        std::string reply;
        for (ssize_t i = 0; i < n; ++i) reply += pirate.Feed(buf[i]);
        if (!reply.empty() && !bridge::WriteAll(master, reply)) bridge::Die("write");
    }
}
