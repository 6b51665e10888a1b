// Real board: the raw socket of the echo keep-alive and the interface address.
#include <fcntl.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform.h"

namespace plat {

int OpenRawSocket(const char* protocol, int receiveBuffer) {
    const protoent* entry = getprotobyname(protocol);
    if (!entry) return kNoProtocol;
    const int fd = socket(AF_INET, SOCK_RAW, entry->p_proto);
    if (fd < 0) return -1;
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

ssize_t SendRaw(int fd, const void* packet, size_t length, in_addr to) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = to;
    return sendto(fd, packet, length, 0, reinterpret_cast<const sockaddr*>(&address),
                  sizeof address);
}

ssize_t ReceiveRaw(int fd, void* buffer, size_t size) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    return recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
}

int SetInterfaceAddress(const char* interface, in_addr address) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    ifreq request{};
    std::strncpy(request.ifr_name, interface, IFNAMSIZ - 1);
    sockaddr_in inet{};
    inet.sin_family = AF_INET;
    inet.sin_addr = address;
    std::memcpy(&request.ifr_addr, &inet, sizeof inet);
    const int result = ioctl(fd, SIOCSIFADDR, &request);
    const int saved = errno;
    close(fd);
    errno = saved;
    return result == 0 ? 0 : -1;
}

}  // namespace plat
