// The board identity from "ispsn=" on the kernel command line: whatever the line holds, the
// parse ends with 1 or -1, the date is a terminated text of at most six characters and the
// hardware version is one the board has.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board_sandbox.h"
#include "framework/bringup.h"
#include "framework/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteBoardFile("/proc/cmdline", data, size);
    HwVersion = 0;
    BoardSerial = -1;
    std::memset(BoardDate, 0, sizeof BoardDate);
    const int result = ReadIspsn();
    if (result != 1 && result != -1) std::abort();
    if (strnlen(BoardDate, sizeof BoardDate) == sizeof BoardDate) std::abort();
    if (HwVersion < 0 || HwVersion > 2) std::abort();
    return 0;
}
