// The board identity from "ispsn=" on the kernel command line.
#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "framework/bringup.h"
#include "framework/driver.h"
#include "framework/windows.h"
#include "platform.h"

char BoardModel = 0;
char BoardBrand = 0;
int BoardSerial = -1;
char BoardDate[7] = {};

namespace {
constexpr size_t kCmdlineMax = 128;
constexpr unsigned long kKeySetSerial = 3;
}  // namespace

int ReadIspsn() {
    char line[kCmdlineMax + 1] = {};
    int fd = plat::Open("/proc/cmdline", O_RDONLY);
    ssize_t got = fd < 0 ? -1 : plat::Read(fd, line, kCmdlineMax);
    if (fd >= 0) plat::Close(fd);
    if (got < 0) {
        printf("#E:cann't open proc cmdline \n");
        return -1;
    }
    line[got] = '\0';

    const char* tag = std::strstr(line, "ispsn=");
    if (!tag) {
        printf("\tSE: Cann't find Ispsn!\n");
        return -1;
    }
    const char* value = tag + 6;
    if (std::strncmp(value, "CX", 2) == 0) {
        BoardBrand = '0';
        return 1;
    }
    // The value is the last parameter, so its text runs to the end of what was read.
    size_t length = std::strlen(value);
    if (length != 17 && length != 18) {
        printf("SE: SN LEN:%d\n", static_cast<int>(length));
        return -1;
    }
    BoardModel = value[0];
    BoardBrand = value[1];
    char digits[7] = {};
    std::memcpy(digits, value + 2, 6);
    int serial = 0;
    if (std::sscanf(digits, "%6d", &serial) == 1) BoardSerial = serial;
    std::memcpy(BoardDate, value + 10, 6);
    BoardDate[6] = '\0';
    switch (value[16]) {
        case '\0':
            HwVersion = 0;
            break;
        case 'A':
            HwVersion = 1;
            break;
        case 'D':
            HwVersion = 2;
            break;
        default:
            break;  // the line feed of a 16-character value
    }
    if (HwVersion != 0) plat::Ioctl(KeyFd, kKeySetSerial, static_cast<unsigned long>(BoardSerial));
    printf(" Model:%c OEM:%c Sn:%d YMD:%s HV:%d\n", BoardModel, BoardBrand, BoardSerial, BoardDate,
           HwVersion);
    return 1;
}
