// Real board: the shell, process start and an ICMP echo on a raw socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace plat {
namespace {

uint16_t Checksum(const void* data, size_t len) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
    if (len & 1) sum += static_cast<uint32_t>(p[len - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(static_cast<uint16_t>(~sum));
}

long ElapsedMs(const timeval& since) {
    timeval now{};
    gettimeofday(&now, nullptr);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_usec - since.tv_usec) / 1000;
}

}  // namespace

int System(const char* command) {
    return system(command);
}

int Execv(const char* boardPath, char* const argv[]) {
    return execv(boardPath, argv);
}

int Ping(const char* ipv4, int timeoutMs) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (!ipv4 || inet_pton(AF_INET, ipv4, &to.sin_addr) != 1) return -1;
    int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (fd < 0) return -1;

    uint8_t packet[64] = {};
    auto* icmp = reinterpret_cast<icmphdr*>(packet);
    icmp->type = ICMP_ECHO;
    const uint16_t id = static_cast<uint16_t>(getpid());
    icmp->un.echo.id = htons(id);
    icmp->un.echo.sequence = htons(1);
    icmp->checksum = Checksum(packet, sizeof packet);
    if (sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        close(fd);
        return -1;
    }

    timeval start{};
    gettimeofday(&start, nullptr);
    int answered = 0;
    for (long left = timeoutMs; left > 0 && !answered; left = timeoutMs - ElapsedMs(start)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        uint8_t reply[1500];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        ssize_t n =
            recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < static_cast<ssize_t>(sizeof(iphdr))) continue;
        const auto* ip = reinterpret_cast<const iphdr*>(reply);
        size_t header = ip->ihl * 4u;
        if (n < static_cast<ssize_t>(header + sizeof(icmphdr))) continue;
        const auto* r = reinterpret_cast<const icmphdr*>(reply + header);
        if (from.sin_addr.s_addr == to.sin_addr.s_addr && r->type == ICMP_ECHOREPLY &&
            ntohs(r->un.echo.id) == id)
            answered = 1;
    }
    close(fd);
    return answered;
}

}  // namespace plat
