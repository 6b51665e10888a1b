#include "records.h"

#include <poll.h>

#include "app_state.h"
#include "framework/driver.h"
#include "framework/hostlink.h"
#include "framework/pins.h"
#include "framework/windows.h"
#include "platform.h"

namespace {

// The rest of a record that keeps not coming for this many reads is given up.
constexpr int kRecordEmptyReads = 2001;

// The pause after an empty read: in the LAN modes the socket is waited on for up to a
// millisecond of real time (the PC's bytes arrive in real time, also on the simulated board),
// else one millisecond of DelayMs.
void AwaitPcData() {
    if (LanMode() && SockFd >= 0) {
        pollfd p{SockFd, POLLIN, 0};
        ::poll(&p, 1, 1);
        return;
    }
    DelayMs(1);
}

// In the LAN modes a record can arrive in pieces; the rest is waited for while the link holds.
int CompleteSockRecord(CmdRecord& cmd, int have) {
    auto* bytes = reinterpret_cast<uint8_t*>(&cmd);
    while (have > 0 && have < int(sizeof cmd) && LinkLost == 0) {
        const int n = ReadSome(bytes + have, int(sizeof cmd) - have, kRecordEmptyReads);
        if (n <= 0) break;
        have += n;
    }
    return have;
}

}  // namespace

int Reply(int code, int value, const char* text) {
    return SendMsg(MakeMsg(code, value, text));
}

int SendCode(int code, int value) {
    return Reply(code, value, "");
}

int ReadSome(void* data, int count, int emptyLimit) {
    for (int empty = 0;;) {
        const int n = ReadDat(data, count);
        if (n > 0) return n;
        if (LanMode() && LinkLost == 1) return -1;
        if (++empty >= emptyLimit) return n;
        AwaitPcData();
    }
}

int ReadCmd(CmdRecord& cmd) {
    int n;
    if (LanMode()) {
        n = ReadSock(SockFd, &cmd, sizeof cmd);
        if (n > 0 && n < int(sizeof cmd)) n = CompleteSockRecord(cmd, n);
    } else {
        n = static_cast<int>(plat::Read(UsbCmdFd, &cmd, sizeof cmd));
    }
    if (n > 0 && n < int(sizeof cmd)) Console("#E:read a invaid cmd!!!\n");
    cmd.Text[sizeof cmd.Text - 1] = 0;
    return n;
}
