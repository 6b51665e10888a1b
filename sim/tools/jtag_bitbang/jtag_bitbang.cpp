// Serves the JTAG target model to OpenOCD's remote_bitbang adapter on TCP loopback:
//   jtag_bitbang --preset NAME [--state FILE] [--fault LIST] [--idcode HEX] [--tck-ns N]
// prints "port N" and serves one connection after another until killed. The chip's memory is
// the board's store file when --state names it (shared with the simulated board), else fresh
// memory. Its clock advances by the TCK period (--tck-ns, default 1000) at each rising edge,
// so busy times pass with the clocks OpenOCD sends (SVF RUNTEST n TCK).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bitbang_session.h"
#include "jtag_target.h"

namespace {
using namespace sim::jtag;

[[noreturn]] void Die(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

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

std::vector<std::string> Items(const std::string& list) {
    std::vector<std::string> items;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) items.push_back(item);
    return items;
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

struct Clock {
    uint64_t now = 0, tickNs = 1000;
    static void Tick(void* self) {
        auto* c = static_cast<Clock*>(self);
        c->now += c->tickNs;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string presetName(kDefaultPreset), statePath, faults, idcode;
    Clock clock;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i], value = argv[i + 1];
        if (opt == "--preset") presetName = value;
        if (opt == "--state") statePath = value;
        if (opt == "--fault") faults = value;
        if (opt == "--idcode") idcode = value;
        if (opt == "--tck-ns") clock.tickNs = std::stoull(value);
    }
    auto preset = FindPreset(presetName);
    std::vector<std::string> unknown;
    const TargetFaults targetFaults = ParseFaults(Items(faults), &unknown);
    if (!preset || !unknown.empty()) {
        std::fprintf(stderr,
                     "usage: jtag_bitbang --preset NAME [--state FILE] [--fault LIST] "
                     "[--idcode HEX] [--tck-ns N]\n");
        return 2;
    }
    if (!idcode.empty()) preset->idcode = static_cast<uint32_t>(std::stoul(idcode, nullptr, 16));

    JtagTarget target(*preset,
                      {[&clock] { return clock.now; }, [] { return true; },
                       MapStore(statePath, StoreBytes(*preset)), nullptr},
                      targetFaults);

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        Die("listen");
    std::printf("port %d\n", ntohs(addr.sin_port));
    std::fflush(stdout);

    for (;;) {
        const int conn = accept(listener, nullptr, nullptr);
        if (conn < 0) continue;
        const int one = 1;
        setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        BitbangSession session(target, &Clock::Tick, &clock);
        char buf[4096];
        while (!session.Quit()) {
            const ssize_t n = read(conn, buf, sizeof buf);
            if (n <= 0) break;
            std::string reply;
            for (ssize_t i = 0; i < n && !session.Quit(); ++i) reply += session.Feed(buf[i]);
            if (!reply.empty() && !WriteAll(conn, reply)) break;
        }
        close(conn);
    }
}
