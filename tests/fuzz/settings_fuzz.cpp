// The settings file as the start-up reads it, in either of its layouts (76 bytes, or the old
// 60-byte form that is converted): whatever the file holds, the texts that are used as C
// strings (the version, the board's and the server's addresses) come out terminated.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board_sandbox.h"
#include "framework/bringup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteBoardFile("/tmp/isp/sys/syssetting", data, size);
    std::memset(&Setting, 0xA5, sizeof Setting);
    if (InitSysFiles() != 1) std::abort();  // the file opens, so the start-up goes on
    if (strnlen(Setting.Version, sizeof Setting.Version) == sizeof Setting.Version ||
        strnlen(Setting.cip, sizeof Setting.cip) == sizeof Setting.cip ||
        strnlen(Setting.sip, sizeof Setting.sip) == sizeof Setting.sip)
        std::abort();
    return 0;
}
