#include "transfers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "app_state.h"
#include "framework/bringup.h"
#include "framework/hostlink.h"
#include "framework/windows.h"
#include "platform.h"
#include "records.h"
#include "settings.h"

namespace {

// A data channel that keeps answering nothing has lost its PC: after this many empty reads in
// a row (a millisecond apart) the transfer is given up instead of waiting forever.
constexpr int kEmptyReadLimit = 5000;

uint8_t* Piece() {
    return GBufbaseAddr.Data();
}

// Up to count bytes of the data channel into the DataBuffer.
int ReadPiece(int count) {
    return ReadSome(Piece(), count, kEmptyReadLimit);
}

bool WriteAll(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = plat::Write(fd, data, count);
        if (n <= 0) return false;
        data += n;
        count -= size_t(n);
    }
    return true;
}

struct PieceTarget {
    const char* path;
    const char* cannot;
    const char* after;
};

}  // namespace

int RecvFile(int fd, long long length) {
    long long left = length;
    bool written = true;
    while (left > 0) {
        const int n = ReadPiece(int(std::min<long long>(left, kPieceSize)));
        if (n <= 0) break;
        if (!WriteAll(fd, Piece(), size_t(n))) written = false;
        left -= n;
    }
    plat::Close(fd);
    SyncFiles();
    return left == 0 && written ? 0 : -1;
}

bool DropData(long long length) {
    for (long long left = length; left > 0;) {
        const int n = ReadPiece(int(std::min<long long>(left, kPieceSize)));
        if (n <= 0) return false;
        left -= n;
    }
    return true;
}

void SendFile(int fd, long long length) {
    for (long long left = length; left > 0;) {
        const int count = int(std::min<long long>(left, kPieceSize));
        (void)plat::Read(fd, Piece(), size_t(count));
        if (WriteDat(Piece(), count) < 0) break;
        left -= count;
    }
}

void NewPiece(int kind, int length, const char* text) {
    PieceTarget target{};
    switch (kind) {
        case 1:
            Console(" new par:%d\n", length);
            target = {"/tmp/par", "#E: cann't /tmp/par\n", "#D:par over\n"};
            break;
        case 2:
            Console(" new algo:%d\n", length);
            target = {"/tmp/algo", "#E: cann't /tmp/algo \n", "#D:algo over\n"};
            break;
        case 3:
            Console(" new fpga:%d:%s\n", length, text);
            target = {text[0] == '0'   ? "/tmp/fpga0"
                      : text[0] == '1' ? "/tmp/fpga1"
                                       : nullptr,
                      "#E: cann't /tmp/fpga\n", "#D:fpga over\n"};
            if (!target.path) {
                DropData(length);
                FpgaChanged = 1;
                return;
            }
            break;
        case 4:
            Console(" new buf:%d\n", length);
            target = {"/tmp/tmpbuf", "#E: cann't /tmp/tmpbuf\n", "#Dbg:buf over\n"};
            break;
        default:
            return;
    }
    plat::Truncate(target.path, 0);
    const int fd = plat::Open(target.path, O_RDWR | O_CREAT | O_TRUNC, 0755);
    if (fd < 0) {
        DropData(length);
        Console("%s", target.cannot);
        return;
    }
    RecvFile(fd, length);
    Console("%s", target.after);
    if (kind == 1) ParChanged = 1;
    if (kind == 3) FpgaChanged = 1;
}

namespace {

const char* UpdateTarget(int type) {
    switch (type) {
        case 1:
            return "/tmp/isp/app";
        case 2:
            return "/tmp/isp/sysinit";
        case 4:
            return "/tmp/isp/sys/can.ko";
        case 5:
            return "/tmp/isp/sys/spi.ko";
        case 6:
            return "/tmp/isp/sys/encode.ko";
        case 7:
            return "/tmp/isp/sys/Irq19.ko";
        case 8:
            return "/tmp/isp/sys/seldom.ko";
        case 9:
            return "/tmp/isp/sys/usb1582.ko";
        default:
            return nullptr;
    }
}

}  // namespace

int UpdateFile(int type, int length, const char* version) {
    if (type == 3) {
        plat::System("cp -r /tmp/mmc/sys  /tmp/isp");
        SyncFiles();
        return 1;
    }
    const char* target = UpdateTarget(type);
    if (!target || length < 0) {
        if (!DropData(length)) {
            Reply(kMsgError, 6);
            return -1;
        }
        Reply(kMsgError, 3);
        return -1;
    }
    // The new file is received beside the old one and takes its name only when complete, so
    // a failed update leaves the old file in place (and a running program can be replaced).
    char temp[64];
    std::snprintf(temp, sizeof temp, "%s.new", target);
    const int fd = plat::Open(temp, O_RDWR | O_CREAT | O_TRUNC, 0755);
    if (fd < 0) {
        const bool arrived = DropData(length);
        Reply(kMsgError, arrived ? 3 : 6);
        return -1;
    }
    if (RecvFile(fd, length) != 0) {
        plat::Unlink(temp);
        SyncFiles();
        Reply(kMsgError, 6);
        return -1;
    }
    if (plat::Rename(temp, target) != 0) {
        plat::Unlink(temp);
        SyncFiles();
        Reply(kMsgError, 3);
        return -1;
    }
    SyncFiles();
    std::snprintf(Setting.Version, sizeof Setting.Version, "%s", version);
    SaveSysSetting();
    return 1;
}
