// SD card detection: the controller's status word, then the card's entry in "/proc/partitions".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/bringup.h"
#include "platform.h"

// Reads the controller's status through EncodeIoctl, then scans the kernel's partition list for
// the card. CheckSd returns 1 when the first partition is listed, 0 when just the card is, and -1
// on any other outcome, a locked card included. SdLocked and SdBlocks are reset on each call.
int SdLocked = 0;
int SdBlocks = 0;

namespace {

constexpr int kSdStatusLocked = 0x2000000;
constexpr int kLineMax = 80;  // 79 characters and the NUL

// The size column stands before the device name, separated by blanks.
int BlocksBefore(const char* line, const char* name) {
    // Works backwards from the name: in "179 0 3872256 mmcblk0" it skips the blank and collects
    // "3872256". The limit of 11 characters leaves room for the NUL in number.
    const char* end = name;
    while (end > line && end[-1] == ' ') --end;
    const char* start = end;
    while (start > line && start[-1] != ' ' && end - start < 11) --start;
    char number[12] = {};
    std::memcpy(number, start, static_cast<size_t>(end - start));
    return std::atoi(number);
}

}  // namespace

int CheckSd() {
    SdBlocks = 0;
    SdLocked = 0;
    int status = EncodeIoctl(1, 0);
    if (status == -2) {
        printf("#E:Cann't open encode dr\n");
        return -1;
    }
    if (status == -1) {
        printf("#W:No SD\n");
        return -1;
    }
    // The negative codes must be handled before this test: in two's complement -1 and -2 have this
    // bit set too and would pass for a locked card.
    if (status & kSdStatusLocked) {
        printf("#W:SD Locked\n");
        SdLocked = 1;
        return -1;
    }

    FILE* f = plat::Fopen("/proc/partitions", "r");
    if (!f) {
        printf("#E:cann't open proc/partitions \n");
        return -1;
    }
    char line[kLineMax];
    bool partition = false;
    while (fgets(line, sizeof line, f))
        if (std::strstr(line, "mmcblk0p1")) partition = true;
    if (!partition) {
        printf("#Warn:sd has no partion\n");
        plat::System("mknod /dev/sd b 179 0");
        plat::System("mount -t vfat /dev/sd /tmp/mmc");
    }

    rewind(f);
    int result = -1;
    while (fgets(line, sizeof line, f)) {
        const char* name = std::strstr(line, "mmcblk");
        if (!name) continue;
        SdBlocks = BlocksBefore(line, name);
        result = partition ? 1 : 0;
        break;
    }
    fclose(f);
    return result;
}
