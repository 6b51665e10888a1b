// Serves the SWD target model to OpenOCD's buspirate adapter on a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buspirate_session.h"
#include "cortexm_target.h"

namespace {
using namespace sim::swd;

std::string linkPath;

void RemoveLinkAndExit(int) {
    if (!linkPath.empty()) unlink(linkPath.c_str());
    _exit(0);
}

[[noreturn]] void Die(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

// The chip's memory: a file kept between runs, or fresh memory.
std::span<uint8_t> MapStore(const std::string& path, size_t bytes) {
    if (path.empty()) {
        static std::vector<uint8_t> memory;
        memory.assign(bytes, 0);
        return memory;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) Die(path);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) Die("mmap " + path);
    close(fd);
    return {static_cast<uint8_t*>(p), bytes};
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string presetName(kDefaultPreset), statePath;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--link")
            linkPath = argv[i + 1];
        else if (opt == "--preset")
            presetName = argv[i + 1];
        else if (opt == "--state")
            statePath = argv[i + 1];
    }
    const auto preset = FindPreset(presetName);
    if (linkPath.empty() || !preset) {
        std::fprintf(stderr, "usage: swd_buspirate --link PATH [--preset NAME] [--state FILE]\n");
        return 2;
    }

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) Die("pseudo-terminal");
    const char* slaveName = ptsname(master);
    // Kept open so the terminal stays raw and readable while the host reopens it.
    const int slave = open(slaveName, O_RDWR | O_NOCTTY);
    termios raw{};
    if (slave < 0 || tcgetattr(slave, &raw) != 0) Die(slaveName);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    unlink(linkPath.c_str());
    if (symlink(slaveName, linkPath.c_str()) != 0) Die(linkPath);
    std::signal(SIGTERM, RemoveLinkAndExit);
    std::signal(SIGINT, RemoveLinkAndExit);

    uint64_t nowNs = 0;
    BusPirateSession* session = nullptr;
    TargetEnv env{[&] { return nowNs; }, [&] { return session && session->PowerOn(); },
                  MapStore(statePath, FlashStoreBytes(preset->flash))};
    CortexMTarget target(*preset, env);
    BusPirateSession pirate(target, [&] { nowNs += 1250; });  // 400 kHz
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
        if (!reply.empty() && !WriteAll(master, reply)) Die("write");
    }
}
