#include "lan_pc.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace {

void SetReceiveTimeout(int fd, const timeval& tv) {
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

}  // namespace

LanConn::LanConn(int fd, int receiveSeconds) : fd_(fd), receiveSeconds_(receiveSeconds) {
    if (fd_ >= 0) SetReceiveTimeout(fd_, timeval{receiveSeconds_, 0});
}

LanConn::LanConn(LanConn&& other) noexcept
    : fd_(other.fd_), receiveSeconds_(other.receiveSeconds_) {
    other.fd_ = -1;
}

LanConn& LanConn::operator=(LanConn&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(receiveSeconds_, other.receiveSeconds_);
    return *this;
}

LanConn::~LanConn() {
    if (fd_ >= 0) close(fd_);
}

void LanConn::Command(int id, int p1, int p2, const std::string& text) {
    pcpeer::CommandRecord c{};
    c.Id = id;
    c.P1 = p1;
    c.P2 = p2;
    std::snprintf(c.Text, sizeof c.Text, "%s", text.c_str());
    Send(&c, sizeof c);
}

void LanConn::Send(const void* data, size_t n) {
    ASSERT_EQ(write(fd_, data, n), ssize_t(n));
}

void LanConn::Piece(int kind, const std::vector<uint8_t>& data) {
    Command(2, kind, int(data.size()));
    Send(data.data(), data.size());
}

bool LanConn::Read(void* p, size_t n) {
    auto* b = static_cast<uint8_t*>(p);
    for (size_t done = 0; done < n;) {
        const ssize_t r = read(fd_, b + done, n - done);
        if (r <= 0) return false;
        done += size_t(r);
    }
    return true;
}

std::optional<pcpeer::MessageRecord> LanConn::Next() {
    pcpeer::MessageRecord r{};
    if (!Read(&r, sizeof r)) return std::nullopt;
    return r;
}

void LanConn::Drop() {
    const linger l{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd_);
    fd_ = -1;
}

bool LanConn::Quiet(int ms) {
    SetReceiveTimeout(fd_, timeval{0, ms * 1000});
    uint8_t byte;
    const bool quiet = read(fd_, &byte, 1) < 0;
    SetReceiveTimeout(fd_, timeval{receiveSeconds_, 0});
    return quiet;
}

std::string LanConn::PeerIp() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return "";
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

LanListener::LanListener(const std::string& ip) : ip_(ip) {
    Reopen();
}

LanListener::~LanListener() {
    Close();
}

void LanListener::Close() {
    if (listen_ >= 0) close(listen_);
    listen_ = -1;
}

void LanListener::Reopen() {
    Close();
    // Not inherited by the boards a test starts: a closed server must be gone from its port.
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port_));  // 0 the first time: a port the system chooses
    inet_pton(AF_INET, ip_.c_str(), &a.sin_addr);
    EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    listen(listen_, 16);  // several boards may connect at once
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    SetReceiveTimeout(listen_, timeval{10, 0});
}

LanConn LanListener::Accept(int receiveSeconds) {
    return LanConn(accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC), receiveSeconds);
}
