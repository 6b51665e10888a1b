// The PC's LAN server: listens on one IPv4 address and port, takes the board's connection, and
// moves whole records and blocks on it, each wait bounded.
#pragma once

#include <cstddef>
#include <string>

namespace pchost {

class LanServer {
  public:
    LanServer() = default;
    ~LanServer();
    LanServer(const LanServer&) = delete;
    LanServer& operator=(const LanServer&) = delete;

    // False with a line on standard error when the address is no IPv4 address or is taken.
    bool Listen(const std::string& ip, int port);
    bool Accept(int timeoutMs);
    bool Connected() const { return conn_ >= 0; }
    // The bytes moved before the timeout or the board's end of the connection.
    size_t Read(void* data, size_t length, int timeoutMs);
    size_t Write(const void* data, size_t length);
    void Close();

  private:
    int listen_ = -1;
    int conn_ = -1;
};

}  // namespace pchost
