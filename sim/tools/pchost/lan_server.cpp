#include "lan_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace pchost {

LanServer::~LanServer() {
    Close();
    if (listen_ >= 0) close(listen_);
}

bool LanServer::Listen(const std::string& ip, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1) {
        fprintf(stderr, "pchost: not an IPv4 address and port: %s:%d\n", ip.c_str(), port);
        return false;
    }
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 1) != 0) {
        perror("pchost: listen");
        return false;
    }
    return true;
}

bool LanServer::Accept(int timeoutMs) {
    pollfd p{listen_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return false;
    conn_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    return conn_ >= 0;
}

size_t LanServer::Read(void* data, size_t length, int timeoutMs) {
    auto* bytes = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (conn_ >= 0 && done < length) {
        pollfd p{conn_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) break;
        ssize_t got = read(conn_, bytes + done, length - done);
        if (got <= 0) {
            Close();
            break;
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t LanServer::Write(const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (conn_ >= 0 && done < length) {
        ssize_t put = send(conn_, bytes + done, length - done, MSG_NOSIGNAL);
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    return done;
}

void LanServer::Close() {
    if (conn_ >= 0) close(conn_);
    conn_ = -1;
}

}  // namespace pchost
