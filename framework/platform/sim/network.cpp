// The LAN board's network on the simulated board. A raw socket is one end of a local datagram
// socket pair; the other end is the network, which answers an ICMP echo request as a host
// does: a request with a sound checksum to an address of the board description's
// "lan.reachable" comes back at once as an echo reply behind an IPv4 header (type 0, the rest
// of the request as it was, the checksum made anew). "lan.echo.noise" lists packets that
// arrive before the answer to every request, answered or not: "foreign" (the reply with
// another identifier) and "short" (27 bytes: a 20-byte IP header and 7 bytes of the reply).
// "lan.pcap" names a board file that records every packet sent and delivered (raw IPv4
// capture, for tshark). "lan.fault" lists refusals: "no-icmp" (the protocol table lacks it),
// "raw-socket" (the socket cannot be made), "ifaddr" (the address request fails).
// The interface address is recorded in nodes.log ("SIOCSIFADDR eth0 10.0.0.2").
#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform.h"
#include "sandbox.h"
#include "sim.h"
#include "sim_backend.h"

namespace plat {
namespace {

using Packet = std::vector<uint8_t>;

constexpr int kMaxFds = 1024;
constexpr size_t kIpHeader = 20;
constexpr uint8_t kIcmpProtocol = 1;

// The network end of each raw socket, by the board's descriptor.
std::array<int, kMaxFds>& Peers() {
    static std::array<int, kMaxFds> peers = [] {
        std::array<int, kMaxFds> a{};
        a.fill(-1);
        return a;
    }();
    return peers;
}

in_addr InterfaceAddress{};

bool Fault(const char* name) {
    const auto faults = sim::BoardParamList("lan.fault");
    return std::find(faults.begin(), faults.end(), name) != faults.end();
}

uint16_t Sum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) sum += uint32_t(data[i] << 8 | data[i + 1]);
    if (length & 1) sum += uint32_t(data[length - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

void PutSum(uint8_t* at, uint16_t sum) {
    at[0] = uint8_t(sum >> 8);
    at[1] = uint8_t(sum);
}

Packet WithIpHeader(const Packet& payload, in_addr from, in_addr to) {
    static uint16_t ident = 0;
    Packet p(kIpHeader + payload.size(), 0);
    std::copy(payload.begin(), payload.end(), p.begin() + kIpHeader);
    p[0] = 0x45;
    const size_t total = p.size();
    p[2] = uint8_t(total >> 8);
    p[3] = uint8_t(total);
    ++ident;
    p[4] = uint8_t(ident >> 8);
    p[5] = uint8_t(ident);
    p[8] = 64;
    p[9] = kIcmpProtocol;
    std::memcpy(&p[12], &from, 4);
    std::memcpy(&p[16], &to, 4);
    PutSum(&p[10], Sum(p.data(), kIpHeader));
    return p;
}

void Capture(const Packet& packet) {
    const std::string path = sim::BoardParam("lan.pcap");
    if (path.empty()) return;
    const std::string host = simbackend::SandboxPath(path.c_str());
    if (host.empty()) return;
    FILE* f = std::fopen(host.c_str(), "ab");
    if (!f) return;
    if (std::ftell(f) == 0) {
        // pcap: magic, version 2.4, zone, accuracy, snapshot length, link type 101 (raw IP).
        const uint32_t head[] = {0xA1B2C3D4, 0x00040002, 0, 0, 65535, 101};
        std::fwrite(head, sizeof head, 1, f);
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    const uint32_t record[] = {uint32_t(now.tv_sec), uint32_t(now.tv_usec), uint32_t(packet.size()),
                               uint32_t(packet.size())};
    std::fwrite(record, sizeof record, 1, f);
    std::fwrite(packet.data(), 1, packet.size(), f);
    std::fclose(f);
}

bool Reachable(in_addr to) {
    for (const std::string& item : sim::BoardParamList("lan.reachable")) {
        in_addr listed{};
        if (inet_pton(AF_INET, item.c_str(), &listed) == 1 && listed.s_addr == to.s_addr)
            return true;
    }
    return false;
}

// What the network delivers for one sent packet: the noise, then the reply when it is owed.
std::vector<Packet> Delivered(const Packet& request, in_addr to) {
    std::vector<Packet> out;
    const bool echo = request.size() >= 8 && request[0] == 8 && request[1] == 0 &&
                      Sum(request.data(), request.size()) == 0;
    if (!echo) return out;
    Packet reply = request;
    reply[0] = 0;
    PutSum(&reply[2], 0);
    PutSum(&reply[2], Sum(reply.data(), reply.size()));
    for (const std::string& noise : sim::BoardParamList("lan.echo.noise")) {
        if (noise == "foreign") {
            Packet other = reply;
            other[4] ^= 0x5A;
            PutSum(&other[2], 0);
            PutSum(&other[2], Sum(other.data(), other.size()));
            out.push_back(WithIpHeader(other, to, InterfaceAddress));
        } else if (noise == "short") {
            out.push_back(
                WithIpHeader(Packet(reply.begin(), reply.begin() + 7), to, InterfaceAddress));
        }
    }
    if (Reachable(to)) out.push_back(WithIpHeader(reply, to, InterfaceAddress));
    return out;
}

int PeerOf(int fd) {
    return fd >= 0 && fd < kMaxFds ? Peers()[fd] : -1;
}

}  // namespace

namespace simbackend {
void CloseRawPeer(int fd) {
    const int peer = PeerOf(fd);
    if (peer < 0) return;
    close(peer);
    Peers()[fd] = -1;
}
}  // namespace simbackend

int OpenRawSocket(const char* protocol, int receiveBuffer) {
    if (!protocol || std::strcmp(protocol, "icmp") != 0 || Fault("no-icmp")) return kNoProtocol;
    if (Fault("raw-socket")) {
        errno = EPERM;
        return -1;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0, ends) != 0) return -1;
    if (ends[0] >= kMaxFds || ends[1] >= kMaxFds) {
        close(ends[0]);
        close(ends[1]);
        errno = EMFILE;
        return -1;
    }
    setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    Peers()[ends[0]] = ends[1];
    return ends[0];
}

ssize_t SendRaw(int fd, const void* packet, size_t length, in_addr to) {
    const int peer = PeerOf(fd);
    if (peer < 0) {
        errno = fd < 0 ? EBADF : ENOTSOCK;
        return -1;
    }
    const auto* bytes = static_cast<const uint8_t*>(packet);
    const Packet request(bytes, bytes + length);
    Capture(WithIpHeader(request, InterfaceAddress, to));
    for (const Packet& p : Delivered(request, to)) {
        Capture(p);
        if (send(peer, p.data(), p.size(), 0) < 0) break;  // a full receive buffer drops it
    }
    return ssize_t(length);
}

ssize_t ReceiveRaw(int fd, void* buffer, size_t size) {
    return recv(fd, buffer, size, 0);
}

int SetInterfaceAddress(const char* interface, in_addr address) {
    if (Fault("ifaddr")) {
        errno = EPERM;
        return -1;
    }
    InterfaceAddress = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    sim::AppendBoardLog("nodes.log", std::string("SIOCSIFADDR ") + interface + " " + text);
    return 0;
}

}  // namespace plat
