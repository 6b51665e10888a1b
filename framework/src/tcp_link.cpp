// The host link's TCP side: one client connection to the LAN server carries the records and the
// data blocks. A lost link is sticky until whoever reconnects clears LinkLost.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/hostlink.h"
#include "framework/jobdata.h"

namespace {

// Sets up one TCP client socket and moves blocks of an exact length over it. InitNet must come
// first, since it creates SockFd and fills ServerAddr, which ConnectNet then uses. WriteSock and
// ReadSock ignore their descriptor argument and work on the shared SockFd. A failure sets
// LinkLost, and while it is set both refuse to touch the socket.
sockaddr_in ServerAddr{};

bool ParseIpv4(const char* text, int port, sockaddr_in& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton accepts only the dotted-quad form, so "1.2.3.256" or "" never parse.
    return text != nullptr && inet_pton(AF_INET, text, &addr.sin_addr) == 1;
}

int EndOnLoss(int result) {
    // Just the side that is not the parent ends through FatalExit; the parent gets the result back
    // and can reconnect.
    if (LinkLost && !ParentSide) FatalExit("SERVER CLOSE OR ERR");
    return result;
}

}  // namespace

int WriteSock(int /*fd*/, const void* data, int length) {
    const char* p = static_cast<const char*>(data);
    int remaining = length;
    int result = length;
    while (remaining > 0) {
        if (LinkLost) {
            result = -1;
            break;
        }
        // MSG_NOSIGNAL: a closed peer must come back as EPIPE here, not as a SIGPIPE that
        // kills an algorithm program before it can write its failure line.
        ssize_t n = send(SockFd, p, static_cast<size_t>(remaining), MSG_NOSIGNAL);
        if (n < 0) {
            // On a non-blocking socket a full send buffer gives EAGAIN. Retrying at once keeps a
            // record from being left half sent while the link stands.
            if (errno == EAGAIN || errno == EINTR) continue;
            printf("#E:WriteSock:%d:%s\n", errno, strerror(errno));
            result = -1;
            LinkLost = 1;
            break;
        }
        p += n;
        remaining -= static_cast<int>(n);
    }
    return EndOnLoss(result);
}

int ReadSock(int /*fd*/, void* data, int length) {
    char* p = static_cast<char*>(data);
    int done = 0;
    int result = length;
    while (done < length) {
        if (LinkLost) {
            result = -1;
            break;
        }
        ssize_t n = read(SockFd, p + done, static_cast<size_t>(length - done));
        // The requested count is above zero here, so 0 means that the peer closed the connection.
        // Bytes already received in this call are not reported.
        if (n == 0) {
            printf("#D:ser close\n");
            LinkLost = 1;
            result = 0;
            break;
        }
        if (n < 0) {
            // A non-blocking read hands back what it has: with 8 of 12 bytes in, it returns 8 and
            // the caller must ask for the other 4. It can also return 0, which differs from a
            // closed link just by LinkLost staying clear.
            if (NonBlocking && (errno == EAGAIN || errno == EINTR)) return done;
            if (!NonBlocking && errno == EINTR) continue;
            printf("#E:ReadSock:%d:%s\n", errno, strerror(errno));
            LinkLost = 1;
            result = -1;
            break;
        }
        done += static_cast<int>(n);
    }
    return EndOnLoss(result);
}

int InitNet(const char* localIp, int localPort, const char* serverIp, int serverPort,
            int nonBlocking) {
    NonBlocking = nonBlocking;
    printf("#D:InitNet %s\n", nonBlocking == 1 ? "nonblock" : "block");
    SockFd = socket(AF_INET, SOCK_STREAM, 0);

    if (ParentSide) {
        int on = 1;
        // Must precede bind: it lets the fixed local port be bound again while an earlier
        // connection on it is still in TIME_WAIT.
        setsockopt(SockFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local{};
        if (!ParseIpv4(localIp, localPort, local)) {
            printf("#E:InitNet1:%d\n", errno);
            printf("#E:bad local address \"%.15s\"\n", localIp ? localIp : "");
            close(SockFd);
            SockFd = -1;
            return -1;
        }
        if (bind(SockFd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
            printf("#E:InitNet2:%d:%s\n", errno, strerror(errno));
            close(SockFd);
            SockFd = -1;
            return -2;
        }
    }

    // Set before ConnectNet runs, so that connect returns at once instead of waiting for the
    // server.
    if (nonBlocking == 1) fcntl(SockFd, F_SETFL, fcntl(SockFd, F_GETFL) | O_NONBLOCK);

    if (!ParseIpv4(serverIp, serverPort, ServerAddr)) {
        printf("#E:InitNet 3:%d:%s\n", errno, strerror(errno));
        printf("#E:bad server address \"%.15s\"\n", serverIp ? serverIp : "");
        close(SockFd);
        SockFd = -1;
        return -3;
    }
    return 1;
}

int ConnectNet() {
    int r = connect(SockFd, reinterpret_cast<const sockaddr*>(&ServerAddr), sizeof ServerAddr);
    // These two codes mean that a non-blocking connect is still under way. The result is -1 all
    // the same, so the caller has to look at errno to tell waiting from failure.
    if (r < 0 && errno != EINPROGRESS && errno != EALREADY)
        printf("#D:Connecting errno:%d %s\n", errno, strerror(errno));
    return r;
}
