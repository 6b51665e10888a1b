// The USB nodes replaced by socket pairs: the framework holds one end, the test plays the PC
// on the other (records from "/dev/usbcmd", data both ways on "/dev/usbdat").
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "framework/hostlink.h"
#include "framework/windows.h"

class LinkPair {
  public:
    LinkPair() {
        Pair(cmd_);
        Pair(dat_);
        UsbCmdFd = cmd_[0];
        UsbDatFd = dat_[0];
    }
    ~LinkPair() {
        UsbCmdFd = UsbDatFd = -1;
        for (int fd : {cmd_[0], cmd_[1], dat_[0], dat_[1]}) ::close(fd);
    }
    LinkPair(const LinkPair&) = delete;
    LinkPair& operator=(const LinkPair&) = delete;

    // The next record the board sent, if any.
    std::optional<MsgRecord> Record() {
        MsgRecord rec;
        if (::read(cmd_[1], &rec, sizeof rec) != sizeof rec) return std::nullopt;
        return rec;
    }
    // Whatever bytes the board wrote to the data channel so far.
    std::vector<uint8_t> Data() {
        std::vector<uint8_t> all;
        uint8_t chunk[4096];
        ssize_t n;
        while ((n = ::read(dat_[1], chunk, sizeof chunk)) > 0)
            all.insert(all.end(), chunk, chunk + n);
        return all;
    }
    void SendData(const void* data, size_t n) { ::write(dat_[1], data, n); }

  private:
    static void Pair(int fds[2]) {
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    }
    int cmd_[2];
    int dat_[2];
};
