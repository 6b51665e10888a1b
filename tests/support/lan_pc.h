// The PC's side of the LAN link, played by a test: a server on a loopback address of the
// test's own, and the connections the board's programs make to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pcpeer.h"

// One connection of the server: the control program's, or an algorithm program's own.
class LanConn {
  public:
    // Each read waits at most receiveSeconds.
    explicit LanConn(int fd = -1, int receiveSeconds = 5);
    LanConn(LanConn&& other) noexcept;
    LanConn& operator=(LanConn&& other) noexcept;
    ~LanConn();
    explicit operator bool() const { return fd_ >= 0; }

    void Command(int id, int p1 = 0, int p2 = 0, const std::string& text = "");
    void Send(const void* data, size_t n);
    void Send(const std::vector<uint8_t>& data) { Send(data.data(), data.size()); }
    // Command 2: one piece of a job and its data.
    void Piece(int kind, const std::vector<uint8_t>& data);
    // n bytes; false when the connection ends or a read times out first.
    bool Read(void* p, size_t n);
    // The next record, or none within the receive timeout.
    std::optional<pcpeer::MessageRecord> Next();
    // Gone with a reset, as when the PC's side crashes.
    void Drop();
    // Nothing more arrives within ms.
    bool Quiet(int ms);
    // The address the other end connected from.
    std::string PeerIp() const;

  private:
    int fd_;
    int receiveSeconds_;
};

// The listening socket at ip, on a port the system chooses.
class LanListener {
  public:
    explicit LanListener(const std::string& ip);
    ~LanListener();
    LanListener(const LanListener&) = delete;
    LanListener& operator=(const LanListener&) = delete;

    const std::string& Ip() const { return ip_; }
    int Port() const { return port_; }
    // The next connection, or none within 10 s; its reads wait at most receiveSeconds.
    LanConn Accept(int receiveSeconds = 5);
    // The server gone from its address (connections are refused), and back on the same port.
    void Close();
    void Reopen();

  private:
    std::string ip_;
    int listen_ = -1, port_ = 0;
};
