// Mode 4: the program opens its own TCP connection to the server named in the settings file
// and moves records and data on it; nothing goes over USB.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "probe_run.h"
#include "project_file.h"

namespace {

using Records = std::vector<std::string>;

// A loopback listener on a free port.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    Listener() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
};

// The program's connection, or -1 when none came (so a failed run cannot hang the test).
int AcceptWithin(int listenFd, int timeoutMs) {
    pollfd p{listenFd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return -1;
    return ::accept(listenFd, nullptr, nullptr);
}

bool ReadAll(int fd, void* into, size_t n) {
    auto* p = static_cast<uint8_t*>(into);
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// The server's side of one job: answers data requests with the pattern, collects the rest.
struct Server {
    Records records;
    std::vector<Bytes> blocks;
    void Serve(int listenFd) {
        const int fd = AcceptWithin(listenFd, 10000);
        if (fd < 0) return;
        pcpeer::MessageRecord rec;
        uint64_t address = 0;
        while (ReadAll(fd, &rec, sizeof rec)) {
            records.push_back(Show(rec));
            if (rec.Code == 131) address = std::strtoull(rec.Text, nullptr, 16);
            if (rec.Code == 132) {
                const Bytes data = PatternData(0, address, rec.Value);
                (void)!::write(fd, data.data(), data.size());
            }
            if (rec.Code == 133 || rec.Code == 134) {
                Bytes block(static_cast<size_t>(rec.Value));
                if (ReadAll(fd, block.data(), block.size())) blocks.push_back(block);
            }
        }
        ::close(fd);
    }
};

std::string Settings(int port) {
    return "settings.cip = 127.0.0.1\nsettings.sip = 127.0.0.1\nsettings.spt = " +
           std::to_string(port) + "\n";
}

TEST(LanMode, RecordsAndDataGoOverTheProgramsOwnConnection) {
    Listener server;
    Sandbox board(Settings(server.port));
    board.WriteParam(ProbeParam("", 0x10, 20));
    Server pc;
    std::thread serving([&] { pc.Serve(server.fd); });
    const ProbeResult r = RunProbe(board, {.op = "1", .tags = "_m4_"});
    serving.join();

    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_NE(r.out.find("#DS:cip:127.0.0.1: sip:127.0.0.1: cpt:2100 spt:" +
                         std::to_string(server.port) + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.records.empty()) << "nothing on the USB link";
    ASSERT_GE(pc.records.size(), 4u);
    EXPECT_EQ(Records(pc.records.begin(), pc.records.begin() + 3),
              (Records{"130/1/1", "131/0/10", "132/20/"}));
    EXPECT_EQ(pc.records.back(), "128/2/1");
    EXPECT_EQ(board.ChipMemory(0x10, 20), PatternData(0, 0x10, 20));
}

TEST(LanMode, NoServerEndsTheJobAfterTenTries) {
    int port;
    {
        Listener closed;
        port = closed.port;
    }
    Sandbox board(Settings(port));
    board.WriteParam(ProbeParam());
    const ProbeResult r = RunProbe(board, {.op = "5", .tags = "_m4_"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(board.ReadText("/tmp/failinfo"), "0:000000-5953-4554\n");
    size_t tries = 0;
    for (size_t at = 0; (at = r.out.find("#D:Connecting errno:", at)) != std::string::npos; ++at)
        ++tries;
    EXPECT_EQ(tries, 10u) << r.out;
}

TEST(LanMode, ServerClosingDuringTheTransferEndsTheJob) {
    Listener server;
    Sandbox board(Settings(server.port));
    board.WriteParam(ProbeParam("", 0, 64));
    std::thread closing([&] {
        const int fd = AcceptWithin(server.fd, 10000);
        if (fd < 0) return;
        pcpeer::MessageRecord rec;
        while (ReadAll(fd, &rec, sizeof rec) && rec.Code != 132) {
        }
        ::close(fd);
    });
    const ProbeResult r = RunProbe(board, {.op = "1", .tags = "_m4_"});
    closing.join();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(board.ReadText("/tmp/failinfo"), "1:SERVER CLOSE OR ERR\n");
}

}  // namespace
