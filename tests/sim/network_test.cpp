// The simulated network behind the raw socket: it answers an echo request as a host does
// (RFC 792: the request comes back as type 0 with a new checksum, behind an IPv4 header),
// only for the reachable addresses and only for a request with a sound checksum.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform.h"
#include "sandbox_fixture.h"

namespace {

using simtest::SandboxRoot;
using Packet = std::vector<uint8_t>;

uint16_t Sum(const uint8_t* p, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < n; i += 2) sum += uint32_t(p[i] << 8 | p[i + 1]);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

Packet Request(uint8_t type = 8) {
    Packet p(64, 0);
    p[0] = type;
    p[4] = 0x34;
    p[5] = 0x12;
    for (size_t i = 16; i < p.size(); ++i) p[i] = uint8_t(i);
    const uint16_t sum = Sum(p.data(), p.size());
    p[2] = uint8_t(sum >> 8);
    p[3] = uint8_t(sum);
    return p;
}

in_addr Address(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a;
}

std::vector<Packet> Received(int fd) {
    std::vector<Packet> all;
    uint8_t buffer[512];
    for (ssize_t n; (n = plat::ReceiveRaw(fd, buffer, sizeof buffer)) >= 0;)
        all.emplace_back(buffer, buffer + n);
    EXPECT_EQ(errno, EAGAIN);
    return all;
}

TEST(RawSocket, EchoRequestsAnsweredByReachableHosts) {
    simtest::WriteFile(SandboxRoot() + "/.board/board.conf",
                       "lan.reachable = 192.168.1.10, 127.0.0.5\n");
    const int fd = plat::OpenRawSocket("icmp", 51200);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(plat::SetInterfaceAddress("eth0", Address("127.0.0.2")), 0);
    EXPECT_NE(
        simtest::ReadFile(SandboxRoot() + "/.board/nodes.log").find("SIOCSIFADDR eth0 127.0.0.2\n"),
        std::string::npos);

    const Packet request = Request();
    ASSERT_EQ(plat::SendRaw(fd, request.data(), request.size(), Address("127.0.0.5")), 64);
    const auto replies = Received(fd);
    ASSERT_EQ(replies.size(), 1u);
    const Packet& r = replies[0];
    ASSERT_EQ(r.size(), 84u);
    EXPECT_EQ(r[0], 0x45);
    EXPECT_EQ(r[9], 1) << "ICMP";
    EXPECT_EQ(Sum(r.data(), 20), 0) << "IP header checksum";
    EXPECT_EQ(Packet(r.begin() + 12, r.begin() + 16), (Packet{127, 0, 0, 5})) << "from";
    EXPECT_EQ(Packet(r.begin() + 16, r.begin() + 20), (Packet{127, 0, 0, 2})) << "to";
    EXPECT_EQ(r[20], 0) << "echo reply";
    EXPECT_EQ(Sum(r.data() + 20, 64), 0) << "ICMP checksum";
    EXPECT_EQ(Packet(r.begin() + 24, r.end()), Packet(request.begin() + 4, request.end()));

    struct Case {
        const char* what;
        Packet packet;
        const char* to;
    };
    Packet spoiled = request;
    spoiled[20] ^= 1;
    const Case unanswered[] = {
        {"unreachable", request, "192.168.1.1"},
        {"bad checksum", spoiled, "127.0.0.5"},
        {"not a request", Request(0), "127.0.0.5"},
    };
    for (const Case& c : unanswered) {
        EXPECT_EQ(plat::SendRaw(fd, c.packet.data(), c.packet.size(), Address(c.to)), 64);
        EXPECT_TRUE(Received(fd).empty()) << c.what;
    }
    EXPECT_EQ(plat::Close(fd), 0);
}

TEST(RawSocket, NoiseBeforeEveryAnswerAndFaultsRefuse) {
    simtest::WriteFile(SandboxRoot() + "/.board/board.conf", "lan.echo.noise = foreign, short\n");
    const int fd = plat::OpenRawSocket("icmp", 51200);
    ASSERT_GE(fd, 0);
    const Packet request = Request();
    ASSERT_EQ(plat::SendRaw(fd, request.data(), request.size(), Address("10.1.1.1")), 64);
    const auto noise = Received(fd);
    ASSERT_EQ(noise.size(), 2u) << "noise comes even with no answer";
    EXPECT_EQ(noise[0].size(), 84u);
    EXPECT_EQ(noise[0][20], 0);
    EXPECT_NE(Packet(noise[0].begin() + 24, noise[0].begin() + 26),
              Packet(request.begin() + 4, request.begin() + 6))
        << "another identifier";
    EXPECT_EQ(noise[1].size(), 27u);
    EXPECT_EQ(noise[1][0], 0x45);
    plat::Close(fd);

    simtest::WriteFile(SandboxRoot() + "/.board/board.conf", "lan.fault = raw-socket, ifaddr\n");
    errno = 0;
    EXPECT_EQ(plat::OpenRawSocket("icmp", 51200), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(plat::SetInterfaceAddress("eth0", Address("10.0.0.2")), -1);
    EXPECT_EQ(plat::OpenRawSocket("tcp", 51200), plat::kNoProtocol);
    simtest::WriteFile(SandboxRoot() + "/.board/board.conf", "lan.fault = no-icmp\n");
    EXPECT_EQ(plat::OpenRawSocket("icmp", 51200), plat::kNoProtocol);
    EXPECT_EQ(plat::SendRaw(-1, request.data(), request.size(), Address("10.1.1.1")), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
