// Serves the JTAG target model to OpenOCD's remote_bitbang adapter on TCP loopback:
//   jtag_bitbang --preset NAME [--state FILE] [--fault LIST] [--idcode HEX] [--tck-ns N]
// prints "port N" and serves one connection after another until killed. The chip's memory is
// the board's store file when --state names it (shared with the simulated board), else fresh
// memory. Its clock advances by the TCK period (--tck-ns, default 1000) at each rising edge,
// so busy times pass with the clocks OpenOCD sends (SVF RUNTEST n TCK).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bitbang_session.h"
#include "bridge_support.h"
#include "jtag_target.h"

namespace {
using namespace sim::jtag;

std::vector<std::string> Items(const std::string& list) {
    std::vector<std::string> items;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) items.push_back(item);
    return items;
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
    bool known = true;
    const TargetFaults targetFaults = FaultsNamed(Items(faults), &known);
    if (!preset || !known) {
        std::fprintf(stderr,
                     "usage: jtag_bitbang --preset NAME [--state FILE] [--fault LIST] "
                     "[--idcode HEX] [--tck-ns N]\n");
        return 2;
    }
    if (!idcode.empty()) preset->idcode = static_cast<uint32_t>(std::stoul(idcode, nullptr, 16));

    JtagTarget target(*preset,
                      {[&clock] { return clock.now; }, [] { return true; },
                       bridge::MapStore(statePath, StoreBytes(*preset)), nullptr},
                      targetFaults);

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        bridge::Die("listen");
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
            if (!reply.empty() && !bridge::WriteAll(conn, reply)) break;
        }
        close(conn);
    }
}
